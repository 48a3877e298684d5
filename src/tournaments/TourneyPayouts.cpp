// Finishing places and payouts: eliminations placed in order of their chips at the start
// of the hand, each paid at once; and the shares of a run that ends with players still in
// it. Every prize is one money step: the player's credit and the house Tourney debit.
#include <algorithm>

#include "accounts/Accounts.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "players/Lobby.h"
#include "tournaments/ICMChop.h"
#include "tournaments/TourneyBooks.h"
#include "tournaments/TourneyDirector.h"

namespace zr {

namespace {

void MoveToFinished(TTournament& t, TTourneyPlayer* p) {
  auto it = std::find_if(t.PlayerList.begin(), t.PlayerList.end(),
                         [p](const auto& q) { return q.get() == p; });
  if (it == t.PlayerList.end()) return;
  t.FinishedList.push_back(std::move(*it));
  t.PlayerList.erase(it);
}

}  // namespace

void AwardPrize(TTournament& t, const std::string& player, const std::string& ticket,
                Currency amount, TTourneyOutbox& out) {
  if (amount == 0 && ticket.empty()) return;
  const std::string id = t.GameID();
  TMoneyStep step;  // the store's step before the tournament's lock
  WriteGuard g(t.Lock());
  t.SetMoneyPaid(true);
  t.SetEjectNoShows(false);
  if (t.RebuyPeriod()) {
    t.SetRebuyPeriod(false);
    out.Add([&t] { AnnounceKey(t, lkDealerRebuyTerminated, "", true); });
  }
  if (t.AddOnPeriod()) t.SetAddOnPeriod(false);
  if (t.LateRegPeriod()) {
    t.SetLateRegPeriod(false);
    const bool preReg = t.PreRegistration();
    t.SetPreRegPeriod(preReg);
    if (t.FinalAfterLate()) {
      t.SetFinalAfterLate(false);
      auto& act = t.Director->ActiveTables;
      if (!act.empty() && t.GraphicFinalID() != t.GraphicID()) {
        ITourneyTable* finalTable = act.front();
        const std::string graphic = t.GraphicFinalID();
        out.Add([finalTable, graphic] { finalTable->SetGraphicID(graphic); });
      }
    }
    out.Add([&t, preReg] {
      if (preReg) RebuildLobby(t);
      AnnounceKey(t, lkDealerLateRegMoney, "", true);
      RebuildWaiting(t);
    });
  }
  const TTourneyBooks books{t.PrimaryCurrency()};
  if (ZRHold<TAccountData> a = GetAccount(player)) {
    books.Credit(*a, amount, id + " prize");
    books.HouseTourney(-amount, a->Player() + " prize from " + id);
    if (!ticket.empty()) a->AddTicket(ticket, id);
    a->SaveAccount();
  } else {
    books.NoAccount(player, id, amount, 0, "prize from");
  }
}

void AwardPrize(TTournament& t, const std::string& player, const std::string& ticket,
                Currency amount) {
  TTourneyOutbox out;  // sent once the step and the lock are released
  AwardPrize(t, player, ticket, amount, out);
}

void UnseatPlayers(TTournament& t, const std::vector<TTourneyPlayer*>& playersIn,
                   const std::function<void()>& bounties) {
  const std::string id = t.GameID();
  TTourneyOutbox out;
  ITourneyTable* chopTable = nullptr;
  {
    TMoneyStep step;  // the store's step before the tournament's lock
    WriteGuard g(t.Lock());
    // Only players still in the run are placed (a report that comes twice places once).
    std::vector<TTourneyPlayer*> players;
    for (TTourneyPlayer* p : playersIn)
      if (std::any_of(t.PlayerList.begin(), t.PlayerList.end(),
                      [p](const auto& q) { return q.get() == p; }) &&
          std::find(players.begin(), players.end(), p) == players.end())
        players.push_back(p);
    if (!players.empty() && bounties) bounties();
    std::stable_sort(players.begin(), players.end(), [](TTourneyPlayer* a, TTourneyPlayer* b) {
      return CompareFinishOrder({a->LastChips, a->LastPosition}, {b->LastChips, b->LastPosition}) <
             0;
    });
    const int remaining = static_cast<int>(t.PlayerList.size());
    for (size_t i = 0; i < players.size(); ++i) {
      TTourneyPlayer* p = players[i];
      p->Place = remaining - static_cast<int>(i);
      if (p->Place >= 1 && t.TicketPrizes.Count() >= p->Place)
        p->TicketWon = t.TicketPrizes[p->Place - 1];
      // An accepted ICM chop, a 50/50 chop or the place's prize.
      const int left = static_cast<int>(t.PlayerList.size());
      p->Winnings = ChopPrize(t, *p, p->Place, left == 1);
      AwardPrize(t, p->Player, p->TicketWon, p->Winnings, out);
      MoveToFinished(t, p);
      const std::string name = p->Player;
      out.Add([name, id] { RemovePlayerSitting(name, id, "T"); });
      TourneyRun().SaveCrashRunList(t);
    }
    SortActiveTables(t);
    auto& act = t.Director->ActiveTables;
    if (!t.ICMChopOK() && !t.LateRegPeriod() && t.PrizePool > 0 &&
        t.PlayerChopMax() >= static_cast<int>(t.PlayerList.size())) {
      t.SetICMChopOK(true);
      if (!act.empty()) chopTable = act.front();
    }
  }
  if (chopTable) chopTable->ICMChopUpdate();
  out.Flush();
  RebuildLobby(t);
  RebuildPlayerInfo(t);
}

void AbortPayout(TTournament& t) {
  const std::string id = t.GameID();
  TTourneyOutbox out;
  {
    TMoneyStep step;  // the store's step before the tournament's lock
    WriteGuard g(t.Lock());
    const size_t n = t.PlayerList.size();
    if (n == 0) return;
    std::vector<Currency> prizes, bounties;
    for (size_t i = 0; i < n; ++i) {
      prizes.push_back(i + 1 <= kMaxPrizePlaces ? t.Prizes[i + 1] : 0);
      bounties.push_back(t.PlayerList[i]->OwnBounty);
    }
    const Currency minPrize = t.MinPrize > 0 ? t.MinPrize : PrizeUnit(t.PayoutFractions());
    const Currency share = AbortShare(prizes, bounties, minPrize);
    const bool primary = t.PrimaryCurrency();
    const std::string mask = Trim(SysVar(primary ? vtFormatPrimary : vtFormatSecondary).sValue());
    const TLangKey key = mask == "%1%" ? lkDealerRefundedChips : lkDealerRefundedCurrency;
    const TTourneyBooks books{primary};
    const Currency entryFee = t.EntryFee();
    Currency paid = 0, fees = 0;
    while (!t.PlayerList.empty()) {
      TTourneyPlayer* p = t.PlayerList.front().get();
      // Only a fee the player paid is given back (ticket entrants paid none).
      const bool paidFee = PlayerPaid(t, p->Player);
      const Currency fee = paidFee ? entryFee : 0;
      p->Place = 1;
      p->Winnings = fee + share;
      const std::string name = p->Player;
      const int tableNum = p->TableNum;
      const Currency winnings = p->Winnings;
      MoveToFinished(t, p);
      out.Add([name, id] { RemovePlayerSitting(name, id, "T"); });
      ZRHold<TAccountData> a = GetAccount(name);
      if (!a) {
        books.NoAccount(name, id, share, fee, "abort");
        continue;
      }
      books.Credit(*a, fee + share, id + " prize");
      books.Fees(*a, -fee);
      a->SaveAccount();
      paid += share;
      fees += fee;
      if (fee + share > 0) {
        out.Add([name, id, tableNum, winnings, key, primary] {
          LanguageTexts speaker, texts;
          FillLanguageSlotsFromVar(speaker, lkReservedSystem);
          FillLanguageSlotsFromVar(texts, key);
          FillPlaceholders(texts, {name, FormatCurrency(primary, winnings)});
          SendTableChat(id + " - Table " + IntToStr(tableNum), "T",
                        SysVar(vtChatColorSystem).sValue(), "", speaker, texts, false);
        });
      }
    }
    books.HouseTourney(-paid, "Abort " + id);
    books.HouseFee(-fees, "Abort " + id);
    TourneyRun().DeleteCrashRunFile(t);
  }
  out.Flush();
}

}  // namespace zr

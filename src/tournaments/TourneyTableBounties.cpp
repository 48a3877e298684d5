// Knockout bounties and finishing announcements of the players a hand (or a chop) took off
// the table. Table thread only. The director places and pays; the table books bounties.
#include <algorithm>
#include <optional>

#include "accounts/Accounts.h"
#include "accounts/AccountsStore.h"
#include "accounts/HouseAccounts.h"
#include "foundation/EventLog.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "ring/PlayerServices.h"
#include "tournaments/TourneyBooks.h"
#include "tournaments/TourneyChop.h"
#include "tournaments/TourneyTable.h"

namespace zr {

namespace {

// The tournament's currency shows plain chip counts ("%1%" as its mask).
bool ChipsWording(bool primary) {
  return Trim(SysVar(primary ? vtFormatPrimary : vtFormatSecondary).sValue()) == "%1%";
}

// Nobody took a resigned player's last chips, so nobody wins his bounty: the routine case
// of an event line, and the money leaves the tournament's books for the house.
void ResignedBountyToMaster(const TTourneyBooks& books, const std::string& game,
                            const std::string& player, Currency amount) {
  const std::string master = books.Primary ? "Master" : "Master2";
  LogData().AddEvent("Table", "Tournament " + game + ": bounty " + FormatAmount(amount) + " of " +
                                  player + " (resigned) to the house " + master);
  books.HouseTourney(-amount, player + " bounty (resigned) from " + game);
  const std::string source = player + " bounty (resigned) at " + game;
  if (books.Primary)
    HouseAccounts().IncMasterBalance(amount, source);
  else
    HouseAccounts().IncMasterBalance2(amount, source);
}

}  // namespace

void TTourneyTable::SystemChipsLine(const LanguageTexts& lines) {
  LanguageTexts speaker;
  FillLanguageSlotsFromVar(speaker, lkReservedSystem);
  PlayerServices().SendTableChat(tableID_, kTourneyType, SysVar(vtChatColorSystem).sValue(), true,
                                 lines, speaker, "");
  RecordTexts(lines);
}

std::vector<LanguageTexts> TTourneyTable::BookBounties(
    const std::vector<TTourneyPlayer*>& players) {
  TTournament& t = *tourney_;
  const bool pko = t.PKOBounty();
  const Currency unit = PrizeUnit(t.PayoutFractions());
  // The cash each knockout pays, fixed before any bounty moves.
  std::vector<Currency> cash;
  for (TTourneyPlayer* p : players) {
    const bool own = p->KO == p->Player;
    TTourneyPlayer* winner = nullptr;
    if (!own)
      for (int s = 1; s <= Seats && !winner; ++s)
        if (TTourneyPlayer* q = Seat[static_cast<size_t>(s)]; q && q->Player == p->KO) winner = q;
    const Currency bounty = p->OwnBounty;
    Currency paid = bounty;
    // Only a winner seated here grows his own bounty by the rest; a knockout that names
    // nobody (a resignation) pays out all of it, or its rest would stay with the house.
    if (!own && pko && winner) paid = SplitProgressiveBounty(bounty, unit).Cash;
    cash.push_back(paid);
    if (own) {
      p->Bounties += bounty;
      ++p->KOCount;
    } else if (winner) {
      if (pko) {
        const TBountySplit split = SplitProgressiveBounty(bounty, unit);
        winner->Bounties += split.Cash;
        winner->OwnBounty += split.Rest;
      } else {
        winner->Bounties += bounty;
      }
      ++winner->KOCount;
    }
  }
  std::vector<LanguageTexts> out;
  if (t.Bounty() == 0) return out;
  const bool primary = t.PrimaryCurrency();
  const TLangKey key = ChipsWording(primary) ? lkDealerWinsBountyChips : lkDealerWinsBountyCurrency;
  const std::string game = t.GameID();
  const TTourneyBooks books{primary};
  TMoneyStep step;  // a step of its own only when the caller holds none
  for (size_t i = 0; i < players.size(); ++i) {
    TTourneyPlayer* p = players[i];
    const bool own = p->KO == p->Player;
    const Currency amount = cash[i];
    LanguageTexts& lines = out.emplace_back();
    for (int slot = 0; slot < kTrnySlots; ++slot)
      lines[static_cast<size_t>(slot)] = FillPlaceholders(
          LangVar(key).Value(slot),
          {own ? p->Player : p->KO,
           ChipsWording(primary) ? FormatAmount(amount) : FormatCurrency(primary, amount),
           own ? LangVar(lkDealerOwn).Value(slot) : p->Player});
    if (amount <= 0) continue;
    const std::string taker = own ? p->Player : p->KO;
    if (taker == kResignedKO) {
      ResignedBountyToMaster(books, game, p->Player, amount);
      continue;
    }
    ZRHold<TAccountData> acct = GetAccount(taker);
    if (!acct) {
      books.NoAccount(taker, game, amount, 0, "bounty from");
      continue;
    }
    const std::string name = acct->Player();
    books.Credit(*acct, amount, game + " bounty");
    books.HouseTourney(-amount, name + " bounty from " + game);
    acct->SaveAccount();
  }
  return out;
}

void TTourneyTable::AnnounceBounties(const std::vector<LanguageTexts>& lines) {
  for (const LanguageTexts& l : lines) SystemChipsLine(l);
}

void TTourneyTable::AwardBounties(const std::vector<TTourneyPlayer*>& players) {
  AnnounceBounties(BookBounties(players));
}

void TTourneyTable::FinishPlayers(std::vector<TTourneyPlayer*>& players) {
  TTournament& t = *tourney_;
  std::vector<LanguageTexts> bounties;
  Notices().UnseatPlayers(*this, players, [&] { bounties = BookBounties(players); });
  for (TTourneyPlayer* p : players) {
    AnnounceFinish(*p);
    PlayerServices().SendSitOut(p->Player, tableID_, kTourneyType, false);
    if (t.LateRegPeriod() && Notices().FinishedEntries(p->Player) <= t.MaxReentries()) {
      const int slot = PlayerSlot(*p);
      PlayerServices().SendPlayerMessage(
          p->Player,
          FillPlaceholders(LangVar(lkMessageCanReenter).Value(slot), {XMLEscape(t.GameID())}),
          tableID_, kTourneyType);
    }
  }
  AnnounceBounties(bounties);
}

void TTourneyTable::AnnounceFinish(const TTourneyPlayer& p) {
  const bool primary = tourney_->PrimaryCurrency();
  const bool chips = ChipsWording(primary);
  const std::string place = IntToStr(p.Place);
  const std::string money = chips ? FormatAmount(p.Winnings) : FormatCurrency(primary, p.Winnings);
  LanguageTexts lines;
  for (int slot = 0; slot < kTrnySlots; ++slot) {
    std::string text;
    if (p.Winnings == 0 && p.TicketWon.empty())
      text = FillPlaceholders(LangVar(lkDealerFinishes).Value(slot), {p.Player, place});
    else if (!p.TicketWon.empty() && p.Winnings != 0)
      text = FillPlaceholders(
          LangVar(chips ? lkDealerWinsTicketChips : lkDealerWinsTicketCurrency).Value(slot),
          {p.Player, place, p.TicketWon, money});
    else if (!p.TicketWon.empty())
      text =
          FillPlaceholders(LangVar(lkDealerWinsTicket).Value(slot), {p.Player, place, p.TicketWon});
    else
      text = FillPlaceholders(LangVar(chips ? lkDealerWinsChips : lkDealerWinsCurrency).Value(slot),
                              {p.Player, place, money});
    lines[static_cast<size_t>(slot)] = text;
  }
  SystemChipsLine(lines);
}

}  // namespace zr

// Registration for the next run, start-now votes, the start check with its random seating,
// late entries and re-entries, unregistration with refunds, and the recurring start time.
// All of it runs in the director thread except UnregisterPlayers and the queries.
#include <algorithm>
#include <cmath>

#include "accounts/AccountSettings.h"
#include "accounts/Accounts.h"
#include "accounts/AccountsStore.h"
#include "accounts/BalanceBound.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "platform/Clock.h"
#include "players/Lobby.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/TourneyBooks.h"
#include "tournaments/TourneyDirector.h"

namespace zr {

namespace {

constexpr int64_t kMaxStartChips = 100000;

TTourneyBooks Books(TTournament& t) { return TTourneyBooks{t.PrimaryCurrency()}; }

void Tell(TTourneyOutbox& out, const std::string& player, std::string text) {
  out.Add([player, text = std::move(text)] { TourneyRun().PlayerMessage(player, text); });
}

// The table message at every table of the tournament the player may have open.
void TellTables(TTournament& t, TTourneyOutbox& out, const std::string& player,
                const std::string& text) {
  const std::string id = t.GameID();
  const int tables = t.Tables;
  out.Add([player, text, id, tables] {
    for (int n = 1; n <= tables; ++n)
      TourneyRun().PlayerTableMessage(player, id + " - Table " + IntToStr(n), text);
  });
}

void SaveRegList(TTournament& t) { TourneyRun().SaveCrashRegList(t); }
void SaveRunList(TTournament& t) { TourneyRun().SaveCrashRunList(t); }

int LineLanguage(const std::string& value) {
  const size_t bar = value.find('|');
  if (bar == std::string::npos) return 0;
  return StrToIntDef(value.substr(bar + 1), 0);
}

// What the entry takes: ticket and/or money. Refused when the ticket is required and
// not held.
struct TEntry {
  bool refused = false;
  bool money = false;
  bool ticket = false;
};
TEntry EntryRule(TTournament& t, TAccountData& a, bool ignoreTicket) {
  const std::string ticket = t.Ticket();
  const bool holds = !ticket.empty() && !ignoreTicket && a.HasTicket(ticket) > 0;
  TEntry e;
  if (!holds) {
    e.refused = t.TicketRequired();
    e.money = !e.refused;
    return e;
  }
  e.ticket = true;
  e.money = t.TicketRequired() && !t.TicketFunded();
  return e;
}

enum class TPay { ok, noTicket, noChips, notSaved };

// True when the entry's price or its ticket goes back to the player at an unregistration.
bool EntryRefunds(TTournament& t, const std::string& player) {
  return t.TicketPlayers.IndexOf(player) >= 0 ||
         (PlayerPaid(t, player) && t.BuyIn() + t.EntryFee() != 0);
}

// Takes the entry from the account, books the house side and the ticket, saves the
// account. Caller holds the write lock and a money step. amount: the callback's text.
TPay TakeEntry(TTournament& t, TAccountData& a, bool ignoreTicket, bool negative,
               std::string& amount) {
  const TEntry e = EntryRule(t, a, ignoreTicket);
  if (e.refused) return TPay::noTicket;
  if ((e.ticket || (e.money && t.BuyIn() + t.EntryFee() != 0)) && !MoneyDoorError().empty())
    return TPay::notSaved;
  const std::string id = t.GameID();
  const std::string name = a.Player();
  const TTourneyBooks books = Books(t);
  amount = "0";
  if (e.money) {
    const Currency buyIn = t.BuyIn(), fee = t.EntryFee(), price = buyIn + fee;
    amount = FormatAmount(price);
    if (books.DebitAll(a, price, id + " reg", negative) != price) return TPay::noChips;
    books.HouseTourney(buyIn, name + " reg " + id);
    if (fee != 0) {
      books.Fees(a, fee);
      books.HouseFee(fee, name + " reg " + id);
    }
  }
  if (e.ticket) {
    t.TicketPlayers.Add(name);
    a.DeleteTicket(t.Ticket(), id);
    amount += "+" + t.Ticket();
  }
  if (e.money || e.ticket) a.SaveAccount();
  return TPay::ok;
}

// The player record of a new entrant, from the account.
std::unique_ptr<TTourneyPlayer> NewEntrant(TTournament& t, TAccountData& a, int lang,
                                           int64_t chips) {
  auto p = std::make_unique<TTourneyPlayer>();
  p->Player = a.Player();
  p->Lang = lang;
  p->Avatar = a.Avatar();
  p->AvatarCrc = AvatarCrcText(a.AvatarFile());
  // The profile fields the room shows only when its settings allow them.
  p->Gender = SysVar(vtClientGender).bValue() ? a.Gender() : "";
  p->Custom = SysVar(vtClientCustom1).bValue() ? a.Custom(1) : "";
  p->RealName = SysVar(vtClientRealNames).bValue() ? a.RealName() : "";
  p->Location = a.Location();
  p->Title = a.Title();
  p->Level = a.Level();
  p->TimeBank = t.BankClock();
  p->DisTimeBank = t.DisconBank();
  const std::string bonus = t.BonusTicket();
  if (!bonus.empty()) chips += a.RedeemBonusTicket(bonus, t.GameID());
  p->Chips = std::min<int64_t>(chips, kMaxStartChips);
  p->LastChips = p->Chips;
  p->OwnBounty = t.Bounty();
  const bool ticket = t.TicketPlayers.IndexOf(p->Player) >= 0;
  if (PlayerPaid(t, p->Player)) p->PaidChips = t.BuyIn() + t.EntryFee();
  p->PaidTicket = ticket;
  return p;
}

void RegisterCallback(TTournament& t, const std::string& player, const std::string& amount,
                      bool late) {
  QueueTourneyCallback({{"Event", "TourneyRegister"},
                        {"Name", t.GameID()},
                        {"Player", player},
                        {"Amount", amount},
                        {"Late", late ? "Yes" : "No"}},
                       vtCallbackTourneyRegister);
}

// Late registration ends (the field is full, its time is up or the money was reached).
// Caller holds the write lock.
void CloseLateRegistration(TTournament& t, TTourneyOutbox& out) {
  t.SetLateRegPeriod(false);
  const bool pre = t.PreRegistration();
  t.SetPreRegPeriod(pre);
  if (pre) out.Add([&t] { RebuildLobby(t); });
  auto& act = t.Director->ActiveTables;
  if (t.FinalAfterLate()) {
    t.SetFinalAfterLate(false);
    if (t.GraphicFinalID() != t.GraphicID() && !act.empty())
      act.front()->SetGraphicID(t.GraphicFinalID());
  }
}

}  // namespace

// ---- queries ------------------------------------------------------------------------

bool PlayerPaid(TTournament& t, std::string_view player) {
  ReadGuard g(t.Lock());
  if (t.TicketPlayers.IndexOf(player) < 0) return true;
  return t.TicketRequired() && !t.TicketFunded();
}

bool CanBuyIn(TTournament& t, std::string_view player, bool negativeAllowed) {
  ZRHold<TAccountData> a = GetAccount(player);
  if (!a) return false;
  const bool primary = t.PrimaryCurrency();
  const Currency balance = primary ? a->Balance() : a->Balance2();
  const std::string ticket = t.Ticket();
  const int copies = ticket.empty() ? 0 : a->HasTicket(ticket);
  if (t.TicketRequired() && copies == 0) return false;
  if ((ticket.empty() || copies == 0 || (t.TicketRequired() && !t.TicketFunded())) &&
      !negativeAllowed)
    return balance >= t.BuyIn() + t.EntryFee();
  return true;
}

int WaitPosition(TTournament& t, std::string_view player) {
  ReadGuard g(t.Lock());
  return t.Waiting.IndexOfName(player) + 1;
}

int WaitLanguage(TTournament& t, std::string_view player) {
  ReadGuard g(t.Lock());
  const int i = t.Waiting.IndexOfName(player);
  return i < 0 ? 0 : LineLanguage(t.Waiting.ValueFromIndex(i));
}

int WaitStarters(TTournament& t) {
  ReadGuard g(t.Lock());
  int n = 0;
  for (int i = 0; i < t.Waiting.Count(); ++i)
    if (t.Waiting.ValueFromIndex(i).rfind("Yes", 0) == 0) ++n;
  return n;
}

int AlreadyPlayed(TTournament& t, std::string_view player) {
  ReadGuard g(t.Lock());
  int n = 0;
  for (const auto& p : t.FinishedList)
    if (p->Player == player) ++n;
  return n;
}

bool AlreadyPlaying(TTournament& t, std::string_view player) {
  ReadGuard g(t.Lock());
  for (const auto& p : t.PlayerList)
    if (p->Player == player) return true;
  return false;
}

// ---- registration -------------------------------------------------------------------

void RegisterPlayer(TTournament& t, std::string_view playerIn, bool notify, int lang,
                    bool ignoreTicket, bool negativeAllowed) {
  const std::string player(playerIn);
  if (player.empty()) return;
  const std::string id = t.GameID();
  const std::string gx = XMLEscape(id);
  TTourneyOutbox out;
  std::string amount, name;
  {
    TMoneyStep step;  // the store's step before the tournament's lock
    WriteGuard g(t.Lock());
    if (t.LastGame()) {
      if (notify) Tell(out, player, TourneyText(lkMessageGameOffline, lang, {gx}));
      return;
    }
    if (t.Waiting.HasName(player)) {
      if (notify) Tell(out, player, TourneyText(lkMessageAlreadyWaiting, lang, {gx}));
      return;
    }
    ZRHold<TAccountData> a = GetAccount(player);
    if (!a) return;
    name = a->Player();
    {
      const TPay pay = TakeEntry(t, *a, ignoreTicket, negativeAllowed, amount);
      if (pay == TPay::noTicket) {
        if (notify) Tell(out, player, TourneyText(lkBuyInNoTicket, lang, {}));
        return;
      }
      if (pay == TPay::noChips) {
        if (notify) Tell(out, player, TourneyText(lkBuyInChips, lang, {}));
        return;
      }
      if (pay == TPay::notSaved) {
        if (notify) Tell(out, player, kMoneyNotSavedText);
        return;
      }
      LogData().AddEvent("Table", name + " registers for " + id);
      std::string line = PlayerPaid(t, name)
                             ? FormatAmount(t.BuyIn()) + "+" + FormatAmount(t.EntryFee())
                             : std::string("0+0");
      if (t.TicketPlayers.IndexOf(name) >= 0) line += "|" + t.Ticket();
      t.CrashRegList.SetValue(name, line);
      SaveRegList(t);
    }
    t.Waiting.Add(name + "=No|" + IntToStr(lang));
    const int pos = t.Waiting.Count();
    out.Add([name, id] { AddPlayerWaiting(name, id, "T"); });
    const int maxEntrants = t.MaxEntrants();
    if (notify) {
      if (pos > maxEntrants)
        Tell(out, name,
             TourneyText(lkMessageOverflow, lang, {gx, IntToStr(maxEntrants), IntToStr(pos)}));
      else
        Tell(out, name,
             TourneyText(lkMessageRegistered, lang, {gx, IntToStr(pos), IntToStr(maxEntrants)}));
    }
    TellTables(t, out, name, TourneyText(lkTableMessagePosition, lang, {IntToStr(pos)}));
  }
  out.Flush();
  RebuildLobby(t);
  RebuildWaiting(t);
  RegisterCallback(t, name, amount, false);
}

void SetStartVote(TTournament& t, std::string_view player, std::string_view vote, int lang) {
  {
    WriteGuard g(t.Lock());
    const int i = t.Waiting.IndexOfName(player);
    if (i < 0) return;
    t.Waiting.SetString(i, std::string(player) + "=" + std::string(vote) + "|" + IntToStr(lang));
  }
  RebuildWaiting(t);
}

void CountPreviousTicket(TTournament& t, std::string_view player) {
  WriteGuard g(t.Lock());
  const int i = t.TicketPlayers.IndexOf(player);
  if (i < 0) return;
  t.TicketPlayers.Delete(i);
  ++t.PreviousTickets;
}

// ---- the start ----------------------------------------------------------------------

void SeatPlayersAtRandom(TTournament& t, int tables, int startingChips, bool start) {
  TTourneyDirectorState& d = *t.Director;
  auto& list = t.PlayerList;
  for (int i = static_cast<int>(list.size()); i >= 2; --i)
    std::swap(list[static_cast<size_t>(i - 1)], list[static_cast<size_t>(RandomBelow(t, i))]);
  const int seats = t.SeatsPerTable();
  int c = seats, tn = 1;
  for (auto& p : list) {
    ITourneyTable& table = *d.Table[static_cast<size_t>(tn)];
    int r = RandomBelow(t, c), seat = 0;
    for (int s = 1; s <= seats; ++s) {
      if (!table.SeatEmpty(s)) continue;
      if (r-- == 0) {
        seat = s;
        break;
      }
    }
    if (!start) {
      p->Chips = startingChips;
      p->LastChips = p->Chips;
      p->Added = 0;
    }
    p->SeatNum = seat;
    p->TableNum = tn;
    if (!start && p->TableLast != 0 && p->TableLast != tn)
      if (ITourneyTable* old = d.Table[static_cast<size_t>(p->TableLast)].get())
        old->AnnounceMove(p.get());
    table.AssignSeat(p.get(), seat);
    if (start) LogData().AddEvent("Table", p->Player + " joins " + table.TableID());
    if (++tn > tables) {
      tn = 1;
      --c;
    }
  }
}

bool CheckStart(TTournament& t) {
  TTourneyDirectorState& d = *t.Director;
  const std::string id = t.GameID();
  TTourneyOutbox out;
  {
    TMoneyStep step;  // the store's step before the tournament's lock
    WriteGuard g(t.Lock());
    int n = std::min(t.Waiting.Count(), t.MaxEntrants());
    if (n <= 1) return false;
    TStartReason reason = t.StartReason();
    if (reason == srNone) {
      if (t.StartMin() > 0 && WaitStarters(t) >= t.StartMin())
        reason = srNow;
      else if (t.StartFull() && n == t.MaxEntrants())
        reason = srFull;
      else if (t.StartOnDemand() && n >= t.MinPlayers())
        reason = srDemand;
      if (reason == srNone) return false;
      t.SetStartReason(reason);
    }
    // A registrant whose account has vanished could never be seated: he leaves the list,
    // what he paid goes to Master, and he does not count.
    for (int i = 0; i < std::min(t.Waiting.Count(), t.MaxEntrants());) {
      const std::string name = t.Waiting.Names(i);
      if (GetAccount(name)) {
        ++i;
        continue;
      }
      LogData().AddError("Tournament " + id + ": registrant " + name +
                         " has no account and is not seated");
      if (PlayerPaid(t, name)) Books(t).NoAccount(name, id, t.BuyIn(), t.EntryFee(), "unreg");
      t.Waiting.Delete(i);
      t.CrashRegList.SetValue(name, "");
      const int ti = t.TicketPlayers.IndexOf(name);
      if (ti >= 0) t.TicketPlayers.Delete(ti);
      out.Add([name, id] { RemovePlayerWaiting(name, id, "T"); });
    }
    n = std::min(t.Waiting.Count(), t.MaxEntrants());
    if (n <= 1) {
      SaveRegList(t);
      return false;
    }
    const int seats = std::max(1, t.SeatsPerTable());
    const int tables = std::min((n + seats - 1) / seats, kTrnyMaxTables);
    n = std::min(n, tables * seats);
    t.SetEntrants(n);
    t.SetUniques(n);
    for (int k = 1; k <= tables; ++k) {
      auto& slot = d.Table[static_cast<size_t>(k)];
      if (slot) continue;
      slot = TourneyRun().Table(t, k);
      if (!slot) throw std::runtime_error("Tournament table " + IntToStr(k) + " could not be made");
      slot->SetGraphicID(t.GraphicID());
    }
    t.Tables = std::max(t.Tables, tables);
    {
      for (int k = 0; k < n; ++k) {
        const std::string name = t.Waiting.Names(0);
        const int lang = LineLanguage(t.Waiting.ValueFromIndex(0));
        t.Waiting.Delete(0);
        out.Add([name, id] {
          RemovePlayerWaiting(name, id, "T");
          AddPlayerSitting(name, id, "T");
        });
        ZRHold<TAccountData> a = GetAccount(name);
        auto p = NewEntrant(t, *a, lang, t.StartingChips());
        if (!t.BonusTicket().empty()) a->SaveAccount();
        p->NoShow = true;
        p->SitOutNextHand = true;
        t.PlayerList.push_back(std::move(p));
        t.CrashRegList.SetValue(name, "");
      }
      const int chips = t.StartingChips();
      // Chips were set per entrant above (bonus tickets); seating keeps them.
      SeatPlayersAtRandom(t, tables, chips, true);
      t.CalcPrizes(false);
      t.SetGameStatus(tsStarting);
      SortPlayerList(t);
      SaveRegList(t);
      SaveRunList(t);
    }
    d.ActiveTables.clear();
    for (int k = 1; k <= tables; ++k)
      d.ActiveTables.push_back(d.Table[static_cast<size_t>(k)].get());
    SortActiveTables(t);
  }
  out.Flush();
  std::vector<std::pair<std::string, std::string>> seated;
  {
    ReadGuard g(t.Lock());
    for (const auto& p : t.PlayerList)
      seated.emplace_back(p->Player, id + " - Table " + IntToStr(p->TableNum));
  }
  for (const auto& [player, table] : seated) TourneyRun().OpenTableFor(t, player, table);
  RebuildLobby(t);
  RebuildPlayerInfo(t);
  RebuildWaiting(t);
  std::vector<ITourneyTable*> tables;
  {
    ReadGuard g(t.Lock());
    tables = d.ActiveTables;
  }
  for (ITourneyTable* table : tables) table->SendTableState(true);
  return true;
}

// ---- late registration --------------------------------------------------------------

bool LateRegister(TTournament& t, std::string_view playerIn, bool fromClient, int lang,
                  bool ignoreTicket, bool negativeAllowed, bool notify) {
  const std::string player(playerIn);
  if (player.empty()) return false;
  const std::string id = t.GameID();
  const std::string gx = XMLEscape(id);
  TTourneyOutbox out;
  TTourneyDirectorState& d = *t.Director;
  if (AlreadyPlaying(t, player)) {
    Tell(out, player, TourneyText(lkMessageAlreadySeated, lang, {gx}));
    return false;
  }
  const int e = AlreadyPlayed(t, player);
  if (e > t.MaxReentries()) {
    Tell(out, player,
         TourneyText(lkMessageAlreadyPlayedMax, lang, {gx, IntToStr(t.MaxReentries())}));
    return false;
  }
  std::string amount, name, tableId;
  ITourneyTable* target = nullptr;
  bool opened = false, full = false;
  {
    TMoneyStep step;  // the store's step before the tournament's lock
    WriteGuard g(t.Lock());
    ZRHold<TAccountData> a = GetAccount(player);
    if (!a) return false;
    name = a->Player();
    // An earlier ticket entry of a re-entering player keeps counting in the pool.
    CountPreviousTicket(t, name);
    const TPay pay = TakeEntry(t, *a, ignoreTicket, negativeAllowed, amount);
    if (pay != TPay::ok) {
      if (notify)
        Tell(out, player,
             pay == TPay::notSaved
                 ? std::string(kMoneyNotSavedText)
                 : TourneyText(pay == TPay::noTicket ? lkBuyInNoTicket : lkBuyInChips, lang, {}));
      return false;
    }
    int64_t chips = t.StartingChips();
    if (e == 0) {
      const int penalty = t.LatePenalty();
      if (penalty >= 0) {
        chips -= penalty;
      } else {
        const uint32_t start = t.TrnyStart();
        int64_t minutes = 1;
        if (start != 0) {
          const uint32_t ms = GetTickCount() - start;
          minutes = std::max<int64_t>(1, (static_cast<int64_t>(ms) + 59999) / 60000);
        }
        chips -= static_cast<int64_t>(-static_cast<int64_t>(penalty)) * minutes;
      }
      chips = std::max<int64_t>(chips, 1);
    }
    auto p = NewEntrant(t, *a, lang, chips);
    if (!t.BonusTicket().empty()) a->SaveAccount();
    p->NoShow = false;
    p->SeatNum = p->TableNum = p->TableLast = 0;
    if (!fromClient) p->SitoutStart = Now();
    LogData().AddEvent("Table", name + " registers late for " + id);
    TTourneyPlayer* entrant = p.get();
    t.PlayerList.push_back(std::move(p));
    SortPlayerList(t);
    t.SetEntrants(t.Entrants() + 1);
    t.SetLateEntrants(t.LateEntrants() + 1);
    if (e == 0) t.SetUniques(t.Uniques() + 1);
    for (auto& f : t.FinishedList) ++f->Place;
    if (t.Entrants() >= t.MaxEntrants()) {
      full = true;
      CloseLateRegistration(t, out);
      if (!t.ICMChopOK() && t.PrizePool > 0 &&
          t.PlayerChopMax() >= static_cast<int>(t.PlayerList.size())) {
        t.SetICMChopOK(true);
        if (!d.ActiveTables.empty()) d.ActiveTables.front()->ICMChopUpdate();
      }
    }
    // The emptiest table, or a new one when every table is full.
    target = d.ActiveTables.empty() ? nullptr : d.ActiveTables.back();
    if (!target || target->Players(false) >= t.SeatsPerTable()) {
      int num = 0;
      for (int k = 1; k <= kTrnyMaxTables; ++k) {
        ITourneyTable* cand = d.Table[static_cast<size_t>(k)].get();
        if (std::find(d.ActiveTables.begin(), d.ActiveTables.end(), cand) != d.ActiveTables.end() &&
            cand)
          continue;
        num = k;
        break;
      }
      if (num == 0) throw std::runtime_error("Tournament " + id + " has no free table");
      auto& slot = d.Table[static_cast<size_t>(num)];
      if (!slot) {
        slot = TourneyRun().Table(t, num);
        if (!slot) throw std::runtime_error("Tournament table could not be made");
        slot->SetGraphicID(t.GraphicID());
        opened = true;
      }
      t.Tables = std::max(t.Tables, num);
      d.ActiveTables.push_back(slot.get());
      t.SetFinalAfterLate(false);
      target = slot.get();
    }
    entrant->TableNum = target->TableNum();
    tableId = target->TableID();
    target->AddNewPlayer(entrant);
    SortActiveTables(t);
    t.CalcPrizes(false);
    SaveRunList(t);
  }
  if (opened) target->StartThread();
  if (full) {
    AnnounceKey(t, lkDealerLateRegFull, "", true);
    RebuildWaiting(t);
  }
  RebuildTableInfo(t);
  out.Flush();
  AddPlayerSitting(name, id, "T");
  RebuildLobby(t);
  TourneyRun().SendTournamentInfo(t);
  LogData().AddEvent("Table", name + " joins " + tableId);
  RegisterCallback(t, name, amount, true);
  return true;
}

// ---- unregistration -----------------------------------------------------------------

std::string ReturnTicket(TTournament& t, std::string_view player) {
  WriteGuard g(t.Lock());
  const int i = t.TicketPlayers.IndexOf(player);
  if (i < 0) return "";
  t.TicketPlayers.Delete(i);
  const std::string ticket = t.Ticket();
  ZRHold<TAccountData> a = GetAccount(player);
  if (!a || ticket.empty()) return "";
  a->AddTicket(ticket, t.GameID());
  a->SaveAccount();
  return ticket;
}

void UnregisterPlayer(TTournament& t, std::string_view playerIn, int lang) {
  std::string player(playerIn);
  if (player.empty()) return;
  const size_t mark = player.find(" *");
  if (mark != std::string::npos) player.erase(mark, 2);
  const std::string id = t.GameID();
  TTourneyOutbox out;
  std::string amount = "0";
  {
    TMoneyStep step;  // the store's step before the tournament's lock
    WriteGuard g(t.Lock());
    const int pos = t.Waiting.IndexOfName(player);
    if (pos < 0) {
      Tell(out, player, TourneyText(lkMessageNotWaiting, lang, {XMLEscape(id)}));
      return;
    }
    const std::string listed = t.Waiting.Names(pos);
    if (EntryRefunds(t, listed) && !MoneyDoorError().empty()) {
      Tell(out, player, kMoneyNotSavedText);
      return;
    }
    out.Add([listed, id] { RemovePlayerWaiting(listed, id, "T"); });
    t.Waiting.Delete(pos);
    TellTables(t, out, listed, TourneyText(lkTableMessageRegister, lang, {}));
    LogData().AddEvent("Table", listed + " unregisters from " + id);
    {
      ZRHold<TAccountData> a = GetAccount(listed);
      if (PlayerPaid(t, listed) && !a)
        Books(t).NoAccount(listed, id, t.BuyIn(), t.EntryFee(), "unreg");
      if (PlayerPaid(t, listed) && a) {
        const TTourneyBooks books = Books(t);
        const Currency buyIn = t.BuyIn(), fee = t.EntryFee();
        const std::string name = a->Player();
        books.Credit(*a, buyIn + fee, id + " unreg");
        amount = FormatAmount(buyIn + fee);
        books.HouseTourney(-buyIn, name + " unreg " + id);
        if (fee != 0) {
          books.Fees(*a, -fee);
          books.HouseFee(-fee, name + " unreg " + id);
        }
        a->SaveAccount();
      }
      const std::string ticket = ReturnTicket(t, listed);
      if (!ticket.empty()) amount += "+" + ticket;
      t.CrashRegList.SetValue(listed, "");
      SaveRegList(t);
    }
    for (int i = pos; i < t.Waiting.Count(); ++i) {
      const std::string other = t.Waiting.Names(i);
      const int otherLang = LineLanguage(t.Waiting.ValueFromIndex(i));
      TellTables(t, out, other, TourneyText(lkTableMessagePosition, otherLang, {IntToStr(i + 1)}));
    }
    player = listed;
  }
  out.Flush();
  RebuildLobby(t);
  RebuildWaiting(t);
  QueueTourneyCallback(
      {{"Event", "TourneyUnregister"}, {"Name", id}, {"Player", player}, {"Amount", amount}},
      vtCallbackTourneyUnregister);
}

bool EntryHoldsMoney(TTournament& t, std::string_view player) {
  const int pos = t.Waiting.IndexOfName(player);
  return pos >= 0 && PlayerPaid(t, t.Waiting.Names(pos)) && t.BuyIn() + t.EntryFee() != 0;
}

bool DropDeletedEntrant(TTournament& t, const std::string& player, TTourneyOutbox& out) {
  const int pos = t.Waiting.IndexOfName(player);
  if (pos < 0) return true;
  if (EntryHoldsMoney(t, player)) return false;
  const std::string listed = t.Waiting.Names(pos);
  const std::string id = t.GameID();
  out.Add([listed, id] { RemovePlayerWaiting(listed, id, "T"); });
  t.Waiting.Delete(pos);
  // His ticket was spent on the entry and goes with the account.
  if (const int i = t.TicketPlayers.IndexOf(listed); i >= 0) t.TicketPlayers.Delete(i);
  t.CrashRegList.SetValue(listed, "");
  SaveRegList(t);
  LogData().AddEvent("Table", listed + " unregisters from " + id + " (account deleted)");
  for (int i = pos; i < t.Waiting.Count(); ++i) {
    const std::string other = t.Waiting.Names(i);
    const int lang = LineLanguage(t.Waiting.ValueFromIndex(i));
    TellTables(t, out, other, TourneyText(lkTableMessagePosition, lang, {IntToStr(i + 1)}));
  }
  out.Add([id, listed] {
    QueueTourneyCallback(
        {{"Event", "TourneyUnregister"}, {"Name", id}, {"Player", listed}, {"Amount", "0"}},
        vtCallbackTourneyUnregister);
  });
  return true;
}

void UnregisterPlayers(TTournament& t) {
  const std::string id = t.GameID();
  TTourneyOutbox out;
  std::vector<std::string> names, amounts;
  {
    TMoneyStep step;  // the store's step before the tournament's lock
    WriteGuard g(t.Lock());
    if (t.Waiting.Empty() && t.CrashRegList.Empty()) return;
    const TTourneyBooks books = Books(t);
    Currency buyInTotal = 0, feeTotal = 0;
    while (!t.Waiting.Empty()) {
      const std::string name = t.Waiting.Names(0);
      const int lang = LineLanguage(t.Waiting.ValueFromIndex(0));
      out.Add([name, id] { RemovePlayerWaiting(name, id, "T"); });
      t.Waiting.Delete(0);
      std::string amount = "0";
      ZRHold<TAccountData> a = GetAccount(name);
      if (PlayerPaid(t, name) && !a) books.NoAccount(name, id, t.BuyIn(), t.EntryFee(), "unreg");
      if (PlayerPaid(t, name) && a) {
        const Currency buyIn = t.BuyIn(), fee = t.EntryFee();
        books.Credit(*a, buyIn + fee, id + " unreg");
        amount = FormatAmount(buyIn + fee);
        if (fee != 0) {
          books.Fees(*a, -fee);
          feeTotal += fee;
        }
        a->SaveAccount();
        buyInTotal += buyIn;
      }
      const std::string ticket = ReturnTicket(t, name);
      if (!ticket.empty()) amount += "+" + ticket;
      LogData().AddEvent("Table", name + " unregisters from " + id);
      TellTables(t, out, name, TourneyText(lkTableMessageRegister, lang, {}));
      names.push_back(name);
      amounts.push_back(amount);
    }
    if (buyInTotal > 0) books.HouseTourney(-buyInTotal, id);
    if (feeTotal > 0) books.HouseFee(-feeTotal, id);
    t.CrashRegList.Clear();
    TourneyRun().DeleteCrashRegFile(t);
    SaveRegList(t);
  }
  out.Flush();
  RebuildLobby(t);
  RebuildWaiting(t);
  if (!names.empty())
    QueueTourneyCallback({{"Event", "TourneyUnregister"},
                          {"Name", id},
                          {"Player", JoinStrings(names, ",")},
                          {"Amount", JoinStrings(amounts, ",")}},
                         vtCallbackTourneyUnregister);
}

// ---- the recurring start ------------------------------------------------------------

void SetNextStartTime(TTournament& t) {
  const int recur = t.RecurMinutes();
  if (recur == 0) return;
  const TDateTime start = TextToDateTime(t.StartTime());
  if (start == 0) return;
  t.SetStartTime(FormatDateTimeText(16, start + recur / 1440.0));
  TTrnySettings rows;
  rows.LoadFrom(t);
  if (!rows.SaveToDB().empty())
    LogData().AddError("Tournament " + t.GameID() + ": the next start time was not stored");
  RebuildLobby(t);
}

}  // namespace zr

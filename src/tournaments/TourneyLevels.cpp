// The tournament clock: blind levels, the mixed rotation, rest breaks (every few levels or
// at a minute of every hour), the end of the rebuy period with its add-on break, the end of
// late registration by time, and the no-show ejection.
#include <algorithm>
#include <cmath>

#include "accounts/Accounts.h"
#include "foundation/DateText.h"
#include "foundation/GameTypes.h"
#include "foundation/Text.h"
#include "platform/Clock.h"
#include "players/Lobby.h"
#include "tournaments/TourneyBooks.h"
#include "tournaments/TourneyDirector.h"

namespace zr {

namespace {

constexpr uint32_t kBreakPollMs = 50;
constexpr uint32_t kFutureTick = 2000000000;  // a LevelStart beyond now reads this large

uint32_t Since(uint32_t tick) { return GetTickCount() - tick; }

std::vector<ITourneyTable*> Active(TTournament& t) {
  ReadGuard g(t.Lock());
  return t.Director->ActiveTables;
}

template <class Pred>
bool AllActive(TTournament& t, Pred pred) {
  for (ITourneyTable* table : Active(t))
    if (!pred(*table)) return false;
  return true;
}

// Sets the status only when it is still the one expected, so that a stop or pause made
// meanwhile is never overwritten.
bool SwapStatus(TTournament& t, TTrnyStatus from, TTrnyStatus to) {
  WriteGuard g(t.Lock());
  if (t.GameStatus() != from) return false;
  t.SetGameStatus(to);
  return true;
}

// Waits up to ms while the status stays `status` and the break is not ended early,
// running commands every round. The status, the early end and the commands all wake the
// director's wait, so a break's minute passes in one sleep.
void BreakWait(TTournament& t, TTrnyStatus status, uint64_t ms) {
  const uint32_t start = GetTickCount();
  while (t.GameStatus() == status && !t.EndBreakEarly() && Since(start) < ms) {
    ProcessCommands(t);
    if (t.GameStatus() != status || t.EndBreakEarly() || Since(start) >= ms) break;
    t.WaitForChange(static_cast<int64_t>(ms) - static_cast<int64_t>(Since(start)));
  }
}

void OfferAddOns(TTournament& t) {
  for (ITourneyTable* table : Active(t)) table->OfferAddOn();
}

int ActiveCount(TTournament& t) {
  ReadGuard g(t.Lock());
  return static_cast<int>(t.Director->ActiveTables.size());
}

}  // namespace

std::function<int()>& TourneySecondsPastHour() {
  static std::function<int()> f = [] {
    const double day = Now();
    const int64_t secs = static_cast<int64_t>(std::floor((day - std::floor(day)) * 86400.0 + 1e-6));
    return static_cast<int>(secs % 3600);
  };
  return f;
}

// ---- blinds and games ---------------------------------------------------------------

void ParseBlinds(TTournament& t) {
  WriteGuard g(t.Lock());
  t.SmallBlinds.clear();
  t.BigBlinds.clear();
  t.Antes.clear();
  std::string rest = t.Blinds();
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    std::string part = rest.substr(0, comma);
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    std::vector<std::string> items = SplitString(part, '/');
    auto item = [&](size_t i) { return i < items.size() ? StrToIntDef(Trim(items[i]), 0) : 0; };
    // Everything after the second "/" is the ante.
    std::string ante;
    if (items.size() > 2) {
      const size_t second = part.find('/', part.find('/') + 1);
      ante = part.substr(second + 1);
    }
    t.SmallBlinds.push_back(item(0));
    t.BigBlinds.push_back(item(1));
    t.Antes.push_back(items.size() > 2 ? StrToIntDef(Trim(ante), 0) : 0);
  }
  if (t.SmallBlinds.empty()) {
    t.SmallBlinds.push_back(1);
    t.BigBlinds.push_back(2);
    t.Antes.push_back(0);
  }
  t.MaxLevel = static_cast<int32_t>(t.SmallBlinds.size());
}

TTourneyBlinds GetCurrentBlinds(TTournament& t) {
  ReadGuard g(t.Lock());
  TTourneyBlinds b;
  b.Level = t.Level();
  const size_t i = static_cast<size_t>(std::clamp(b.Level, 1, std::max(1, t.MaxLevel)) - 1);
  if (i < t.SmallBlinds.size()) {
    b.SmallBlind = t.SmallBlinds[i];
    b.BigBlind = t.BigBlinds[i];
    b.Ante = t.Antes[i];
  }
  b.BringIn = static_cast<int32_t>(static_cast<int64_t>(b.BigBlind) * t.BringInPercent() / 100);
  b.Game = CurrentGame(t);
  return b;
}

TTourneyBlinds GetNextBlinds(TTournament& t) {
  ReadGuard g(t.Lock());
  TTourneyBlinds b;
  b.Level = std::min(t.Level() + 1, t.MaxLevel);
  const size_t i = static_cast<size_t>(std::max(1, b.Level) - 1);
  if (i < t.SmallBlinds.size()) {
    b.SmallBlind = t.SmallBlinds[i];
    b.BigBlind = t.BigBlinds[i];
    b.Ante = t.Antes[i];
  }
  return b;
}

std::string CurrentGame(TTournament& t) {
  ReadGuard g(t.Lock());
  if (!SameText(t.GameType(), "Mixed")) return t.GameType();
  if (t.GameListIndex < 0 || t.GameListIndex >= t.GameList.Count()) return "";
  return t.GameList[t.GameListIndex];
}

void NextMixedGame(TTournament& t) {
  WriteGuard g(t.Lock());
  ++t.GameListIndex;
  if (t.GameListIndex >= t.GameList.Count()) t.GameListIndex = 0;
}

std::string ShortMix(TTournament& t) {
  ReadGuard g(t.Lock());
  if (!SameText(t.GameType(), "Mixed")) return "";
  std::string out;
  for (const std::string& game : t.GameList)
    if (const char letter = ParseGameName(game).MixLetter()) out += letter;
  return out;
}

int64_t TourneyLevelTimer(TTournament& t) {
  ReadGuard g(t.Lock());
  const int64_t elapsed =
      static_cast<int64_t>(GetTickCount() - t.LevelStart()) - static_cast<int64_t>(t.PauseTime());
  const int64_t left = static_cast<int64_t>(t.LevelDuration()) * 60 - elapsed / 1000;
  return std::max<int64_t>(0, left);
}

int64_t TourneyRunTimer(TTournament& t) {
  ReadGuard g(t.Lock());
  return static_cast<int64_t>(GetTickCount() - t.TrnyStart()) / 1000;
}

// ---- rebuys and add-ons -------------------------------------------------------------

namespace {
bool CountPurchase(TTournament& t, bool rebuy) {
  {
    WriteGuard g(t.Lock());
    if (rebuy ? !t.RebuyPeriod() : !t.AddOnPeriod()) return false;
    if (rebuy)
      t.SetRebuyCount(t.RebuyCount() + 1);
    else
      t.SetAddOnCount(t.AddOnCount() + 1);
    t.CalcPrizes(false);
  }
  RebuildTableInfo(t);
  TourneyRun().SendTournamentInfo(t);
  return true;
}
}  // namespace

bool AddRebuy(TTournament& t) { return CountPurchase(t, true); }
bool AddAddOn(TTournament& t) { return CountPurchase(t, false); }

bool AllTablesOnBreak(TTournament& t) {
  return AllActive(t, [](ITourneyTable& x) { return x.OnBreak(); });
}
bool AllTablesPaused(TTournament& t) {
  return AllActive(t, [](ITourneyTable& x) { return x.OnPause(); });
}
bool AllTablesOnSync(TTournament& t) {
  return AllActive(t, [](ITourneyTable& x) { return x.OnSync(); });
}

// ---- the clock's steps --------------------------------------------------------------

void LateRegStep(TTournament& t) {
  if (!t.LateRegPeriod()) return;
  if (static_cast<uint64_t>(Since(t.TrnyStart())) <
      static_cast<uint64_t>(std::max(0, t.LateRegMinutes())) * 60000)
    return;
  bool pre = false;
  ITourneyTable* first = nullptr;
  bool chop = false;
  {
    WriteGuard g(t.Lock());
    t.SetLateRegPeriod(false);
    pre = t.PreRegistration();
    t.SetPreRegPeriod(pre);
    auto& act = t.Director->ActiveTables;
    first = act.empty() ? nullptr : act.front();
    if (t.FinalAfterLate()) {
      t.SetFinalAfterLate(false);
      if (first && t.GraphicFinalID() != t.GraphicID()) first->SetGraphicID(t.GraphicFinalID());
    }
    if (t.PrizePool > 0 && t.PlayerChopMax() >= static_cast<int>(t.PlayerList.size())) {
      t.SetICMChopOK(true);
      chop = first != nullptr;
    }
  }
  if (pre) RebuildLobby(t);
  if (chop) first->ICMChopUpdate();
  AnnounceKey(t, lkDealerLateRegEnded, "", false);
  RebuildWaiting(t);
  TimerCallback(t, "LateRegEnds", t.LateEntrants());
}

void NoShowStep(TTournament& t) {
  TTourneyDirectorState& d = *t.Director;
  if (!d.NoShowPending) return;
  if (static_cast<uint64_t>(Since(t.TrnyStart())) <
      static_cast<uint64_t>(std::max(0, t.NoShowMinutes())) * 60000)
    return;
  d.NoShowPending = false;
  t.SetEjectNoShows(true);
}

void LevelStep(TTournament& t) {
  TTourneyDirectorState& d = *t.Director;
  const uint32_t now = GetTickCount();
  const uint32_t e = now - t.LevelStart();
  const uint64_t levelMs = static_cast<uint64_t>(t.LevelDuration()) * 60000;
  const int level = t.Level();
  int maxLevel;
  {
    ReadGuard g(t.Lock());
    maxLevel = t.MaxLevel;
  }
  const bool levelEnds = e < kFutureTick && e >= levelMs && level < maxLevel;
  const bool rebuyEnds = t.RebuyPeriod() && levelEnds && level == t.RebuyLevels();
  bool breakBegins = false;
  const int breakTime = t.BreakTime(), interval = t.BreakInterval();
  if (breakTime > 0) {
    if (t.BreakSync()) {
      const bool room = levelEnds || static_cast<uint32_t>(levelMs - e) >= 30000;
      const int secs = TourneySecondsPastHour()();
      breakBegins = room && secs / 60 == interval && Since(d.LastBreakEnd) > 60000;
      t.SetNextBreak(breakBegins ? 3600 : ((interval * 60 - secs) % 3600 + 3600) % 3600);
    } else if (interval > 0) {
      breakBegins = levelEnds && level % interval == 0;
      const int64_t every = static_cast<int64_t>(interval) * t.LevelDuration() * 60;
      t.SetNextBreak(static_cast<int32_t>(
          breakBegins ? (static_cast<int64_t>(interval) * t.LevelDuration() + breakTime) * 60
                      : every - static_cast<int64_t>(Since(d.LastBreakEnd) / 1000)));
    }
  }
  if (breakBegins) {
    const uint32_t before = GetTickCount();
    RunBreak(t, rebuyEnds);
    d.LastBreakEnd = GetTickCount();
    WriteGuard g(t.Lock());
    t.SetLevelStart(t.LevelStart() + (d.LastBreakEnd - before));
  } else if (rebuyEnds) {
    EndRebuys(t);
  }
  if (levelEnds) {
    {
      WriteGuard g(t.Lock());
      t.SetLevel(t.Level() + 1);
      t.SetLevelStart(GetTickCount());
    }
    if (SameText(t.GameType(), "Mixed")) NextMixedGame(t);
  }
}

namespace {

// Ends the rebuy period at its break or synchronisation: true when it was still open. A
// prize paid while the tables finished their hands has already closed it.
bool EndRebuyPeriod(TTournament& t) {
  WriteGuard g(t.Lock());
  if (!t.RebuyPeriod()) return false;
  t.SetRebuyPeriod(false);
  return true;
}

// Opens the add-on period unless a prize has been paid: the prizes are fixed by then, and
// an add-on sold after them would grow the pool past what the paid places were given.
// Under the lock, so a prize being paid and the opening cannot cross.
bool OpenAddOnPeriod(TTournament& t) {
  WriteGuard g(t.Lock());
  if (t.AddOnChips() <= 0 || t.MoneyPaid()) return false;
  t.SetAddOnPeriod(true);
  return true;
}

}  // namespace

void RunBreak(TTournament& t, bool endsRebuys) {
  if (endsRebuys) AnnounceKey(t, lkDealerRebuyEnding, "", false);
  {
    WriteGuard g(t.Lock());
    const TTrnyStatus s = t.GameStatus();
    if (s != tsPlaying) return;
    t.SetGameStatus(tsBreak);
    t.SetEndBreakEarly(false);
  }
  AnnounceKey(t, ActiveCount(t) > 1 ? lkDealerBreakBeginAll : lkDealerBreakBegin,
              IntToStr(t.BreakTime()), false);
  while (t.GameStatus() == tsBreak && !AllTablesOnBreak(t)) {
    ProcessCommands(t);
    SleepMs(kBreakPollMs);
  }
  if (endsRebuys && EndRebuyPeriod(t)) {
    AnnounceKey(t, lkDealerRebuyEnded, "", false);
    TimerCallback(t, "RebuyEnds", t.RebuyCount());
    if (OpenAddOnPeriod(t)) {
      OfferAddOns(t);
      AnnounceKey(t, lkDealerAddOnBegin, "", false);
    }
  }
  for (int m = t.BreakTime(); m >= 1; --m) {
    if (t.GameStatus() != tsBreak || t.EndBreakEarly()) break;
    AnnounceKey(t, lkDealerBreakMinutes, IntToStr(m), false);
    BreakWait(t, tsBreak, 60000);
  }
  if (t.AddOnPeriod()) {
    t.SetAddOnPeriod(false);
    TimerCallback(t, "AddOnEnds", t.AddOnCount());
  }
  if (t.GameStatus() != tsBreak) return;
  AnnounceKey(t, lkDealerTourneyResume, "", false);
  SwapStatus(t, tsBreak, tsPlaying);
}

void EndRebuys(TTournament& t) {
  AnnounceKey(t, lkDealerRebuyEnding, "", false);
  const bool several = ActiveCount(t) > 1;
  if (several) AnnounceKey(t, lkDealerRebuySync, "", false);
  if (!SwapStatus(t, tsPlaying, tsSync)) return;
  while (t.GameStatus() == tsSync && !AllTablesOnSync(t)) {
    ProcessCommands(t);
    SleepMs(kBreakPollMs);
  }
  if (several) SleepMs(1000);
  const bool ended = EndRebuyPeriod(t);
  if (ended) {
    TimerCallback(t, "RebuyEnds", t.RebuyCount());
    AnnounceKey(t, lkDealerRebuyEnded, "", false);
  }
  TTrnyStatus mine = tsSync;
  if (ended && t.AddOnChips() > 0 && SwapStatus(t, tsSync, tsBreak)) {
    mine = tsBreak;
    if (OpenAddOnPeriod(t)) {
      t.SetEndBreakEarly(false);
      OfferAddOns(t);
      AnnounceKey(t, lkDealerAddOnBeginMin, "", false);
      BreakWait(t, tsBreak, 60000);
      t.SetAddOnPeriod(false);
      TimerCallback(t, "AddOnEnds", t.AddOnCount());
    }
  }
  SwapStatus(t, mine, tsPlaying);
}

// ---- no-shows -----------------------------------------------------------------------

namespace {

// How many of the table's no-shows, in list order, may be removed. Each takes the place
// just above the players left, and a paid place taken so would leave its prize in the house:
// the removal stops short of the places the prize table it leaves pays. Caller holds the lock.
size_t RemovableNoShows(const TTournament& t, const std::vector<TTourneyPlayer*>& list) {
  const int remaining = static_cast<int>(t.PlayerList.size());
  for (size_t m = list.size(); m > 0; --m) {
    int tickets = 0;
    for (size_t i = 0; i < m; ++i)
      if (t.TicketPlayers.IndexOf(list[i]->Player) >= 0) ++tickets;
    const TPrizeTable prizes = CalcPrizeTable(t.PrizeInputs(static_cast<int>(m), tickets));
    const int paid = std::max(prizes.PrizePlaces, static_cast<int>(prizes.TicketPrizes.size()));
    if (remaining - static_cast<int>(m) >= paid) return m;
  }
  return 0;
}

}  // namespace

int CountNoShows(TTournament& t) {
  ReadGuard g(t.Lock());
  int n = 0;
  for (const auto& p : t.PlayerList)
    if (p->NoShow) ++n;
  return n;
}

std::vector<TTourneyPlayer*> ProcessNoShows(TTournament& t, ITourneyTable& table) {
  std::vector<TTourneyPlayer*> removed;
  const std::string id = t.GameID();
  TTourneyOutbox out;
  {
    TMoneyStep step;  // the store's step before the tournament's lock
    WriteGuard g(t.Lock());
    if (t.MoneyPaid()) {
      t.SetEjectNoShows(false);
      return removed;
    }
    removed = table.GetNoShowList();
    removed.resize(RemovableNoShows(t, removed));
    const int remaining = static_cast<int>(t.PlayerList.size());
    const TTourneyBooks books{t.PrimaryCurrency()};
    for (size_t i = 0; i < removed.size(); ++i) {
      TTourneyPlayer* p = removed[i];
      p->Removed = true;
      p->KO = "[removed]";
      p->Place = remaining - static_cast<int>(i);
      t.SetNoShowChips(t.NoShowChips() + static_cast<int32_t>(p->Chips));
      t.SetNoShowCount(t.NoShowCount() + 1);
      const bool ticket = t.TicketPlayers.IndexOf(p->Player) >= 0;
      if (ticket) t.SetNoShowTickets(t.NoShowTickets() + 1);
      if (PlayerPaid(t, p->Player)) {
        if (ZRHold<TAccountData> a = GetAccount(p->Player)) {
          const Currency buyIn = t.BuyIn(), fee = t.EntryFee();
          const std::string name = a->Player();
          books.Credit(*a, buyIn + fee, id + " removed");
          books.Fees(*a, -fee);
          books.HouseTourney(-buyIn, name + " removed from " + id);
          books.HouseFee(-fee, name + " removed from " + id);
          a->SaveAccount();
        } else {
          books.NoAccount(p->Player, id, t.BuyIn(), t.EntryFee(), "removed from");
        }
        p->PaidChips -= t.BuyIn() + t.EntryFee();
      }
      table.ClearSeat(p);
      auto it = std::find_if(t.PlayerList.begin(), t.PlayerList.end(),
                             [p](const auto& q) { return q.get() == p; });
      if (it != t.PlayerList.end()) {
        t.FinishedList.push_back(std::move(*it));
        t.PlayerList.erase(it);
      }
      const std::string name = p->Player;
      out.Add([name, id] { RemovePlayerSitting(name, id, "T"); });
    }
    auto& act = t.Director->ActiveTables;
    if (table.Players(false) > 0)
      SortActiveTables(t);
    else
      act.erase(std::remove(act.begin(), act.end(), &table), act.end());
    if (!removed.empty()) {
      t.CalcPrizes(false);
      TourneyRun().SaveCrashRunList(t);
    }
  }
  if (!removed.empty()) {
    RebuildTableInfo(t);
    RebuildLobby(t);
    RebuildPlayerInfo(t);
    TourneyRun().SendTournamentInfo(t);
  }
  out.Flush();
  if (t.EjectNoShows() && CountNoShows(t) == 0) {
    t.SetEjectNoShows(false);
    TimerCallback(t, "NoShowsRemoved", t.NoShowCount());
  }
  return removed;
}

}  // namespace zr

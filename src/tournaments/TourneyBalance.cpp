// Table balancing, shootout rounds and the chip ranking. All three run on the calling
// table's thread between its hands, under the tournament's write lock; a moved player is
// only queued at his new table, which seats him on its own thread.
#include <algorithm>

#include "foundation/Text.h"
#include "platform/Clock.h"
#include "tournaments/TourneyDirector.h"

namespace zr {

namespace {

// A move: out of the old seat, queued at the target.
void MovePlayer(TTourneyPlayer* p, ITourneyTable& from, ITourneyTable& to) {
  from.ClearSeat(p);
  p->TableLast = p->TableNum;
  p->TableNum = to.TableNum();
  p->SeatNum = 0;
  to.AddNewPlayer(p);
}

void ChopAvailable(TTournament& t, ITourneyTable* table) {
  if (t.ICMChopOK() || t.PrizePool <= 0 ||
      t.PlayerChopMax() < static_cast<int>(t.PlayerList.size()))
    return;
  t.SetICMChopOK(true);
  if (table) table->ICMChopUpdate();
}

}  // namespace

void SortActiveTables(TTournament& t) {
  auto& act = t.Director->ActiveTables;
  std::stable_sort(act.begin(), act.end(), [](ITourneyTable* a, ITourneyTable* b) {
    const int pa = a->Players(false), pb = b->Players(false);
    if (pa != pb) return pa > pb;
    return a->TableNum() < b->TableNum();
  });
}

void SortPlayerList(TTournament& t) {
  std::stable_sort(t.PlayerList.begin(), t.PlayerList.end(), [](const auto& a, const auto& b) {
    if (a->LastChips != b->LastChips) return a->LastChips > b->LastChips;
    return CompareText(a->Player, b->Player) < 0;
  });
}

std::vector<TTourneyPlayer*> BalanceTables(TTournament& t, ITourneyTable& table) {
  std::vector<TTourneyPlayer*> list;
  bool moved = false;
  TTourneyOutbox out;  // sent after the lock
  {
    WriteGuard g(t.Lock());
    list = table.GetPlayerList();
    auto& act = t.Director->ActiveTables;
    if (act.size() < 2) return list;
    const int remaining = static_cast<int>(t.PlayerList.size());
    const int seats = std::max(1, t.SeatsPerTable());
    const int needed = (remaining + seats - 1) / seats;
    if (needed < static_cast<int>(act.size())) {
      // One table too many: only the emptiest table breaks.
      if (act.back() != &table) return list;
      act.pop_back();
      for (TTourneyPlayer* p : list) {
        MovePlayer(p, table, *act.back());
        moved = true;
        SortActiveTables(t);
      }
      if (act.size() == 1) {
        if (t.LateRegPeriod())
          t.SetFinalAfterLate(true);
        else if (t.GraphicFinalID() != t.GraphicID())
          out.Add([tbl = act.front(), id = t.GraphicFinalID()] { tbl->SetGraphicID(id); });
      }
    } else {
      const int average = remaining / static_cast<int>(act.size());
      ITourneyTable* last = act.back();
      for (TTourneyPlayer* p : list) {
        const int here = table.Players(false);
        if (!(here > average && here > last->Players(false) + 1)) break;
        MovePlayer(p, table, *last);
        moved = true;
        SortActiveTables(t);
        last = act.back();
      }
    }
  }
  out.Flush();
  if (moved) table.SendTableState();
  return list;
}

void NextRound(TTournament& t, ITourneyTable& table, int winnerSeat) {
  (void)winnerSeat;
  bool ran = false, drawn = false;
  std::vector<ITourneyTable*> redrawn;
  {
    WriteGuard g(t.Lock());
    TTourneyDirectorState& d = *t.Director;
    auto& act = d.ActiveTables;
    for (ITourneyTable* x : act)
      if (x->RoundWinner() == 0) return;
    ran = true;
    act.erase(std::remove(act.begin(), act.end(), &table), act.end());
    table.SetRoundWinner(0);
    for (auto& p : t.PlayerList)
      if (p->TableNum == table.TableNum()) {
        table.ClearSeat(p.get());
        p->TableLast = p->TableNum;
      }
    if (act.empty()) {
      drawn = true;
      const TTrnyStatus before = t.GameStatus();
      t.SetGameStatus(tsPaused);
      const int n = static_cast<int>(t.PlayerList.size());
      const int seats = std::max(1, t.SeatsPerTable());
      const int tables = std::min((n + seats - 1) / seats, kTrnyMaxTables);
      t.GameListIndex = 0;
      // Every survivor has left his seat: the tables of the round are empty and idle.
      for (int k = 1; k <= tables; ++k)
        if (!d.Table[static_cast<size_t>(k)]) {
          d.Table[static_cast<size_t>(k)] = TourneyRun().Table(t, k);
          d.Table[static_cast<size_t>(k)]->SetGraphicID(t.GraphicID());
          t.Tables = std::max(t.Tables, k);
          redrawn.push_back(d.Table[static_cast<size_t>(k)].get());
        }
      SeatPlayersAtRandom(t, tables, t.StartingChips(), false);
      for (int k = 1; k <= tables; ++k) act.push_back(d.Table[static_cast<size_t>(k)].get());
      SortActiveTables(t);
      if (act.size() == 1) {
        if (t.GraphicFinalID() != t.GraphicID()) act.front()->SetGraphicID(t.GraphicFinalID());
        ChopAvailable(t, act.front());
      }
      t.SetLevelStart(GetTickCount());
      t.SetLevel(1);
      // Back to the status of before, unless someone changed it meanwhile.
      if (t.GameStatus() == tsPaused) t.SetGameStatus(before);
    }
  }
  for (ITourneyTable* x : redrawn) x->StartThread();
  if (drawn) AnnounceKey(t, lkDealerNewShootout, "", false);
  if (!ran) return;
  std::vector<ITourneyTable*> act;
  if (drawn) {
    ReadGuard g(t.Lock());
    act = t.Director->ActiveTables;
  }
  // The tables of a new round send their viewers' waiting texts with their state too.
  table.SendTableState(std::find(act.begin(), act.end(), &table) != act.end());
  if (drawn) {
    for (ITourneyTable* x : act)
      if (x != &table) x->SendTableState(true);
    std::vector<std::pair<std::string, std::string>> seated;
    {
      ReadGuard g(t.Lock());
      for (const auto& p : t.PlayerList)
        seated.emplace_back(p->Player, t.GameID() + " - Table " + IntToStr(p->TableNum));
    }
    for (const auto& [player, id] : seated) TourneyRun().OpenTableFor(t, player, id);
    RebuildPlayerInfo(t);
  }
}

void UpdateChips(TTournament& t, const std::vector<TTourneyPlayer*>& players) {
  {
    WriteGuard g(t.Lock());
    for (TTourneyPlayer* p : players) {
      p->LastChips = p->Chips;
      p->Added = 0;
    }
    SortPlayerList(t);
  }
  RebuildPlayerInfo(t);
}

int GetPlayerRank(TTournament& t, std::string_view player) {
  ReadGuard g(t.Lock());
  const int i = t.PlayerRank.IndexOfName(player);
  if (i >= 0) return StrToIntDef(t.PlayerRank.ValueFromIndex(i), 0);
  // Without the prepared ranking, the position in the chip order.
  for (size_t k = 0; k < t.PlayerList.size(); ++k)
    if (SameText(t.PlayerList[k]->Player, player)) return static_cast<int>(k) + 1;
  return 0;
}

}  // namespace zr

// Tournament hand simulator: simulated players at one tournament table of a stub
// tournament, played through the table's real command queue in virtual time. After every hand it
// checks that the chips of the field are unchanged and that no card was dealt twice; it stops when
// one player is left or after H hands. Exit status 0 only when every check held.
//
// trnyhands --data DIR --game NAME --players N [--seed X] [--hands H] [--scenario single]
//
// The last line has the form of the tournament simulator's (trnysim), which runs whole
// tournaments through the director.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../ToolArgs.h"
#include "cards/testing/PRNGTesting.h"
#include "foundation/EventLog.h"
#include "foundation/GameTypes.h"
#include "foundation/Globals.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "platform/Clock.h"
#include "ring/PlayerServices.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/Tournaments.h"
#include "tournaments/TourneyTable.h"

using namespace zr;
using zr::tools::ParseInt;

namespace {

struct Options {
  std::string data, game, scenario = "single";
  long players = 0, hands = 0, seed = 1;
};

int Usage(const std::string& why) {
  std::fprintf(stderr,
               "trnyhands: %s\nusage: trnyhands --data DIR --game NAME --players N [--seed X] "
               "[--hands H] [--scenario single]\n",
               why.c_str());
  return 2;
}

// The director's part for one table: busted players leave the field for the finished list.
struct StubDirector : TTourneyTableNotices {
  TTournament* t = nullptr;
  std::string winner;
  void PlayerBusted(TTourneyTable&, TTourneyPlayer& p) override {
    WriteGuard g(t->Lock());
    for (auto it = t->PlayerList.begin(); it != t->PlayerList.end(); ++it)
      if (it->get() == &p) {
        p.Place = static_cast<int>(t->PlayerList.size());
        t->FinishedList.push_back(std::move(*it));
        t->PlayerList.erase(it);
        break;
      }
  }
  void LastPlayer(TTourneyTable&, TTourneyPlayer& p,
                  const std::function<void()>& bounties) override {
    bounties();
    winner = p.Player;
    p.Place = 1;
  }
};

// Simulated players: each prompt is answered with a real command through the table's queue;
// every card the table shows is checked against the others of the hand.
class Players : public TNullPlayerServices {
 public:
  TTourneyTable* table = nullptr;
  uint32_t rng = 1;
  bool duplicate = false;
  std::string duplicateText;

  void SendButtons(const std::string& player, const std::string&, const std::string&,
                   const TButtonsPacket& b) override {
    if (b.Button2 == "Ready") {
      Click(player, "Ready", "");
      return;
    }
    if (b.Button1 == "Muck") return Click(player, Next() % 2 ? "Muck" : "Show", "");
    if (b.Button1 == "Leave") return Click(player, "Leave", "");
    if (b.Button1 == "Bring") return Click(player, "Bring", "");
    const uint32_t r = Next() % 20;
    if (r < 2 && b.Button2 == "Call") return Click(player, "Fold", "ud");
    if (r >= 16 && !b.Button3.empty())
      return Click(player, b.Button3, r == 19 ? "100000000" : FormatAmount(b.MinRaise));
    Click(player, b.Button2, "");
  }
  void SendTableHeader(const std::string&, const std::string&) override { seen_.clear(); }
  void SendECards(const std::string& player, const std::string&, const std::string&,
                  const std::string&, const THoleCards& cards, bool) override {
    for (size_t k = 0; k < 6; ++k)
      if (cards[k] != cdNone && cards[k] != table->CommonCard()) See(cards[k], player);
  }
  void SendStreet(const std::string&, const std::string&, int street,
                  const TStreetCards& cards) override {
    if (street > 6) return;
    for (size_t s = 0; s < cards.size(); ++s) {
      if (cards[s] == cdNone || cards[s] == cdFaceDown) continue;
      const TTourneyPlayer* p = table->SeatPlayer(static_cast<int>(s) + 1);
      See(cards[s], p ? p->Player : "seat" + std::to_string(s + 1));
    }
  }
  void SendPreFlop(const std::string&, const std::string&, CardNumber c) override {
    See(c, "board");
  }
  void SendFlop(const std::string&, const std::string&, int, bool courchevel, CardNumber a,
                CardNumber b, CardNumber c) override {
    if (!courchevel) See(a, "board");
    See(b, "board");
    See(c, "board");
  }
  void SendTurn(const std::string&, const std::string&, int, CardNumber c) override {
    See(c, "board");
  }
  void SendRiver(const std::string&, const std::string&, int, CardNumber c) override {
    See(c, "board");
  }

 private:
  uint32_t Next() {
    rng = rng * 1103515245u + 12345u;
    return rng >> 16;
  }
  void Click(const std::string& player, const std::string& button, const std::string& amount) {
    EngineCommand c;
    c.Command = "ButtonClick";
    c.Player = player;
    c.Button = button;
    c.Amount = amount;
    table->QueueAdd(c);
  }
  // Hole cards are re-sent at 7th street to the same owner; the same card under two owners
  // is a card dealt twice.
  void See(CardNumber c, const std::string& owner) {
    if (c == cdNone) return;
    auto [it, fresh] = seen_.emplace(c, owner);
    if (!fresh && it->second != owner) {
      duplicate = true;
      duplicateText = "card " + std::to_string(c) + " to " + it->second + " and " + owner;
    }
  }
  std::map<CardNumber, std::string> seen_;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--data") {
      if (!(v = value())) return Usage("missing value for --data");
      o.data = v;
    } else if (a == "--game") {
      if (!(v = value())) return Usage("missing value for --game");
      o.game = v;
    } else if (a == "--players") {
      if (!(v = value()) || !ParseInt(v, 2, 10, o.players)) return Usage("--players takes 2 to 10");
    } else if (a == "--hands") {
      if (!(v = value()) || !ParseInt(v, 1, 1000000, o.hands)) return Usage("bad --hands");
    } else if (a == "--seed") {
      if (!(v = value()) || !ParseInt(v, 0, 2147483647, o.seed)) return Usage("bad --seed");
    } else if (a == "--scenario") {
      if (!(v = value())) return Usage("missing value for --scenario");
      o.scenario = v;
    } else {
      return Usage("unknown argument " + a);
    }
  }
  if (o.data.empty()) return Usage("--data is required");
  if (o.game.empty()) return Usage("--game is required");
  if (o.players == 0) return Usage("--players is required");
  const int gameIndex = GameTypeIndex(o.game);
  if (gameIndex < 0 || gameIndex >= kMixableGameCount) return Usage("unknown game " + o.game);
  if (o.scenario != "single")
    return Usage("only the single scenario plays here; trnysim runs the others");
  // More would run out of cards before the river (the tournament validation's limits).
  if (const int limit = TourneySeatLimit(std::string(GameTypeName(gameIndex))); o.players > limit)
    return Usage("--players exceeds the " + std::to_string(limit) + " seats a table of " + o.game +
                 " may have");

  std::error_code ec;
  std::filesystem::create_directories(o.data, ec);
  if (ec) return Usage("cannot create " + o.data);
  Globals().SetDataFolder(std::filesystem::absolute(o.data).string() + "/");
  if (!std::getenv("TRNYHANDS_HISTORY")) SysVar(vtHistorySave).BindValue("No");

  VirtualClock clock;
  ScopedClock scopedClock(clock);
  const uint32_t seed = static_cast<uint32_t>(o.seed);
  const uint8_t key[4] = {static_cast<uint8_t>(seed), static_cast<uint8_t>(seed >> 8),
                          static_cast<uint8_t>(seed >> 16), static_cast<uint8_t>(seed >> 24)};
  TestSeedRandomKey(key);

  const std::string game(GameTypeName(gameIndex));
  std::shared_ptr<TTournament> t = TTournament::Create("Sim", "");
  t->SetGameType(game);
  t->SetMixedList("");
  t->SetSeatsPerTable(10);
  t->SetStartingChips(1500);
  t->SetTurnClock(20);
  t->SetTurnWarning(10);
  t->SetBringInPercent(25);
  t->SetGameStatus(tsPlaying);
  t->SetLevel(1);
  {
    WriteGuard g(t->Lock());
    t->SmallBlinds = {10, 15, 25, 50, 75, 100, 150, 200, 300, 400, 600, 800, 1000, 1500, 2000};
    t->BigBlinds = {20, 30, 50, 100, 150, 200, 300, 400, 600, 800, 1200, 1600, 2000, 3000, 4000};
    t->Antes = {0, 0, 5, 10, 15, 25, 40, 50, 75, 100, 150, 200, 250, 400, 500};
  }
  TTourneyTablePtr table = TTourneyTable::Create(t, 1);
  StubDirector director;
  director.t = t.get();
  table->SetNotices(&director);
  Players players;
  players.table = table.get();
  players.rng = seed * 2654435761u + 1;
  ScopedPlayerServices scopedServices(players);
  for (int s = 1; s <= o.players; ++s) {
    auto p = std::make_unique<TTourneyPlayer>();
    p->Player = "Bot" + std::to_string(s);
    p->Chips = 1500;
    p->LastChips = 1500;
    p->TableNum = 1;
    table->AssignSeat(s, p.get());
    WriteGuard g(t->Lock());
    t->PlayerList.push_back(std::move(p));
  }
  const int64_t field = static_cast<int64_t>(o.players) * 1500;

  const auto started = std::chrono::steady_clock::now();
  long hands = 0;
  bool chipsOk = true;
  while ((o.hands == 0 || hands < o.hands) && t->GameStatus() != tsResetting) {
    const int before = table->HandsDealt();
    table->PlayHand();
    if (table->HandsDealt() == before) break;  // nothing could be dealt
    ++hands;
    if (hands % 20 == 0) t->SetLevel(std::min(15, t->Level() + 1));
    int64_t sum = 0;
    {
      ReadGuard g(t->Lock());
      for (const auto& p : t->PlayerList) sum += p->Chips;
      for (const auto& p : t->FinishedList) sum += p->Chips;
    }
    if (sum != field) {
      std::fprintf(stderr, "hand %s: the field holds %lld chips, not %lld\n",
                   table->GetHandNumber().c_str(), static_cast<long long>(sum),
                   static_cast<long long>(field));
      chipsOk = false;
      break;
    }
    if (players.duplicate) {
      std::fprintf(stderr, "hand %s: %s\n", table->GetHandNumber().c_str(),
                   players.duplicateText.c_str());
      chipsOk = false;
      break;
    }
  }
  const bool finished = t->GameStatus() == tsResetting;
  if (o.hands == 0 && !finished) {
    std::fprintf(stderr, "the tournament did not finish (%d players left)\n",
                 t->PlayersRemaining());
    chipsOk = false;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "runs=1 entrants=%ld hands=%ld money_conserved=n/a chips_conserved=%s "
      "prizes_paid=n/a balance_ok=n/a recovery_ok=n/a hands_per_s=%.0f\n",
      o.players, hands, chipsOk ? "yes" : "no", seconds > 0 ? hands / seconds : 0.0);
  LogData().Stop();
  return chipsOk ? 0 : 1;
}

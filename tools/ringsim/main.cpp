// Ring simulator: bot players on ring tables of one game, played in virtual time, with a
// money check at the end. Exit status 0 only when every chip is accounted for.
//
// ringsim --data DIR --game NAME --tables N --seats S --hands H [--seed X] [--rake]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pthread.h>
#include <string_view>
#include <string>
#include <thread>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/AccountsStore.h"
#include "cards/testing/PRNGTesting.h"
#include "foundation/GameTypes.h"
#include "foundation/Globals.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "platform/Clock.h"
#include "ring/RingGames.h"
#include "ring/testing/RingBots.h"

using namespace zr;

namespace {

struct Options {
  std::string data, game;
  int tables = 1, seats = 6, hands = 100;
  long seed = -1;
  bool rake = false;
};

int Usage(const char* why) {
  std::fprintf(stderr,
               "ringsim: %s\nusage: ringsim --data DIR --game NAME --tables N --seats S "
               "--hands H [--seed X] [--rake]\n",
               why);
  return 2;
}

bool ParseInt(const char* text, long lo, long hi, long& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!end || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    long v = 0;
    if (a == "--rake") {
      o.rake = true;
    } else if (!hasValue) {
      return Usage(("missing value for " + a).c_str());
    } else if (a == "--data") {
      o.data = argv[++i];
    } else if (a == "--game") {
      o.game = argv[++i];
    } else if (a == "--tables" && ParseInt(argv[++i], 1, 100, v)) {
      o.tables = static_cast<int>(v);
    } else if (a == "--seats" && ParseInt(argv[++i], 2, 10, v)) {
      o.seats = static_cast<int>(v);
    } else if (a == "--hands" && ParseInt(argv[++i], 1, 100000000, v)) {
      o.hands = static_cast<int>(v);
    } else if (a == "--seed" && ParseInt(argv[++i], 0, 1L << 30, v)) {
      o.seed = v;
    } else {
      return Usage(("bad option " + a).c_str());
    }
  }
  if (o.data.empty() || o.game.empty()) return Usage("--data and --game are required");
  if (GameTypeIndex(o.game) < 0) return Usage(("unknown game " + o.game).c_str());

  // A fresh data folder with the real account store.
  std::error_code ec;
  std::filesystem::remove_all(o.data, ec);
  std::filesystem::create_directories(o.data + "/HandHistory", ec);
  if (ec) return Usage(("cannot create " + o.data).c_str());
  Globals().SetDataFolder(std::filesystem::absolute(o.data).string() + "/");
  BindAccountServices();
  if (!AccountsManager().LoadAccounts()) return Usage("Accounts.db refused");
  if (o.seed >= 0) {
    const uint8_t key[4] = {static_cast<uint8_t>(o.seed), static_cast<uint8_t>(o.seed >> 8),
                            static_cast<uint8_t>(o.seed >> 16), static_cast<uint8_t>(o.seed >> 24)};
    TestSeedRandomKey(key);
  }
  // Table threads play in virtual time, each on its own clock; the store writers keep real
  // time, so their idle waits neither spin nor hurry the tables.
  ThreadVirtualClock clock([] {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return std::string_view(name).starts_with("ZR_Ring (");
  });
  ScopedClock scopedClock(clock);

  std::atomic<int> hands{0};
  SysVar(vtCallbackEnable).SetsValue("Yes");
  SysVar(vtCallbackHand).SetsValue("Yes");
  RingHooks().QueueCallback = [&](const RingCallbackFields& f) {
    if (!f.empty() && f.front().second == "Hand") ++hands;
  };

  // Bots funded as an administrator funds an account: the house Master balance pays.
  const Currency fund = 10000 * kCurrencyUnit;
  Currency funded = 0;
  std::vector<TRingGamePtr> tables;
  for (int n = 1; n <= o.tables; ++n) {
    const std::string id = "Sim " + std::to_string(n);
    TRingGamePtr t = TRingGame::Create(id, "");
    t->SetGameType(o.game);
    t->SetPrimaryCurrency(true);
    t->SetSeats(o.seats);
    t->SetSmallBlind(1 * kCurrencyUnit);
    t->SetBigBlind(2 * kCurrencyUnit);
    t->SetSmallBet(2 * kCurrencyUnit);
    t->SetBigBet(4 * kCurrencyUnit);
    t->SetBringIn(1 * kCurrencyUnit);
    t->SetAnte(o.game.find("6+") != std::string::npos || o.game.find("Stud") != std::string::npos ||
                       o.game.find("Razz") != std::string::npos
                   ? kCurrencyUnit
                   : 0);
    t->SetCapLimit(60 * kCurrencyUnit);
    if (o.rake) {
      TRakeArray pct{}, cap{};
      pct.fill(5 * kCurrencyUnit);
      cap.fill(3 * kCurrencyUnit);
      t->SetRakePercent(pct);
      t->SetRakeCap(cap);
    }
    RingGameList().AddKeyObject(id, t);
    for (int s = 1; s <= o.seats; ++s) {
      const std::string name = "Bot" + std::to_string(n) + "x" + std::to_string(s);
      auto a = std::make_shared<TAccountData>(name);
      AccountList().AddKeyObject(name, a);
      a->IncBalance(fund, "Admin");
      HouseAccounts().IncMasterBalance(-fund, "Admin");
      funded += fund;
      // The buy-in moves the chips from the account to the house Ring balance.
      const Currency buyIn = t->BuyInDef();
      a->DecBalance(buyIn, id, negSkip);
      HouseAccounts().IncRingBalance(buyIn, name + " joins " + id);
      TRingGameSeat& seat = t->Seat[static_cast<size_t>(s)];
      seat.Player = name;
      seat.Status = ssPlaying;
      seat.Chips = buyIn;
      a->SaveAccount();
    }
    tables.push_back(t);
  }

  TRingBotServices bots(o.seed >= 0 ? static_cast<uint64_t>(o.seed) : 1);
  for (auto& t : tables) bots.AddTable(t);
  ScopedPlayerServices bound(bots);

  const auto start = std::chrono::steady_clock::now();
  for (auto& t : tables) t->StartGame("ringsim");
  while (hands.load() < o.hands) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (auto& t : tables) t->StopGameNow("ringsim");
  for (auto& t : tables) t->WaitForThread();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int played = hands.load();

  Currency players = 0, players2 = 0;
  SumAccountBalances(players, players2);
  const Currency ring = HouseAccounts().RingBalance();
  const Currency rake = HouseAccounts().RakeBalance();
  const bool conserved = ring == 0 && players + rake == funded && HouseAccounts().BooksTotal(true) == 0;

  AccountsManager().SaveAccounts(true);
  AccountsManager().Stop();
  FreeRingGames();
  RingHooks().QueueCallback = nullptr;

  std::printf("hands=%d conserved=%s ring=%s rake=%s hands_per_s=%.0f\n", played,
              conserved ? "yes" : "no", FormatAmount(ring).c_str(), FormatAmount(rake).c_str(),
              seconds > 0 ? played / seconds : 0.0);
  return conserved ? 0 : 1;
}

// Ring simulator: bot players on ring tables of one game, played through the tables' real
// command queues in virtual time, on a fresh data folder with the real stores. After every
// hand it checks the table's money, its cards and that its hand history adds up; at the end
// it closes the tables, stops the stores and checks the house books. Exit status 0 only when every
// chip is accounted for and no check failed.
//
// ringsim --data DIR --game NAME --tables N --seats S --hands H [--seed X] [--rake] [--chaos]
//         [--follow-log]
// --follow-log: a reader follows every event day file while the tables play, as a log
// shipper does (from its last offset, never seeking back); at the end it must have read
// exactly the files' bytes, with no zero byte.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../ToolArgs.h"
#include "accounts/AccountSettings.h"
#include "accounts/Accounts.h"
#include "accounts/AccountsStore.h"
#include "accounts/CallbackQueue.h"
#include "accounts/HouseAccounts.h"
#include "accounts/PData.h"
#include "cards/testing/PRNGTesting.h"
#include "foundation/EventLog.h"
#include "foundation/GameTypes.h"
#include "foundation/Globals.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "platform/Clock.h"
#include "ring/RingGameSettings.h"
#include "ring/RingGames.h"
#include "ring/testing/RingAudit.h"
#include "ring/testing/RingBots.h"
#include "ring/testing/RingHistoryAudit.h"

using namespace zr;
using zr::tools::ParseInt;

namespace {

struct Options {
  std::string data, game;
  int tables = 1, seats = 6, hands = 100;
  long seed = -1;
  bool rake = false, chaos = false, followLog = false;
};

int Usage(const std::string& why) {
  std::fprintf(stderr,
               "ringsim: %s\nusage: ringsim --data DIR --game NAME --tables N --seats S "
               "--hands H [--seed X] [--rake] [--chaos] [--follow-log]\n",
               why.c_str());
  return 2;
}

// Follows the event day files in a Logs folder while they grow.
class LogFollower {
 public:
  explicit LogFollower(std::string folder) : folder_(std::move(folder)) {
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        ReadNew();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~LogFollower() {
    Stop();
    for (auto& [name, f] : files_) ::close(f.fd);
  }
  void Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  // After Stop, once the log is closed: a failure text, or "" when every file was read as it
  // stands, with no zero byte.
  std::string Check() {
    ReadNew();
    std::string failure;
    size_t lines = 0, missed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("EventLog")) continue;
      std::string whole;
      {
        FILE* in = std::fopen(entry.path().c_str(), "rb");
        if (!in) return "cannot read " + name;
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) whole.append(buf, n);
        std::fclose(in);
      }
      const std::string& read = files_[name].text;
      lines += static_cast<size_t>(std::count(whole.begin(), whole.end(), '\n'));
      if (read == whole) continue;
      // The file's lines the follower never got.
      std::map<std::string_view, int> got;
      for (size_t a = 0, z; (z = read.find('\n', a)) != std::string::npos; a = z + 1)
        ++got[std::string_view(read).substr(a, z - a)];
      for (size_t a = 0, z; (z = whole.find('\n', a)) != std::string::npos; a = z + 1)
        if (--got[std::string_view(whole).substr(a, z - a)] < 0) ++missed;
      failure = name + " differs from what its follower read";
    }
    std::printf("follow: lines=%zu zero_bytes=%zu missed=%zu\n", lines, zeros_, missed);
    if (zeros_ > 0) failure = std::to_string(zeros_) + " zero bytes read while following";
    return failure;
  }

 private:
  struct Followed {
    int fd = -1;
    std::string text;
  };
  void ReadNew() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("EventLog")) continue;
      Followed& f = files_[name];
      if (f.fd < 0) f.fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
      if (f.fd < 0) continue;
      char buf[65536];
      for (ssize_t n; (n = ::read(f.fd, buf, sizeof buf)) > 0;) {
        zeros_ += static_cast<size_t>(std::count(buf, buf + n, '\0'));
        f.text.append(buf, static_cast<size_t>(n));
      }
    }
  }

  std::string folder_;
  std::map<std::string, Followed> files_;
  size_t zeros_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

constexpr Currency kFund = 20000 * kCurrencyUnit;  // each funding of a bot account
constexpr int kStallSeconds = 60;                  // real time without a hand: give up

// An administrator's balance edit: the Master balance pays (see TAcctSettings::SaveTo).
Currency AdminFund(TAccountData& account, Currency amount) {
  TAcctSettings rows;
  rows.LoadFrom(account, false);
  rows.Balance.Value = FormatAmount(account.Balance() + amount);
  rows.Balance.canEdit = true;
  const Currency before = account.Balance();
  rows.SaveTo(account, false, "ringsim", "funding");
  account.SaveAccount();
  return account.Balance() - before;
}

// One table's books. Its bots play nowhere else, so on the table thread, between hands,
// the bots' balances + the chips on the table + the rake the table took always equal what
// the administrator put into the bots' accounts.
struct TableBooks {
  TRingGamePtr Game;
  std::vector<std::shared_ptr<TAccountData>> Bots;
  Currency Funded = 0;
  Currency Rake = 0;
  TRingCardAudit Cards;
  std::string Shown;  // the last "Table" packet, as a viewer gets it (table thread)
  std::atomic<int> Hands{0};
  std::atomic<int64_t> LastHandMs{0};  // real time of the last completed hand
  int NextClose = 0;                   // chaos: close the table once it has played this many

  Currency Balances() const {
    Currency sum = 0;
    for (const auto& a : Bots) sum += Game->PrimaryCurrency() ? a->Balance() : a->Balance2();
    return sum;
  }
};

int64_t RealMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// User plus system time of every thread of the process: the tables and the store writers.
double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

class Sim;

// The bots, plus what a client sees of every hand: the cards and the rake.
class SimServices final : public TRingBotServices {
 public:
  SimServices(uint64_t seed, TBotStyle style, std::map<std::string, TableBooks*> books)
      : TRingBotServices(seed, style), books_(std::move(books)) {}

  void SendTableHeader(const std::string& table, const std::string&) override {
    if (TableBooks* b = Mine(table)) b->Cards.Clear();
  }
  // The server writes the packet's text for the viewers of every "Table" send.
  void SendTable(const std::string& table, const std::string& type, bool closed) override {
    if (TableBooks* b = Mine(table)) b->Shown = b->Game->GetTablePacket();
    TRingBotServices::SendTable(table, type, closed);
  }
  void SendECards(const std::string& player, const std::string& table, const std::string&,
                  const std::string&, const THoleCards& cards, bool) override {
    TableBooks* b = Mine(table);
    if (!b) return;
    const int seat = b->Game->FindSeat(player);
    // A stud player is sent his down cards only, as cards 1 to 3: his cards 1, 2 and 7.
    const bool studDown = b->Game->CurrentGameRules().Stud();
    for (int i = 0; i < 7; ++i)
      if (cards[static_cast<size_t>(i)] != cdNone)
        b->Cards.Hole(seat, studDown && i == 2 ? 6 : i, cards[static_cast<size_t>(i)]);
  }
  void SendStreet(const std::string& table, const std::string&, int street,
                  const TStreetCards& cards) override {
    TableBooks* b = Mine(table);
    if (!b) return;
    for (int s = 1; s <= kRingMaxSeats; ++s)
      if (cards[static_cast<size_t>(s - 1)] != cdNone)
        b->Cards.Hole(s, street - 1, cards[static_cast<size_t>(s - 1)]);
  }
  void SendPreFlop(const std::string& table, const std::string&, CardNumber card) override {
    if (TableBooks* b = Mine(table)) b->Cards.Board(1, 0, card);
  }
  void SendFlop(const std::string& table, const std::string&, int stage, bool courchevel,
                CardNumber c1, CardNumber c2, CardNumber c3) override {
    TableBooks* b = Mine(table);
    if (!b) return;
    const int board = stage == 2 ? 2 : 1;
    // A Courchevel flop repeats the card dealt before it, on board 2 too.
    if (board == 1)
      b->Cards.Board(1, 0, c1);
    else if (!courchevel)
      b->Cards.Board(2, 0, c1);
    b->Cards.Board(board, 1, c2);
    b->Cards.Board(board, 2, c3);
  }
  void SendTurn(const std::string& table, const std::string&, int stage, CardNumber card) override {
    if (TableBooks* b = Mine(table)) b->Cards.Board(stage == 2 ? 2 : 1, 3, card);
  }
  void SendRiver(const std::string& table, const std::string&, int stage,
                 CardNumber card) override {
    TableBooks* b = Mine(table);
    if (!b) return;
    if (b->Game->CurrentGameRules().Stud())
      b->Cards.Shared(card);
    else
      b->Cards.Board(stage == 2 ? 2 : 1, 4, card);
  }
  void SendReplay(const std::string& table, const std::string&, const TReplayRec& replay) override {
    if (TableBooks* b = Mine(table)) b->Rake += replay.Rake;
  }

 private:
  // Only the table's own thread reports its hands.
  TableBooks* Mine(const std::string& table) {
    auto it = books_.find(table);
    return it != books_.end() && it->second->Game->OnTableThread() ? it->second : nullptr;
  }
  std::map<std::string, TableBooks*> books_;
};

// The callback queue as one function, called on the raising thread.
class TCallbackEvents final : public ICallbackQueue {
 public:
  explicit TCallbackEvents(std::function<void(const CallbackFields&)> on) : on_(std::move(on)) {}
  void QueueAdd(const CallbackFields& event) override { on_(event); }

 private:
  std::function<void(const CallbackFields&)> on_;
};

struct Failures {
  std::mutex Lock;
  int Count = 0;
  void Add(const std::string& text) {
    std::lock_guard<std::mutex> g(Lock);
    if (++Count <= 20) std::fprintf(stderr, "ringsim: %s\n", text.c_str());
  }
};

// A table row as the console defines one, stored in RingGames.db.
std::string DefineTable(const Options& o, const std::string& id) {
  TRingSettings rows;
  rows.ResetDefaults();
  rows.GameID.Value = id;
  rows.Creator.Value = "ringsim";
  rows.GameType.Value = o.game;
  rows.Seats.Value = std::to_string(o.seats);
  rows.SmallestChip.Value = "1";
  rows.SmallBlind.Value = "1";
  rows.BigBlind.Value = "2";
  rows.SmallBet.Value = "2";
  rows.BigBet.Value = "4";
  rows.BringIn.Value = "1";
  const bool antes = o.game.find("6+") != std::string::npos ||
                     o.game.find("Stud") != std::string::npos ||
                     o.game.find("Razz") != std::string::npos || o.game.starts_with("Mixed");
  rows.Ante.Value = antes ? "1" : "0";
  rows.CapLimit.Value = "60";
  rows.BuyInMin.Value = "40";
  rows.BuyInMax.Value = "400";
  rows.BuyInDef.Value = "200";
  rows.RunItTwice.Value = "Yes";
  rows.AllowStraddle.Value = "Yes";
  rows.RatholeMinutes.Value = o.chaos ? "30" : "0";
  if (o.game.starts_with("Mixed")) {
    rows.MixedList.Value = "No Limit Hold'em, Pot Limit Omaha Hi-Lo, Limit Razz, Limit Stud Hi-Lo";
    rows.MixedHands.Value = "3";
  }
  if (o.rake) {
    rows.RakePercent.Value = "5";
    rows.RakeCap.Value = "3";
  }
  // Straddles and run-it-twice where the game has them.
  std::string error = rows.Validate(false);
  for (TPropRow* optional : {&rows.AllowStraddle, &rows.RunItTwice})
    if (!error.empty()) {
      optional->Value = "No";
      error = rows.Validate(false);
    }
  if (!error.empty()) return error;
  if (std::string failed = rows.SaveToDB(); !failed.empty())
    return "RingGames.db refused the table " + id + ": " + failed;
  return {};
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
    } else if (a == "--chaos") {
      o.chaos = true;
    } else if (a == "--follow-log") {
      o.followLog = true;
    } else if (!hasValue) {
      return Usage("missing value for " + a);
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
      return Usage("bad option " + a);
    }
  }
  if (o.data.empty() || o.game.empty()) return Usage("--data and --game are required");
  if (GameTypeIndex(o.game) < 0) return Usage("unknown game " + o.game);

  // A fresh data folder with the real stores.
  std::error_code ec;
  std::filesystem::remove_all(o.data, ec);
  std::filesystem::create_directories(o.data + "/HandHistory", ec);
  if (ec) return Usage("cannot create " + o.data);
  Globals().SetDataFolder(std::filesystem::absolute(o.data).string() + "/");
  BindRingGameServices();
  if (std::string e = LoadRingGames(); !e.empty()) return Usage(e);
  BindAccountServices();
  if (!AccountsManager().LoadAccounts()) return Usage("Accounts.db refused");
  if (!PlayerData().OpenDB()) return Usage("PlayerData.db refused");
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
  std::unique_ptr<LogFollower> follower;
  if (o.followLog) {
    std::filesystem::create_directories(o.data + "/Logs", ec);
    follower = std::make_unique<LogFollower>(o.data + "/Logs");
  }

  // Tables defined in RingGames.db and loaded from it, bots funded by the administrator.
  std::vector<std::unique_ptr<TableBooks>> books;
  std::map<std::string, TableBooks*> byName;
  for (int n = 1; n <= o.tables; ++n) {
    const std::string id = "Sim " + std::to_string(n);
    if (std::string e = DefineTable(o, id); !e.empty()) return Usage(e);
  }
  if (std::string e = LoadRingGames(); !e.empty()) return Usage(e);
  for (int n = 1; n <= o.tables; ++n) {
    const std::string id = "Sim " + std::to_string(n);
    auto b = std::make_unique<TableBooks>();
    b->Game = GetRingGame(id).ptr();
    if (!b->Game) return Usage("RingGames.db lost the table " + id);
    for (int s = 1; s <= o.seats; ++s) {
      const std::string name = "Bot" + std::to_string(n) + "x" + std::to_string(s);
      auto a = std::make_shared<TAccountData>(name);
      AccountList().AddKeyObject(name, a);
      b->Funded += AdminFund(*a, kFund);
      b->Bots.push_back(a);
    }
    byName[id] = b.get();
    books.push_back(std::move(b));
  }

  TBotStyle style;
  style.AutoRebuy = 0;
  if (o.chaos) {
    style.AutoRebuy = 10;
    style.SitOut = 1;
    style.Leave = 1;
    style.AddChips = 2;
    style.Reconnect = 1;
    style.RunTwiceBox = 2;
    style.WaitingList = 30;
    style.Silent = 1;
    style.LeaveAtDeal = 3;
  }
  SimServices bots(o.seed >= 0 ? static_cast<uint64_t>(o.seed) : 1, style, byName);
  for (auto& b : books) {
    std::vector<std::string> roster;
    for (auto& a : b->Bots) roster.push_back(a->Player());
    bots.AddTable(b->Game, roster);
  }
  // Invitations are answered on the table thread: a bot short of money is funded again.
  bots.BeforeBuyIn = [&](const std::string& player, const std::string& table, Currency maximum) {
    TableBooks* b = byName.at(table);
    for (auto& a : b->Bots)
      if (a->Player() == player && a->Balance() < maximum) b->Funded += AdminFund(*a, kFund);
  };
  ScopedPlayerServices bound(bots);

  Failures failures;
  std::atomic<int> hands{0};
  // The figures cover the hands between the first moment every table has finished a hand
  // and the last counted hand: opening a table (its seats bought in) and closing it are not
  // work of a hand, and a hundred tables would otherwise bill a hundred of each against a
  // tenth of the hands one table plays alone.
  struct Window {
    std::mutex Lock;
    int Warm = 0;        // tables that have finished a hand
    int FromHands = -1;  // hands finished when the window opened; -1: not open
    double FromCpu = 0, ToCpu = 0;
    std::chrono::steady_clock::time_point From, To;
  } window;
  std::mutex doneLock;
  std::condition_variable done;  // the last hand played
  SysVar(vtCallbackEnable).SetsValue("Yes");
  SysVar(vtCallbackHand).SetsValue("Yes");
  // The "Hand" event comes from the table thread after the hand's books are closed.
  TCallbackEvents handEvents([&](const RingCallbackFields& f) {
    if (f.empty() || f.front().second != "Hand") return;
    std::string table, hand;
    for (const auto& [k, v] : f) {
      if (k == "Name") table = v;
      if (k == "Hand") hand = v;
    }
    auto it = byName.find(table);
    if (it == byName.end()) return;
    TableBooks& b = *it->second;
    const TRingGame& t = *b.Game;
    const Currency onTable = t.ChipsOnTable();
    const Currency have = b.Balances() + onTable + b.Rake;
    if (have != b.Funded)
      failures.Add(table + " hand " + hand + ": chips " + FormatAmount(have - b.Funded) +
                   " (balances + table + rake " + FormatAmount(have) + ", funded " +
                   FormatAmount(b.Funded) + ")");
    if (std::string bad = b.Cards.Check(); !bad.empty())
      failures.Add(table + " hand " + hand + ": " + bad);
    // The table's own lines: with many tables the shared cache of recent hands can have
    // dropped this one before its table thread gets here.
    if (std::string bad = CheckHandHistory(t.HandLines()); !bad.empty())
      failures.Add(table + " hand " + hand + ": history: " + bad);
    b.LastHandMs = RealMs();
    const bool firstHand = ++b.Hands == 1;
    const int played = ++hands;
    if (firstHand || played == o.hands) {
      std::lock_guard g(window.Lock);
      if (firstHand && ++window.Warm == o.tables && played < o.hands) {
        window.FromHands = played;
        window.FromCpu = ProcessCpuSeconds();
        window.From = std::chrono::steady_clock::now();
      }
      if (played == o.hands) {
        window.ToCpu = ProcessCpuSeconds();
        window.To = std::chrono::steady_clock::now();
      }
    }
    if (played == o.hands) {
      for (auto& other : books) other->Game->StopGameNow("ringsim");
      std::lock_guard g(doneLock);
      done.notify_all();
    }
  });
  BindCallbackQueue(&handEvents);

  // After a close the table holds nothing: the bots' balances and the rake are everything.
  auto checkClosed = [&](TableBooks& b) {
    const Currency have = b.Balances() + b.Rake;
    if (have != b.Funded)
      failures.Add(b.Game->GameID() + " closed: chips " + FormatAmount(have - b.Funded));
  };

  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ProcessCpuSeconds();
  for (auto& b : books) {
    b->LastHandMs = RealMs();
    if (!b->Game->StartGame("ringsim")) return Usage("cannot open " + b->Game->GameID());
    bots.RequestSeats(b->Game->GameID());
  }
  std::mt19937_64 chaosRng(o.seed >= 0 ? static_cast<uint64_t>(o.seed) : 1);
  bool stalled = false;
  // The watch wakes only now and then: its own CPU time counts in the figures, and a scan
  // of every table each few milliseconds would bill a hundred tables for the simulator.
  const auto watchEvery = std::chrono::milliseconds(o.chaos ? 20 : 100);
  while (hands.load() < o.hands && !stalled) {
    {
      std::unique_lock g(doneLock);
      done.wait_for(g, watchEvery, [&] { return hands.load() >= o.hands; });
    }
    for (auto& b : books) {
      if (hands.load() >= o.hands) break;
      if (RealMs() - b->LastHandMs.load() > kStallSeconds * 1000) {
        failures.Add(b->Game->GameID() + ": no hand completed for " +
                     std::to_string(kStallSeconds) + " s (" + std::to_string(b->Hands.load()) +
                     " hands so far); stopping");
        stalled = true;
        break;
      }
      // The last hand's callback closes every table: a table seen closed only counts as
      // closing by itself while the hands are not all played (read after the status).
      if (b->Game->GameStatus() == rsClosed && hands.load() < o.hands) {
        failures.Add(b->Game->GameID() + " closed by itself (see the error log in " + o.data + ")");
        stalled = true;
        break;
      }
      // Now and then a table closes at once, mostly in the middle of a hand, and opens again.
      if (o.chaos && b->Hands.load() >= b->NextClose) {
        b->NextClose = b->Hands.load() + 50 + static_cast<int>(chaosRng() % 250);
        if (b->Hands.load() == 0) continue;
        b->Game->StopGameNow("ringsim chaos");
        b->Game->WaitForThread();
        checkClosed(*b);
        b->LastHandMs = RealMs();
        if (hands.load() < o.hands) {
          b->Game->StartGame("ringsim chaos");
          bots.RequestSeats(b->Game->GameID());
        }
      }
    }
  }
  for (auto& b : books) b->Game->StopGameNow("ringsim");
  for (auto& b : books) b->Game->WaitForThread();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpuSeconds = ProcessCpuSeconds() - cpuStart;
  const int played = hands.load();
  int counted = played;
  {
    // Without a window (a table that never finished a hand, fewer hands than tables) the
    // whole run counts.
    std::lock_guard g(window.Lock);
    if (window.FromHands >= 0 && played >= o.hands) {
      counted = o.hands - window.FromHands;
      seconds = std::chrono::duration<double>(window.To - window.From).count();
      cpuSeconds = window.ToCpu - window.FromCpu;
    }
  }
  for (auto& b : books) checkClosed(*b);

  // Everything written: the tables are closed, the account and player-data writers drained.
  Currency rakeSum = 0, funded = 0;
  for (auto& b : books) {
    rakeSum += b->Rake;
    funded += b->Funded;
  }
  Currency players = 0, players2 = 0;
  SumAccountBalances(players, players2);
  const Currency ring = HouseAccounts().RingBalance();
  const Currency rake = HouseAccounts().RakeBalance();
  const bool conserved = failures.Count == 0 && ring == 0 && rake == rakeSum &&
                         players + rake == funded && HouseAccounts().BooksTotal(true) == 0;
  AccountsManager().SaveAccounts(true);
  AccountsManager().Stop();
  PlayerData().Shutdown();
  BindCallbackQueue(nullptr);
  FreeRingGames();
  for (auto& b : books) b->Game.reset();
  LogData().Stop();
  std::string followed;
  if (follower) {
    follower->Stop();
    followed = follower->Check();
    if (!followed.empty()) std::fprintf(stderr, "ringsim: %s\n", followed.c_str());
  }

  if (failures.Count > 0) std::fprintf(stderr, "ringsim: %d checks failed\n", failures.Count);
  std::printf("hands=%d conserved=%s ring=%s rake=%s hands_per_s=%.0f hands_per_cpu_s=%.0f\n",
              played, conserved ? "yes" : "no", FormatAmount(ring).c_str(),
              FormatAmount(rake).c_str(), seconds > 0 ? counted / seconds : 0.0,
              cpuSeconds > 0 ? counted / cpuSeconds : 0.0);
  return conserved && !stalled && followed.empty() ? 0 : 1;
}

// Crash test: for each seed, a chaotic ring simulation (ringsim --chaos) runs on a real
// data folder in a child process and is killed with SIGKILL at an instant drawn from the
// seed; then the stores are opened on that folder as at a service start, with
// CrashRecovery on, the players are paid back and the stores stop. After every kill the
// stores must show the house Ring balance at exactly 0, players plus house summing to
// exactly 0 (the bots are funded from the Master balance), no crash file and no stored
// crash list left, and every store of the folder passing its integrity check. Before the
// recovery, each kill's folder also gives simulated power cuts (copies of its logs cut as a
// power cut leaves them), which the start's write-ahead-log check must all take.
//
// crashsim --data DIR --game NAME --seeds N [--tables T --seats S] [--first X]
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/support/WalIndex.h"
#include "../StoreIntegrity.h"
#include "../ToolArgs.h"
#include "accounts/Accounts.h"
#include "accounts/CrashLists.h"
#include "accounts/PData.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/WriteAheadLog.h"
#include "service/CrashRecovery.h"

using namespace zr;
using zr::tools::DamagedStores;
using zr::tools::ParseInt;

namespace {

struct Options {
  std::string data, game;
  int seeds = 0, tables = 2, seats = 6;
  long first = 1;
};

int Usage(const std::string& why) {
  std::fprintf(stderr,
               "crashsim: %s\nusage: crashsim --data DIR --game NAME --seeds N [--tables T "
               "--seats S] [--first X]\n",
               why.c_str());
  return 2;
}

// ringsim lives beside this program.
std::string RingsimPath() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / "ringsim").string();
}

// Runs the simulation in a child and kills it after ms; true when it was killed (false:
// it ended on its own first, which a crash test should not see).
bool RunAndKill(const Options& o, long seed, int ms, const std::string& log) {
  const std::string ringsim = RingsimPath();
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen(log.c_str(), "w", stdout);
    std::freopen(log.c_str(), "a", stderr);
    const std::string seedText = std::to_string(seed), tables = std::to_string(o.tables),
                      seats = std::to_string(o.seats);
    ::execl(ringsim.c_str(), "ringsim", "--data", o.data.c_str(), "--game", o.game.c_str(),
            "--tables", tables.c_str(), "--seats", seats.c_str(), "--hands", "100000000", "--seed",
            seedText.c_str(), "--rake", "--chaos", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  if (pid < 0) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFSIGNALED(status);
}

// The service start's part that matters here: the stores load (bringing the crash files up
// to date with the stored lists), CrashRecovery pays back, the stores stop.
void Recover(const std::string& folder) {
  // As the service start does: a kill in the middle of the simulation's own set-up may
  // have left no folder at all.
  std::error_code ec;
  std::filesystem::create_directories(folder + "Logs", ec);
  // A kill never damages what was written, so the start's look at the logs must pass it.
  for (const char* store : {"Accounts.db", "PlayerData.db"}) {
    const TResult log = CheckWriteAheadLog(folder, store);
    if (log.Ok()) continue;
    std::fprintf(stderr, "crashsim: %s\n", log.error.c_str());
    std::_Exit(4);
  }
  Globals().SetDataFolder(folder);
  SysVar(vtCrashRecovery).SetsValue("Yes");
  BindAccountServices();
  if (!AccountsManager().LoadAccounts()) std::_Exit(3);
  PlayerData().OpenDB();
  CrashRecovery();
  AccountsManager().SaveAccounts(false);
  AccountsManager().Stop();
  PlayerData().Shutdown();
  LogData().Stop();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
uint32_t Be32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

// Power cuts simulated on copies of a killed folder's logs. At full sync every commit is on
// disk before the next transaction's frames are written, so a cut after commit K leaves the
// log whole up to K, the next transaction written in part (cut at any byte, and maybe one of
// its bytes not as written) and nothing after it; the -shm, which SQLite writes after each
// commit's sync and never syncs, at any commit up to K. Answers the refused ones, described.
std::vector<std::string> PowerCuts(const std::string& folder, const std::string& scratch,
                                   std::mt19937_64& rng, int perStore, int& cuts) {
  std::vector<std::string> refused;
  for (const std::string store : {"Accounts.db", "PlayerData.db"}) {
    const std::string log = ReadAll(folder + store + "-wal");
    if (log.size() < 32) continue;
    const std::string index = ReadAll(folder + store + "-shm");
    const bool indexOfThisLog = index.size() >= 136 && index.compare(32, 8, log, 16, 8) == 0;
    const size_t frame = 24 + size_t{Be32(log, 8)};
    const auto offset = [&](size_t n) { return 32 + (n - 1) * frame; };  // frame n, from 1
    // The commit frames of the log's generation (an older one's frames follow it).
    std::vector<size_t> commits = {0};
    size_t frames = 0;
    while (offset(frames + 2) <= log.size() && Be32(log, offset(frames + 1) + 8) == Be32(log, 16) &&
           Be32(log, offset(frames + 1) + 12) == Be32(log, 20)) {
      ++frames;
      if (Be32(log, offset(frames) + 4) != 0) commits.push_back(frames);
    }
    for (int i = 0; i < perStore; ++i) {
      const size_t k = rng() % commits.size();  // the last commit on disk
      const size_t next = k + 1 < commits.size() ? commits[k + 1] : frames;
      const size_t from = offset(commits[k] + 1), to = std::min(offset(next + 1), log.size());
      std::string cut = log.substr(0, from + rng() % (to - from + 1));
      std::string what = store + "-wal cut at byte " + std::to_string(cut.size()) +
                         " after commit frame " + std::to_string(commits[k]);
      if (cut.size() > from && rng() % 2 == 0) {
        const size_t at = from + rng() % (cut.size() - from);
        cut[at] = static_cast<char>(cut[at] ^ (1 + rng() % 255));
        what += ", byte " + std::to_string(at) + " not as written";
      }
      std::filesystem::remove_all(scratch);
      std::filesystem::create_directories(scratch);
      std::filesystem::copy_file(folder + store, scratch + store);
      std::ofstream(scratch + store + "-wal", std::ios::binary) << cut;
      if (!index.empty()) {
        std::ofstream(scratch + store + "-shm", std::ios::binary) << index;
        if (indexOfThisLog) {
          const size_t at = commits[rng() % (k + 1)];
          zr::test::SetWalIndexFrames(scratch + store + "-shm", static_cast<uint32_t>(at));
          what += ", -shm at frame " + std::to_string(at);
        }
      }
      ++cuts;
      const TResult verdict = CheckWriteAheadLog(scratch, store);
      if (!verdict.Ok()) refused.push_back(what + ": " + verdict.error);
    }
  }
  return refused;
}

// Checks the stored books; empty when all is well.
std::string Check(const std::string& folder) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((folder + "Accounts.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    return "Accounts.db cannot be opened";
  }
  auto query = [&](const char* sql) {
    std::vector<std::pair<std::string, std::string>> rows;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) {
        auto text = [&](int i) {
          auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
          return std::string(p ? p : "");
        };
        rows.emplace_back(text(0), sqlite3_column_count(st) > 1 ? text(1) : std::string());
      }
    sqlite3_finalize(st);
    return rows;
  };
  std::string problems;
  auto add = [&](const std::string& p) { problems += (problems.empty() ? "" : "; ") + p; };
  for (const std::string& store : DamagedStores(folder)) add("integrity_check of " + store);
  std::error_code ec;
  Currency books[2] = {0, 0}, ring[2] = {0, 0};
  for (const auto& [name, value] : query("SELECT Name, Value FROM House")) {
    if (name == "LastHandNumber" || name == "LastTournamentNumber") continue;
    const int cur = name.ends_with("2") ? 1 : 0;
    books[cur] += ParseAmount(value, 0);
    if (name.starts_with("RingAccount")) ring[cur] = ParseAmount(value, 0);
  }
  for (const auto& [b1, b2] : query("SELECT Balance, Balance2 FROM Players")) {
    books[0] += ParseAmount(b1, 0);
    books[1] += ParseAmount(b2, 0);
  }
  for (int c = 0; c < 2; ++c) {
    if (ring[c] != 0) add("house Ring" + std::string(c ? "2" : "") + " " + FormatAmount(ring[c]));
    if (books[c] != 0)
      add("players + house" + std::string(c ? "2" : "") + " " + FormatAmount(books[c]));
  }
  if (!query("SELECT Name FROM CrashLists").empty()) add("crash-list rows left");
  sqlite3_close(db);
  for (std::filesystem::directory_iterator it(folder + "CrashProtect", ec), end; !ec && it != end;
       it.increment(ec))
    add("file left: " + it->path().filename().string());
  return problems;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    long v = 0;
    if (i + 1 >= argc) return Usage("missing value for " + a);
    if (a == "--data") {
      o.data = argv[++i];
    } else if (a == "--game") {
      o.game = argv[++i];
    } else if (a == "--seeds" && ParseInt(argv[++i], 1, 1000000, v)) {
      o.seeds = static_cast<int>(v);
    } else if (a == "--tables" && ParseInt(argv[++i], 1, 100, v)) {
      o.tables = static_cast<int>(v);
    } else if (a == "--seats" && ParseInt(argv[++i], 2, 10, v)) {
      o.seats = static_cast<int>(v);
    } else if (a == "--first" && ParseInt(argv[++i], 0, 1L << 30, v)) {
      o.first = v;
    } else {
      return Usage("bad option " + a);
    }
  }
  if (o.data.empty() || o.game.empty() || o.seeds <= 0)
    return Usage("--data, --game and --seeds are required");
  std::error_code ec;
  std::filesystem::create_directories(o.data, ec);
  const std::string folder = std::filesystem::absolute(o.data).string() + "/";
  const std::string log = std::filesystem::absolute(o.data).string() + ".child.log";
  const std::string scratch = std::filesystem::absolute(o.data).string() + ".cut/";

  int runs = 0, kills = 0, failed = 0, cuts = 0, refusedCuts = 0;
  for (long seed = o.first; seed < o.first + o.seeds; ++seed) {
    ++runs;
    // Anywhere from the stores' creation to a few seconds of play with tables closing.
    std::mt19937_64 rng(static_cast<uint64_t>(seed) * 7919 + 17);
    const int ms = 30 + static_cast<int>(rng() % 3000);
    if (RunAndKill(o, seed, ms, log)) ++kills;
    for (const std::string& cut : PowerCuts(folder, scratch, rng, 4, cuts)) {
      ++refusedCuts;
      std::fprintf(stderr, "crashsim: seed %ld, simulated power cut: %s\n", seed, cut.c_str());
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      Recover(folder);
      const std::string problems = Check(folder);
      if (!problems.empty())
        std::fprintf(stderr, "crashsim: seed %ld killed at %d ms: %s\n", seed, ms,
                     problems.c_str());
      std::fflush(stderr);
      std::_Exit(problems.empty() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++failed;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 1)
        std::fprintf(stderr, "crashsim: seed %ld: recovery did not complete (status %d)\n", seed,
                     status);
    }
  }
  std::error_code removed;
  std::filesystem::remove_all(scratch, removed);
  std::printf("runs=%d kills=%d conserved=%s power_cuts=%d refused=%d\n", runs, kills,
              failed == 0 ? "yes" : "no", cuts, refusedCuts);
  return failed == 0 && refusedCuts == 0 ? 0 : 1;
}

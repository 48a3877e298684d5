#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "admin/AdminData.h"
#include "foundation/ErrorLogEcho.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/SysSettings.h"
#include "net/Listeners.h"
#include "platform/Seams.h"
#include "players/PlayerEntries.h"
#include "players/PlayerHooks.h"
#include "service/MainService.h"
#include "service/ProgramHooks.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/Tournaments.h"
#include "tournaments/TourneyDirector.h"

namespace zr {
namespace {

namespace fs = std::filesystem;

// Start-up in this process with the program's own bindings and steps, its listeners on free
// loopback ports: the steps run in their places, a store that raises ends the start with
// its line, and a seam left unbound stops the start before the listeners open. What the
// start has done by the time its listeners open is taken from their first listening note.
class ServiceInitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zr_serviceinit_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    data_ = dir_ + "/data/";
    options_.registryFile = dir_ + "/registry.conf";
    options_.allowAutoStart = false;
    std::ofstream(options_.registryFile)
        << "DataFolder=" << dir_ << "/data\nHTTPPort=0\nWSPort=0\nLocalIP=127.0.0.1\n";
    oldFolder_ = Globals().DataFolder();
    AdminData().CloseDB();  // another test's folder
    LogData().ClearErrorLog();
    BindProgramHooks(options_.registryFile);
    SetListenerNotes([this](const std::string&) {
      if (listening_.reached) return;
      listening_.reached = true;
      listening_.unbound = UnboundSeams();
      listening_.adminData = fs::exists(data_ + "AdminData.db");
      listening_.errors = LogData().GetAllErrors();
    });
  }
  void TearDown() override {
    SetListenerNotes(nullptr);
    BindProgramHooks(options_.registryFile);
    UnlockDataFolder();
    AdminData().CloseDB();
    Globals().SetDataFolder(oldFolder_);
    fs::remove_all(dir_);
  }
  static bool Listening() {
    return !ListenerPorts(lkHTTPServer).empty() && !ListenerPorts(lkWSServer).empty();
  }
  bool SocketExists() const { return fs::exists(data_ + "PokerCorvane7Pipe.sock"); }

  struct TAtListeners {
    bool reached = false;
    std::vector<std::string> unbound{"not read"};
    bool adminData = false;
    std::string errors;
  };
  std::string dir_, data_, oldFolder_;
  TServiceOptions options_;
  TAtListeners listening_;
};

TEST_F(ServiceInitTest, StepsRunInTheirPlacesAndARaisingStoreEndsTheStart) {
  fs::create_directories(data_ + "PlayerData.db");
  const std::string line =
      "Error opening PlayerData.db: PlayerData.db is a directory, not a database file";
  try {
    ServiceInit(options_);
    ADD_FAILURE() << "the start went on";
  } catch (const std::exception& e) {
    EXPECT_EQ(e.what(), line);
  }
  EXPECT_NE(LogData().GetAllErrors().find("|" + line), std::string::npos);
  // Nothing after it ran; the step before it did.
  EXPECT_FALSE(listening_.reached);
  EXPECT_FALSE(Listening());
  EXPECT_FALSE(SocketExists());
  EXPECT_TRUE(fs::exists(data_ + "Accounts.db"));
  EXPECT_FALSE(fs::exists(data_ + "AdminData.db"));
  ShutdownServer();
  EXPECT_FALSE(Listening());
}

TEST_F(ServiceInitTest, TheProgramBindsEverySeamBeforeTheListenersOpen) {
  // A stored tournament that stays offline: its lobby and information packets are ready.
  fs::create_directories(data_);
  Globals().SetDataFolder(data_);
  {
    TTrnySettings rows;
    rows.GameID.Value = "Offline";
    ASSERT_EQ(rows.SaveToDB(), "");
  }
  // Every binding the program makes goes through a registered seam.
  const std::vector<std::string> names = SeamNames();
  for (const char* seam :
       {"AccountEmails", "AcctRightsRows", "APIDispatch", "ConnectionsDebug", "ConsoleEntries",
        "HandNumbers", "LobbyChatFilter", "LogBroadcast", "PlayerEntries", "PlayerPages",
        "PlayerServices", "PlayerSessionsView", "RingGameCounter", "RingRightsRows", "SaltSource",
        "StoreErrors", "TournamentControl", "TournamentCounter", "TrnyRightsRows"})
    EXPECT_NE(std::find(names.begin(), names.end(), seam), names.end()) << seam;
  ServiceInit(options_);
  ASSERT_TRUE(listening_.reached);
  EXPECT_EQ(listening_.unbound, std::vector<std::string>{});
  EXPECT_TRUE(Listening());
  {
    ZRHold<TTournament> t = GetTournament("Offline");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GameStatus(), tsClosed);
    EXPECT_NE(GetInfoPacket(*t, "Offline - Table 1", 0).find("Command=\"TableInfo\""),
              std::string::npos);
    EXPECT_NE(GetLobbyPacket(*t, 0), "");
  }
  ShutdownServer();
}

TEST_F(ServiceInitTest, AnUnboundSeamStopsTheStartBeforeTheListeners) {
  BindPlayerHost(nullptr);
  try {
    ServiceInit(options_);
    ADD_FAILURE() << "the start went on";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Unbound seams: PlayerHost");
  }
  EXPECT_NE(LogData().GetAllErrors().find("|Unbound seam: PlayerHost"), std::string::npos);
  EXPECT_FALSE(listening_.reached);
  EXPECT_FALSE(Listening());
  EXPECT_FALSE(fs::exists(data_ + "AdminData.db")) << "the stores after the check stay unopened";
  ShutdownServer();
}

// The program's start in a process of its own, as its main runs it, with the player pages'
// binding left out: the start check names the seam and the process ends with status 1
// before any listener opens.
TEST_F(ServiceInitTest, AStartWithoutThePlayerPagesEndsWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetErrorLogEcho(
            [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
        BindProgramHooks(options_.registryFile);
        BindPlayerPages(nullptr);
        try {
          ServiceInit(options_);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "%s\n", e.what());
          ShutdownServer();
          std::_Exit(Listening() ? 2 : 1);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "\\|Unbound seam: PlayerPages\n.*Unbound seams: PlayerPages");
}

// A whole start and stop: AdminData.db and the crash recovery come before the listeners
// open, and the stop closes them and the control socket.
TEST_F(ServiceInitTest, SeamsOfAWholeStartAndStop) {
  SysVar(vtCrashRecovery).BindValue("Yes");
  // A list left by a table that did not close, naming nobody the store knows.
  fs::create_directories(data_ + "CrashProtect");
  std::ofstream(data_ + "CrashProtect/Ring-P-Odd.dat") << "Nobody=3\r\n";
  EXPECT_EQ(ServiceInit(options_), data_);
  ASSERT_TRUE(listening_.reached);
  EXPECT_TRUE(listening_.adminData);
  EXPECT_NE(listening_.errors.find("|Unknown player Nobody found in crash recovery file for Odd"),
            std::string::npos)
      << listening_.errors;
  EXPECT_FALSE(fs::exists(data_ + "CrashProtect/Ring-P-Odd.dat"));
  // Nothing was refunded, so no summary line.
  EXPECT_EQ(LogData().GetAllErrors().find("Crash recovery implemented"), std::string::npos);
  EXPECT_TRUE(Listening());
  EXPECT_TRUE(SocketExists());
  ShutdownServer();
  EXPECT_FALSE(Listening());
  EXPECT_TRUE(fs::exists(data_ + "Tournaments.db"));
  EXPECT_FALSE(SocketExists());
}

}  // namespace
}  // namespace zr

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/SysSettings.h"
#include "platform/Seams.h"
#include "service/MainService.h"
#include "players/PlayerHooks.h"
#include "service/ProgramHooks.h"
#include "service/ServiceHooks.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/Tournaments.h"
#include "tournaments/TourneyDirector.h"

namespace zr {
namespace {

namespace fs = std::filesystem;

// Start-up in this process with the program's own bindings, the service host's store,
// recovery and listener steps replaced by recorders: the steps run in their places, a
// store loader that raises ends the start with its line, and a seam left unbound stops
// the start before the listeners open.
class ServiceInitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zr_serviceinit_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    options_.registryFile = dir_ + "/registry.conf";
    options_.allowAutoStart = false;
    std::ofstream(options_.registryFile) << "DataFolder=" << dir_ << "/data\n";
    oldHooks_ = ServiceHooks();
    oldFolder_ = Globals().DataFolder();
    BindProgramHooks(options_.registryFile);
    TServiceHooks& h = ServiceHooks();
    auto text = [this](const char* what) {
      return [this, what] {
        calls_.push_back(what);
        return std::string();
      };
    };
    h.OpenAdminData = text("AdminData.db");
    h.CrashRecovery = [this] {
      calls_.push_back("crash recovery");
      return 0;
    };
    h.CreateListeners = [this] { calls_.push_back("listeners"); };
    h.FreeListeners = [this] { calls_.push_back("free listeners"); };
  }
  void TearDown() override {
    ServiceHooks() = oldHooks_;
    UnlockDataFolder();
    Globals().SetDataFolder(oldFolder_);
    fs::remove_all(dir_);
  }

  std::string dir_, oldFolder_;
  TServiceOptions options_;
  TServiceHooks oldHooks_;
  std::vector<std::string> calls_;
};

TEST_F(ServiceInitTest, SeamsRunInTheirPlacesAndARaisingStoreEndsTheStart) {
  ServiceHooks().OpenAdminData = [this]() -> std::string {
    calls_.push_back("AdminData.db");
    throw std::runtime_error("damaged");
  };
  try {
    ServiceInit(options_);
    ADD_FAILURE() << "the start went on";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Error opening AdminData.db: damaged");
  }
  EXPECT_NE(LogData().GetAllErrors().find("|Error opening AdminData.db: damaged"), std::string::npos);
  ShutdownServer();
  // Nothing after it ran.
  EXPECT_EQ(calls_, (std::vector<std::string>{"AdminData.db", "free listeners"}));
  EXPECT_TRUE(fs::exists(dir_ + "/data/PlayerData.db"));
  EXPECT_FALSE(fs::exists(dir_ + "/data/PokerCorvane7Pipe.sock"));
}

TEST_F(ServiceInitTest, TheProgramBindsEverySeamBeforeTheListenersOpen) {
  // A stored tournament that stays offline: its lobby and information packets are ready.
  fs::create_directories(dir_ + "/data");
  Globals().SetDataFolder(dir_ + "/data/");
  {
    TTrnySettings rows;
    rows.GameID.Value = "Offline";
    ASSERT_TRUE(rows.SaveToDB());
  }
  std::vector<std::string> unboundAtListeners{"not reached"};
  ServiceHooks().CreateListeners = [&] { unboundAtListeners = UnboundSeams(); };
  ServiceInit(options_);
  EXPECT_EQ(unboundAtListeners, std::vector<std::string>{});
  {
    ZRHold<TTournament> t = GetTournament("Offline");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GameStatus(), tsClosed);
    EXPECT_NE(GetInfoPacket(*t, "Offline - Table 1", 0).find("Command=\"TableInfo\""), std::string::npos);
    EXPECT_NE(GetLobbyPacket(*t, 0), "");
  }
  ShutdownServer();
}

TEST_F(ServiceInitTest, AnUnboundSeamStopsTheStartBeforeTheListeners) {
  ServiceHooks().CreateListeners = [this] { calls_.push_back("listeners"); };
  BindPlayerHost(nullptr);
  try {
    ServiceInit(options_);
    ADD_FAILURE() << "the start went on";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Unbound seams: PlayerHost");
  }
  EXPECT_NE(LogData().GetAllErrors().find("|Unbound seam: PlayerHost"), std::string::npos);
  ShutdownServer();
  BindProgramHooks(options_.registryFile);
  EXPECT_EQ(calls_, (std::vector<std::string>{"free listeners"}));
}

TEST_F(ServiceInitTest, SeamsOfAWholeStartAndStop) {
  SysVar(vtCrashRecovery).BindValue("Yes");
  ServiceHooks().CrashRecovery = [this] {
    calls_.push_back("crash recovery");
    return 2;
  };
  EXPECT_EQ(ServiceInit(options_), dir_ + "/data/");
  EXPECT_TRUE(fs::exists(dir_ + "/data/PokerCorvane7Pipe.sock"));
  EXPECT_NE(LogData().GetAllErrors().find("|Crash recovery implemented, details in Event Log"), std::string::npos);
  ShutdownServer();
  EXPECT_EQ(calls_, (std::vector<std::string>{"AdminData.db", "crash recovery", "listeners", "free listeners"}));
  EXPECT_TRUE(fs::exists(dir_ + "/data/Tournaments.db"));
  EXPECT_FALSE(fs::exists(dir_ + "/data/PokerCorvane7Pipe.sock"));
}

}  // namespace
}  // namespace zr

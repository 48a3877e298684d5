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
#include "service/MainService.h"
#include "service/ServiceHooks.h"

namespace zr {
namespace {

namespace fs = std::filesystem;

// Start-up in this process with every seam bound to a recorder: the seams run in their
// places, and a store loader that raises ends the start with its line.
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

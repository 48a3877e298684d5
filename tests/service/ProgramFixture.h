#pragma once
// The real program on a temporary data folder and free loopback ports, as the end-to-end
// tests start it: the registry file is written at set-up, the program killed and the folder
// removed at tear-down.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "foundation/Json.h"
#include "foundation/TextUtils.h"
#include "net/ProgramWsClient.h"
#include "platform/RegistryKey.h"

namespace zr {

// The id of the program's thread with that (kernel) name; 0 when there is none.
inline pid_t ThreadNamed(pid_t pid, const std::string& name) {
  for (const auto& e :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::string comm;
    std::getline(std::ifstream(e.path() / "comm"), comm);
    if (comm == name) return static_cast<pid_t>(std::stol(e.path().filename().string()));
  }
  return 0;
}

class ProgramFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = (std::filesystem::path(ZR_BINARY_DIR) / "src/service/main/pokercorvane7").string();
    char tmpl[] = "/tmp/zr_program_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    registry_ = dir_ + "/registry.conf";
    http_ = nettest::FreeLoopbackPort();
    ws_ = nettest::FreeLoopbackPort();
    std::ofstream(registry_) << "DataFolder=" << dir_ << "/data\nHTTPPort=" << http_
                             << "\nWSPort=" << ws_ << "\nLocalIP=127.0.0.1\n"
                             << ExtraRegistryLines();
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(dir_);
  }
  // Registry-file lines a fixture adds to the folder and ports.
  virtual std::string ExtraRegistryLines() const { return {}; }

  // The program in the background ("ManualStart" unless autoStart), its output in
  // dir_/stdout.
  void LaunchProgram(bool autoStart = false) {
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      int o = open((dir_ + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, 1);
      dup2(o, 2);
      if (autoStart)
        execl(exe_.c_str(), exe_.c_str(), "--registry", registry_.c_str(), nullptr);
      else
        execl(exe_.c_str(), exe_.c_str(), "--registry", registry_.c_str(), "ManualStart", nullptr);
      _exit(127);
    }
  }

  // Gives the administrator the password "letmein-now" from the command line; stored: the
  // hash the registry file then holds.
  void SetAdminPassword(std::string& stored) {
    ASSERT_EQ(std::system(("printf 'letmein-now\\n' | '" + exe_ +
                           "' --set-admin-password --registry '" + registry_ + "' 2>/dev/null")
                              .c_str()),
              0);
    stored = TRegistryKey(registry_).ReadString("AdminHash");
    ASSERT_EQ(stored.size(), 73u);
  }

  // Gives the administrator the password "letmein-now", starts the program and logs a
  // console in over its WebSocket listener; session: the console's session id.
  void StartWithConsole(std::unique_ptr<nettest::TProgramWsClient>& ws, std::string& session) {
    using namespace std::chrono_literals;
    std::string stored;
    ASSERT_NO_FATAL_FAILURE(SetAdminPassword(stored));
    LaunchProgram();
    for (auto until = std::chrono::steady_clock::now() + 60s;
         !ws && std::chrono::steady_clock::now() < until;) {
      try {
        ws = std::make_unique<nettest::TProgramWsClient>(ws_, http_);
      } catch (const std::exception&) {
        std::this_thread::sleep_for(50ms);
      }
    }
    ASSERT_TRUE(ws && ws->upgraded);
    ws->Send("{\"Command\":\"AdminLoginRequest\",\"UserName\":\"administrator\"}");
    session = ParseJSONObject(ws->Expect("AdminLoginSalt")).Values("SessionID");
    ws->Send("{\"Command\":\"AdminLogin\",\"UserName\":\"Administrator\",\"Hash\":\"" +
             SHA256Hex("letmein-now" + stored.substr(0, 8)) + "\",\"NextHash\":\"0F0E0D0C-" +
             SHA256Hex(SHA256Hex("letmein-now0F0E0D0C")) + "\"}");
    ASSERT_EQ(ParseJSONObject(ws->Expect("AdminLogin")).Values("UserName"), "Administrator");
  }

  // Waits (up to 30 s) for text in the program's output (standard error with it).
  bool Said(const std::string& text,
            std::chrono::milliseconds wait = std::chrono::seconds(30)) const {
    using namespace std::chrono_literals;
    for (auto until = std::chrono::steady_clock::now() + wait;; std::this_thread::sleep_for(50ms)) {
      if (WholeFile(dir_ + "/stdout").find(text) != std::string::npos) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
    }
  }

  static std::string WholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string exe_, dir_, registry_;
  uint16_t http_ = 0, ws_ = 0;
  pid_t pid_ = 0;
};

}  // namespace zr

#pragma once
// Fixture for API tests: the accounts fixture (private data folder, house books, log
// cleared), the API enabled with the password "secret", and a virtual clock so the delay
// after a wrong password costs no real time.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "accounts/AccountTestSupport.h"
#include "accounts/PWHack.h"
#include "api/APIDispatch.h"
#include "foundation/StringList.h"
#include "foundation/Text.h"
#include "foundation/ZRObject.h"
#include "platform/Clock.h"

namespace zr::test {

class APITest : public AccountsTest {
 protected:
  void SetUp() override {
    AccountsTest::SetUp();
    clock_ = std::make_unique<VirtualClock>();
    scopedClock_ = std::make_unique<ScopedClock>(*clock_);
    settings_.push_back(std::make_unique<ScopedSetting>(vtEnableAPI, "Yes"));
    settings_.push_back(std::make_unique<ScopedSetting>(vtAPIHash, MakeAPIHash("secret")));
    settings_.push_back(std::make_unique<ScopedSetting>(vtAPIWhitelist, ""));
    settings_.push_back(std::make_unique<ScopedSetting>(vtBadPasswordMax, "0"));
    settings_.push_back(std::make_unique<ScopedSetting>(vtLogAPI, "Yes"));
    settings_.push_back(std::make_unique<ScopedSetting>(vtLogAPIExempt, "No"));
  }
  void TearDown() override {
    settings_.clear();
    AccountsTest::TearDown();  // its writer thread may wait on the clock until it stops
    scopedClock_.reset();
    clock_.reset();
  }

  // Sets a setting for the rest of the test.
  void Set(TVarType v, std::string value) {
    settings_.push_back(std::make_unique<ScopedSetting>(v, std::move(value)));
  }

  // A request from query-style text ("Command=SystemStats&Password=secret").
  static TStringList Params(const std::string& query) {
    TStringList p;
    for (const std::string& piece : SplitString(query, '&'))
      if (!piece.empty()) p.Add(piece);
    return p;
  }
  std::string Call(const std::string& query, const std::string& ip = "10.1.2.3",
                   const std::string& proxy = "") {
    return ProcessAPI(Params(query), ip, proxy);
  }
  // A request with the right password.
  std::string Run(const std::string& query) { return Call("Password=secret&" + query); }

  std::unique_ptr<VirtualClock> clock_;
  std::unique_ptr<ScopedClock> scopedClock_;
  std::vector<std::unique_ptr<ScopedSetting>> settings_;
};

// What a view queue holds, as "command:key" each; the queue is left empty.
inline std::vector<std::string> DrainQueue(TGUIUpdate& queue) {
  std::vector<std::string> out;
  std::string cmd, key;
  while (queue.QueueNext(cmd, key)) out.push_back(cmd + ":" + key);
  return out;
}

// A Get reply of a game definition: every API field of its Settings, in list order, and
// each of the given "Name=value\r\n" lines.
template <class Settings>
void ExpectGetReply(const std::string& got, std::initializer_list<const char*> lines) {
  const Settings names;
  size_t at = 0;
  for (const auto& [name, row] : names.APIList) {
    const size_t p = got.find("\r\n" + name + "=", at);
    ASSERT_NE(p, std::string::npos) << name << " in " << got;
    at = p + 1;
  }
  for (const char* line : lines)
    EXPECT_NE(got.find(line), std::string::npos) << line << " in " << got;
}

// A run-time command at one status of a definition: the reply, and the status and
// pause-after mark it leaves.
template <class Status>
struct StatusCase {
  Status from;
  std::string query, reply;
  Status to;
  bool pauseAfter;
};
template <class Status>
void ExpectStatusCase(const StatusCase<Status>& c, const std::string& reply, Status to,
                      bool pauseAfter) {
  EXPECT_EQ(reply, c.reply) << c.query << " from " << int(c.from);
  EXPECT_EQ(to, c.to) << c.query << " from " << int(c.from);
  EXPECT_EQ(pauseAfter, c.pauseAfter) << c.query << " from " << int(c.from);
}

}  // namespace zr::test

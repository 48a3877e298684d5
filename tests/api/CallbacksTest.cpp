#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "accounts/AccountTestSupport.h"
#include "api/APIDispatch.h"
#include "api/APIHost.h"
#include "api/APISystem.h"
#include "api/Callbacks.h"
#include "api/HttpSink.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/StringList.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "ring/PlayerServices.h"

namespace zr::test {
namespace {

// The form fields of a posted body, decoded, in order.
std::vector<std::pair<std::string, std::string>> FormFields(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& piece : SplitString(body, '&')) {
    const size_t eq = piece.find('=');
    out.emplace_back(URLDecode(piece.substr(0, eq)), URLDecode(piece.substr(eq + 1)));
  }
  return out;
}

std::vector<std::string> Names(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::vector<std::string> out;
  for (const auto& f : fields) out.push_back(f.first);
  return out;
}

int CountText(const std::string& all, const std::string& what) {
  int n = 0;
  for (size_t p = all.find(what); p != std::string::npos; p = all.find(what, p + 1)) ++n;
  return n;
}

// Waits in real time (at most 20 s) for a condition the posting thread brings about.
template <class F>
bool Eventually(F f) {
  for (int i = 0; i < 2000; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return f();
}

TEST(CallbackEvent, LineBreaksInsideValuesBecomeBlanks) {
  EXPECT_EQ(BuildCallbackEvent({{"Event", "LobbyChat"}, {"Chat", "hi\r\nPassword=x\ry"}}),
            "Event=LobbyChat\rChat=hi  Password=x y");
  EXPECT_EQ(BuildCallbackEvent({}), "");
}

class CallbackQueue : public AccountsTest {
 protected:
  void SetUp() override {
    AccountsTest::SetUp();
    settings_.push_back(std::make_unique<ScopedSetting>(vtCallbackURL, "http://127.0.0.1:9/"));
    settings_.push_back(std::make_unique<ScopedSetting>(vtCallbackFileSave, "No"));
    settings_.push_back(std::make_unique<ScopedSetting>(vtCallbackLobbyChatRegEx, ""));
  }
  void TearDown() override {
    settings_.clear();
    AccountsTest::TearDown();
  }
  void Set(TVarType v, std::string value) {
    settings_.push_back(std::make_unique<ScopedSetting>(v, std::move(value)));
  }
  std::vector<std::unique_ptr<ScopedSetting>> settings_;
};

TEST_F(CallbackQueue, TimeIsAddedAndTheQueueHoldsTenThousandInOrder) {
  TCallbackManager m;
  m.QueueAdd({{"Event", "Timer"}});
  EXPECT_FALSE(m.QueueReady());  // inactive: dropped
  m.SetActive(true);
  for (int i = 0; i < 10001; ++i) m.QueueAdd({{"Event", "Timer"}, {"N", std::to_string(i)}});
  EXPECT_EQ(m.QueueCount(), TCallbackManager::kQueueMax);
  const std::string first = m.QueueNext();
  ASSERT_TRUE(first.starts_with("Event=Timer\rN=0\rTime=")) << first;
  EXPECT_EQ(first.size(), std::string("Event=Timer\rN=0\rTime=").size() + 19);
  std::string last;
  while (m.QueueReady()) last = m.QueueNext();
  EXPECT_TRUE(last.starts_with("Event=Timer\rN=9999\r")) << last;
  EXPECT_EQ(m.QueueNext(), "");
  Set(vtCallbackURL, "  ");
  m.QueueAdd({{"Event", "Timer"}});
  EXPECT_FALSE(m.QueueReady());  // blank address: not queued
}

TEST_F(CallbackQueue, FileSaveIndexIsTheLineNumberAndTheFileHasNoIndex) {
  Set(vtCallbackFileSave, "Yes");
  Set(vtCallbackURL, "");
  Set(vtCallbackPassword, "cbsecret");
  TCallbackManager m;
  m.SetActive(true);
  for (int i = 0; i < 3; ++i) m.QueueAdd({{"Event", "Login"}, {"Player", "P" + std::to_string(i)}});
  EXPECT_FALSE(m.QueueReady());  // logged only
  Set(vtCallbackURL, "http://127.0.0.1:9/");
  m.QueueAdd({{"Event", "Logout"}, {"Player", "P3"}});
  const std::string e = m.QueueNext();
  EXPECT_TRUE(e.ends_with("\rIndex=3")) << e;
  LogData().FlushCallbackLog();
  std::string path;
  for (const auto& f : std::filesystem::directory_iterator(Globals().DataFolder() + "Logs"))
    if (f.path().filename().string().starts_with("Callback")) path = f.path().string();
  ASSERT_FALSE(path.empty());
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  const std::vector<std::string> lines = SplitString(text, '\n');
  ASSERT_GE(lines.size(), 4u);
  EXPECT_NE(lines[3].find("\"Player\":\"P3\""), std::string::npos) << lines[3];
  EXPECT_NE(lines[0].find("\"Event\":\"Login\",\"Player\":\"P0\",\"Time\":"), std::string::npos);
  EXPECT_EQ(text.find("Index"), std::string::npos);
  EXPECT_EQ(text.find("cbsecret"), std::string::npos);
}

TEST_F(CallbackQueue, LobbyChatPatterns) {
  TCallbackManager m;
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"", "anything", true},       {"^!", "!bonus", true},         {"^!", "say !bonus", false},
      {"bonus", "a bonus b", true}, {"Bonus", "bonus", false},      {"(", "(", false},
      {"^!", "!again", true},       {"caf.$", "caf\xC3\xA9", true}, {"^!", "!\xFF bad", true},
  };
  for (const Case& c : cases) {
    Set(vtCallbackLobbyChatRegEx, c.pattern);
    EXPECT_EQ(m.LobbyChatMatch(c.text), c.match) << c.pattern << " / " << c.text;
  }
}

// The posting thread against a loopback sink.
class CallbackPosting : public CallbackQueue {
 protected:
  void SetUp() override {
    CallbackQueue::SetUp();
    Set(vtCallbackEnable, "Yes");
    Set(vtCallbackURL, sink_.URL());
    SetCallbackFailurePause(20);
    oldQueue_ = &::zr::CallbackQueue();
    BindCallbackServices();
    StartCallbackThread();
    ASSERT_TRUE(Eventually([] { return CallbackManager().Active(); }));
  }
  void TearDown() override {
    StopCallbackThread();
    SetCallbackFailurePause(900);
    BindCallbackQueue(oldQueue_);
    CallbackQueue::TearDown();
  }

  HttpSink sink_;
  ICallbackQueue* oldQueue_ = nullptr;
};

TEST_F(CallbackPosting, FieldsInOrderWithPasswordLastAndChatAsOneField) {
  Set(vtCallbackFileSave, "Yes");
  Set(vtCallbackPassword, "p&w=1");
  Set(vtCallbackLobbyChat, "Yes");
  Set(vtCallbackRingGameJoin, "Yes");
  RaiseLobbyChatCallback("Ann", "", "hi\r\nPassword=forged" + std::string(2000, '.'));
  ::zr::CallbackQueue().QueueAdd(
      {{"Event", "RingGameJoin"}, {"Name", "T1"}, {"Player", "Bob"}, {"Amount", "5"}});
  RaiseCallback(vtCallbackRingGameJoin, {{"Event", "RingGameJoin"}});
  Set(vtCallbackRingGameJoin, "No");
  RaiseCallback(vtCallbackRingGameJoin, {{"Event", "RingGameJoin"}, {"Name", "not sent"}});
  const auto requests = sink_.WaitFor(3);
  ASSERT_EQ(requests.size(), 3u);
  const auto chat = FormFields(requests[0].body);
  EXPECT_EQ(Names(chat), (std::vector<std::string>{"Event", "Player", "Title", "Chat", "Time",
                                                   "Index", "Password"}));
  EXPECT_EQ(chat[3].second, "hi  Password=forged" + std::string(2000, '.'));
  EXPECT_EQ(requests[0].head.find("Expect:"), std::string::npos);
  EXPECT_EQ(chat[6].second, "p&w=1");
  EXPECT_EQ(chat[4].second.size(), 19u);
  const auto join = FormFields(requests[1].body);
  EXPECT_EQ(Names(join), (std::vector<std::string>{"Event", "Name", "Player", "Amount", "Time",
                                                   "Index", "Password"}));
  EXPECT_EQ(std::stoi(join[5].second), std::stoi(chat[5].second) + 1);
  EXPECT_NE(requests[0].head.find("POST /cb HTTP/1.1"), std::string::npos);
  EXPECT_NE(requests[0].head.find("User-Agent: Mozilla/5.0 (compatible; ZR Server)"),
            std::string::npos);
  EXPECT_NE(requests[0].head.find("application/x-www-form-urlencoded"), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(sink_.Requests().size(), 3u);  // the switched-off event never went
}

TEST_F(CallbackPosting, LobbyChatPatternFiltersTheEvent) {
  Set(vtCallbackLobbyChat, "Yes");
  Set(vtCallbackLobbyChatRegEx, "^!");
  RaiseLobbyChatCallback("Ann", "Boss", "no bang");
  RaiseLobbyChatCallback("Ann", "Boss", "!bang");
  const auto requests = sink_.WaitFor(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(FormFields(requests[0].body)[3].second, "!bang");
}

TEST_F(CallbackPosting, OneErrorLinePerOutageAndOneResumed) {
  Set(vtCallbackURL, HttpSink::DeadURL());
  Set(vtCallbackTimer, "1");
  for (int i = 0; i < 4; ++i) CallbackManager().QueueAdd({{"Event", "Timer"}});
  ASSERT_TRUE(Eventually([] { return !CallbackManager().QueueReady(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last retry
  Set(vtCallbackURL, sink_.URL());
  CallbackManager().QueueAdd({{"Event", "Timer"}});
  CallbackManager().QueueAdd({{"Event", "Timer"}});
  ASSERT_EQ(sink_.WaitFor(2).size(), 2u);
  const std::string errors = LogData().GetAllErrors();
  EXPECT_EQ(CountText(errors, "Callback event error: "), 1) << errors;
  EXPECT_EQ(CountText(errors, "Callback events resumed"), 1) << errors;
}

TEST_F(CallbackPosting, ResetRebuildsTheClientOnce) {
  CallbackManager().SetReset(true);
  ASSERT_TRUE(Eventually([] { return !CallbackManager().Reset(); }));
  EXPECT_EQ(CountText(LogData().GetAllEvents(), "Callback socket reset"), 1);
  CallbackManager().QueueAdd({{"Event", "Timer"}});
  EXPECT_EQ(sink_.WaitFor(1).size(), 1u);
}

TEST_F(CallbackPosting, StoppedManagerDropsEvents) {
  StopCallbackThread();
  EXPECT_FALSE(CallbackManager().Active());
  CallbackManager().QueueAdd({{"Event", "Timer"}});
  EXPECT_FALSE(CallbackManager().QueueReady());
}

// The lobby sender raises the LobbyChat event for every door (in the program, the player
// side's sender); the API command itself raises none, so a message is one event.
TEST_F(CallbackPosting, ApiLobbyMessageArrivesAsOneLobbyChatEvent) {
  Set(vtEnableAPI, "Yes");
  Set(vtAPIHash, MakeAPIHash("pw"));
  Set(vtCallbackLobbyChat, "Yes");
  struct TLobbySender : TNullAPIHost {
    void SendLobbyChat(const std::string& player, const std::string& title, const std::string&,
                       const std::string& text) override {
      RaiseLobbyChatCallback(player, title, text);
    }
  } sender;
  {
    ScopedAPIHost bound(sender);
    TStringList params;
    params.Add("Command=SystemLobbyMessage");
    params.Add("Password=pw");
    params.Add("Message=Tourney at 8\rPassword=x");
    EXPECT_EQ(ProcessAPI(params, "127.0.0.1", ""), "Result=Ok");
  }
  CallbackManager().QueueAdd({{"Event", "Timer"}});  // posted after whatever the command raised
  const auto requests = sink_.WaitFor(2);
  ASSERT_EQ(requests.size(), 2u);
  const auto f = FormFields(requests[0].body);
  EXPECT_EQ(Names(f), (std::vector<std::string>{"Event", "Player", "Title", "Chat", "Time"}));
  EXPECT_EQ(f[0].second, "LobbyChat");
  EXPECT_EQ(f[1].second, "*Admin*");
  EXPECT_EQ(f[3].second, "Tourney at 8 Password=x");
  EXPECT_EQ(FormFields(requests[1].body)[0].second, "Timer");
}

using CallbackPostingConcurrency = CallbackPosting;

// Many raisers at once while the thread posts: nothing lost, each raiser's events in order,
// Index numbers in queue order; pattern changes race with matching.
TEST_F(CallbackPostingConcurrency, RaisersKeepOrder) {
  Set(vtCallbackFileSave, "Yes");
  constexpr int kThreads = 4, kEach = 40;
  std::vector<std::thread> raisers;
  for (int t = 0; t < kThreads; ++t)
    raisers.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        CallbackManager().QueueAdd(
            {{"Event", "Timer"}, {"T", std::to_string(t)}, {"I", std::to_string(i)}});
        CallbackManager().LobbyChatMatch("!x");
      }
    });
  for (int i = 0; i < 20; ++i) SysVar(vtCallbackLobbyChatRegEx).BindValue(i % 2 ? "^!" : "x$");
  for (std::thread& r : raisers) r.join();
  const auto requests = sink_.WaitFor(kThreads * kEach);
  ASSERT_EQ(requests.size(), static_cast<size_t>(kThreads * kEach));
  std::vector<int> next(kThreads, 0);
  int lastIndex = -1;
  for (const auto& r : requests) {
    const auto f = FormFields(r.body);
    ASSERT_EQ(f.size(), 5u);
    const int t = std::stoi(f[1].second);
    EXPECT_EQ(std::stoi(f[2].second), next[t]++);
    const int index = std::stoi(f[4].second);
    EXPECT_GT(index, lastIndex);
    lastIndex = index;
  }
}

}  // namespace
}  // namespace zr::test

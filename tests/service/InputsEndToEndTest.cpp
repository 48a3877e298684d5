// What players and operators type, as the running program takes it: client settings, account
// text, transfers, notes, stored hashes, lobby messages and the settings never shown, each
// through the doors a person uses (player client, console, HTTP API).
#include "api/HttpSink.h"
#include "foundation/JsonStrict.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "service/RoomProgram.h"

namespace zr {
namespace {

class InputsEndToEndTest : public RoomProgramTest {
 protected:
  // The text of today's event log once it holds the wanted text, else what it holds after
  // 20 s.
  std::string EventLogWith(const std::string& wanted) { return LogsWith("Event", wanted, 20s); }
  // A logged-in player on a fresh connection.
  std::unique_ptr<WSClient> Player(const std::string& name) {
    auto c = Connect("/");
    EXPECT_TRUE(c && c->upgraded);
    if (c) PlayerLogin(*c, name, "pc-" + name);
    return c;
  }
  // Logs an existing account in again on a new connection; answers its PlayerSettings frame.
  std::string LoginAgain(const std::string& name) {
    auto c = Connect("/");
    EXPECT_TRUE(c && c->upgraded);
    if (!c) return {};
    SendLogin(*c, name, "pw", "pc-2", "99887766");
    return c->Expect("PlayerSettings");
  }
};

TEST_F(InputsEndToEndTest, PlayersInputsAsTheClientSendsThem) {
  StartRoom();

  // The loading picture is the client's animated GIF, not the console's PNG of that name.
  const std::string loader = Get("/Image?Name=Loader");
  EXPECT_NE(loader.find("Content-Type: image/gif"), std::string::npos) << loader.substr(0, 300);
  EXPECT_EQ(loader.find("\r\n\r\nGIF89a"), loader.find("\r\n\r\n")) << loader.substr(0, 300);

  auto ann = Player("Ann");
  auto bob = Player("Bob");
  ASSERT_TRUE(ann && bob);

  // Account text: control characters blanked from the client, the console and the API alike.
  Request(*bob, "ChangeAccount",
          {{"RealName", "Bob\r\nAnn: fake"},
           {"Location", "Town\x01"},
           {"Email", "Bob@example.com"},
           {"Avatar", "3"}});
  EXPECT_EQ(API("Command=AccountsAdd&Player=Cleo&PW=cleopw&Email=cleo@example.com&Avatar=3&"
                "RealName=Cleo%0D%0AX&Location=%09Here")
                .rfind("Result=Ok", 0),
            0u);
  Cmd("AccountsEdit",
      R"("Action":"Edit","Accounts":["Ann"],"Keys":["Location"],"Values":["Ann\ts\nplace"])");
  for (auto until = Clock::now() + 10s; Clock::now() < until; std::this_thread::sleep_for(50ms))
    if (API("Command=AccountsGet&Player=Ann&JSON=Yes").find("Ann s place") != std::string::npos)
      break;
  const struct {
    const char* player;
    const char* field;
    const char* stored;
  } texts[] = {{"Bob", "RealName", "Bob  Ann: fake"},
               {"Bob", "Location", "Town"},
               {"Cleo", "RealName", "Cleo  X"},
               {"Cleo", "Location", "Here"},
               {"Ann", "Location", "Ann s place"}};
  for (const auto& t : texts) {
    const std::string reply = API("Command=AccountsGet&JSON=Yes&Player=" + std::string(t.player));
    EXPECT_EQ(Field(reply, t.field), t.stored) << reply;
  }

  // A transfer's prompt, its event line and the amount moved are one figure.
  ASSERT_EQ(API("Command=AccountsIncBalance&Player=Ann&Amount=100"),
            "Result=Ok\r\nBalance=100\r\n");
  Request(
      *ann, "Transfer",
      {{"Action", "Confirm"}, {"Primary", "Yes"}, {"Amount", "5.555555"}, {"Recipient", "Bob"}});
  const std::string confirm = ann->Expect("Transfer");
  EXPECT_EQ(Field(confirm, "Amount"), "5.56") << confirm;
  EXPECT_NE(Field(confirm, "Message").find(" 5.56 "), std::string::npos) << confirm;
  Request(*ann, "Transfer",
          {{"Action", "Finish"}, {"Primary", "Yes"}, {"Amount", "5.555555"}, {"Recipient", "Bob"}});
  EXPECT_NE(EventLogWith("Ann transfers").find("Ann transfers 5.56 to Bob"), std::string::npos);
  EXPECT_EQ(Balance("Bob"), "5.56");
  EXPECT_EQ(Balance("Ann"), "94.44");

  // Settings: a string holding quotes is kept escaped, a broken value is dropped, and the
  // next login's frame is valid JSON (that login ends the first session).
  Request(*ann, "PlayerSettings", {{"Settings", R"({"Deck":"\"2\"","Bad":""x"","Sound":"Yes"})"}});
  // A connection handles its requests in order: once the balance is back, so are the
  // settings, and the next login on another connection reads them.
  Request(*ann, "Balance", {});
  ann->Expect("Balance");
  const std::string frame = LoginAgain("Ann");
  EXPECT_EQ(frame, R"({"Command":"PlayerSettings","Settings":{"Deck":"\"2\"","Sound":"Yes"}})");
  EXPECT_TRUE(IsStrictJSONValue(frame)) << frame;
}

TEST_F(InputsEndToEndTest, OperatorDoorsAgree) {
  std::ofstream(registry_, std::ios::app) << "SSLPassword=ssl-secret\n";
  StartRoom();
  auto ann = Player("Ann");
  ASSERT_TRUE(ann);

  // A note written through the API reads back at once.
  const std::string data = URLEncode(
      R"({"Player":"Ann","Count":1,"Subject":["Bob"],"Color":["2"],"Chat":["Yes"],"Note":["hello"]})");
  EXPECT_EQ(API("Command=AccountsNotes&Action=add&Encrypted=No&Player=Ann&Data=" + data),
            "Result=Ok");
  const std::string notes = API("Command=AccountsNotes&Action=get&Player=Ann");
  EXPECT_NE(notes.find("Count=1\r\n"), std::string::npos) << notes;
  EXPECT_NE(notes.find("Subject1=Bob\r\n"), std::string::npos) << notes;

  // A stored hash with a lower-case hash part is taken with that part upper-cased and the
  // salt as typed: the API password still works.
  const std::string next = PasswordHash("newpw", "5a5a5a5a");
  Set("APIHash", next.substr(0, 9) + AsciiLower(next.substr(9)));
  EXPECT_EQ(API("Command=SystemGet&Property=SiteName", "newpw"),
            "Result=Ok\r\nValue=Test Room\r\n");

  // One LobbyChat callback per message, whichever door it came by.
  test::HttpSink sink;
  Set("CallbackURL", sink.URL());
  Set("CallbackLobbyChat", "Yes");
  Set("CallbackEnable", "Yes");
  // Callbacks go out in the order raised: once a message's event is in, every event raised
  // before it is too.
  auto chats = [&] {
    std::map<std::string, int> counts;
    for (const auto& r : sink.Requests()) {
      const TStringList form(StringReplace(r.body, "&", "\r\n"));
      if (form.Values("Event") == "LobbyChat") ++counts[URLDecode(form.Values("Chat"))];
    }
    return counts;
  };
  auto arrived = [&](const std::string& chat) {
    for (auto until = Clock::now() + 20s; Clock::now() < until; std::this_thread::sleep_for(50ms))
      if (chats().count(chat)) return true;
    return false;
  };
  EXPECT_EQ(API("Command=SystemLobbyMessage&Message=from-api", "newpw"), "Result=Ok");
  Cmd("LobbyMessage", R"("Message":"from-console")");
  EXPECT_TRUE(arrived("from-console"));
  Request(*ann, "LobbyChat", {{"Text", "from-player"}});
  EXPECT_TRUE(arrived("from-player"));
  EXPECT_EQ(chats(),
            (std::map<std::string, int>{{"from-api", 1}, {"from-console", 1}, {"from-player", 1}}));

  // Secrets: every stored-hash setting and the named passwords are masked by both doors.
  Set("SMTPPassword", "smtp-secret");
  Set("SitePassword", "site-secret");
  Set("CallbackPassword", "cb-secret");
  std::vector<std::string> secrets = {"SMTPPassword", "SitePassword", "CallbackPassword",
                                      "SSLPassword"};
  for (const TSysVar* v : SysVarList())
    if (v->EditType() == etHash) secrets.push_back(v->Key());
  const std::string all = API("Command=SystemGet&Property=*&JSON=Yes", "newpw");
  Cmd("SystemInit");
  const std::string init = console_->Expect("SystemInit");
  const TStringList keys = ParseJSONArray(Field(init, "Key")),
                    values = ParseJSONArray(Field(init, "Value"));
  for (const std::string& key : secrets) {
    EXPECT_EQ(Field(all, key), "**********") << key;
    const int at = keys.IndexOf(key);
    ASSERT_GE(at, 0) << key;
    EXPECT_EQ(values[at], "**********") << key;
    Cmd("SystemEditRequest", "\"Key\":\"" + key + "\"");
    EXPECT_EQ(Field(console_->Expect("SystemEdit"), "Value"), "") << key;
  }
  for (const char* secret : {"smtp-secret", "site-secret", "cb-secret", "ssl-secret"}) {
    EXPECT_EQ(all.find(secret), std::string::npos) << secret;
    EXPECT_EQ(init.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
}  // namespace zr

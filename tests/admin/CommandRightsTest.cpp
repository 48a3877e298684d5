// The rights column of the console's command table: which request needs which right, and
// the refusal it answers, checked before the handler runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdminTestSupport.h"

namespace zr::test {
namespace {

class CommandRightsTest : public AdminTest {};

TEST_F(CommandRightsTest, RightsDependOnTheAction) {
  struct Case {
    const char* name;
    const char* rights;  // the profile's rights, as stored
    const char* command;
    const char* fields;
    const char* refusal;  // "": not refused (the handler answers, or says nothing)
  } cases[] = {
      {"closing a view needs no right", "{}", "RingGamesView", R"("Action":"Close","Table":"T1")",
       ""},
      {"opening a view needs the read right", "{}", "RingGamesView",
       R"("Action":"Open","Table":"T1")", "You do not have access rights to the View feature"},
      {"opening with it reaches the handler", R"({"ringViewButton":"Read"})", "RingGamesView",
       R"("Action":"Open","Table":"T1")", ""},
      {"a removal needs the view's write right", R"({"ringViewButton":"Read"})", "RingGamesUnseat",
       R"("Table":"T1","Player":"Ann")", "You do not have write access for the View feature"},
      {"the editor's right is named by the action", R"({"ringAddButton":"ReadWrite"})",
       "RingGamesEditRequest", R"("Action":"Clone","Table":"T1")",
       "You do not have access rights to the Clone feature"},
      {"storing needs the action's write right", R"({"trnyAddButton":"Read"})", "TournamentsEdit",
       R"("Action":"Add")", "You do not have write access to the Add feature"},
      {"a token search needs the read right", "{}", "AccountsPermission",
       R"("Action":"Find","Permission":"x")", "You do not have access to account permissions"},
      {"a token change needs the write right", R"({"acctPermissions":"Read"})", "AccountsTicket",
       R"("Action":"RemoveAll","Ticket":"x")", "You do not have write access to account tickets"},
      {"an unknown token action is not answered", "{}", "AccountsPermission", R"("Action":"Bogus")",
       ""},
      {"the house view needs the read right", "{}", "HouseAction", R"("Action":"LogBalances")",
       "You do not have access to the House feature"},
      {"logging the house balances only reads", R"({"acctHouseButton":"Read"})", "HouseAction",
       R"("Action":"LogBalances","Amount":"x")", ""},
      {"setting a house balance writes", R"({"acctHouseButton":"Read"})", "HouseAction",
       R"("Action":"SetMasterBalance","Amount":"1")", "You do not have write to the House feature"},
      {"sending mail: the addresses first", "{}", "EMailListsSend", "",
       "You do not have access to account email addresses"},
      {"sending mail: then the lists", R"({"acctEmail":"Read"})", "EMailListsSend", "",
       "You do not have write access to email list functions"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string user = "Op" + std::to_string(++n);
    AddProfileAccount(user, "Profile" + std::to_string(n), c.rights);
    Console console;
    LoginAccount(console, user);
    console.Queued();
    console.Cmd(c.command, c.fields);
    std::vector<std::string> messages;
    for (const std::string& packet : console.Queued()) {
      const TStringList fields = ParseJSONObject(packet);
      if (fields.Values("Command") == "AdminMessage" || fields.IndexOfName("Message") >= 0)
        messages.push_back(fields.Values("Message"));
    }
    if (*c.refusal) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], std::string("[\"") + c.refusal + "\"]");
    } else {
      for (const std::string& m : messages)
        EXPECT_EQ(m.find("do not have"), std::string::npos) << m;
    }
  }
}

}  // namespace
}  // namespace zr::test

// The accounts view: the account editor, deletion, balances with their house bookings,
// totals and audit lines, permission and ticket tokens, and the house balances.
#include <filesystem>
#include <fstream>
#include <map>

#include "accounts/AccountHooks.h"
#include "accounts/AccountsStore.h"
#include "accounts/AdminRights.h"
#include "accounts/BalanceBound.h"
#include "accounts/PData.h"
#include "admin/AdminTestSupport.h"
#include "admin/SettingsGrid.h"
#include "foundation/Money.h"
#include "support/AccountAnswers.h"
#include "support/Amounts.h"
#include "support/DroppedTable.h"
#include "support/StoreNotSaving.h"

namespace zr::test {
namespace {

// The editor's Keys and Values: every edit row but the password, defaults unless given.
std::string EditFields(const std::map<std::string, std::string>& values) {
  TAcctSettings st;
  st.ResetDefaults();
  TStringList keys, vals;
  for (const auto& [name, row] : st.EditList.Items) {
    if (row == &st.Password) continue;
    keys.Add(name);
    auto it = values.find(name);
    vals.Add(it != values.end() ? it->second : name == "Email" ? "player@example.com" : row->Value);
  }
  return "\"Keys\":" + JSONArray(keys, true) + ",\"Values\":" + JSONArray(vals, true);
}

const std::string kHash = StoredHash("pw", "abcdef01");

class AccountCommandsTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    answersBound_ = std::make_unique<ScopedAccountAnswers>(answers_);
    ASSERT_TRUE(AdminData().OpenDB(dir_));
    settings_.push_back(
        std::make_unique<SettingOverride>(vtCustomField2, "Club: the member's club"));
    settings_.push_back(std::make_unique<SettingOverride>(vtBalanceStarting, "0"));
    settings_.push_back(std::make_unique<SettingOverride>(vtBalanceStarting2, "0"));
    books_ = HouseAccounts().BooksTotal(true);
    books2_ = HouseAccounts().BooksTotal(false);
    Drain();
  }
  void TearDown() override {
    // Money moved only between players and the Master balance in every test.
    EXPECT_EQ(HouseAccounts().BooksTotal(true), books_);
    EXPECT_EQ(HouseAccounts().BooksTotal(false), books2_);
    Currency sum = 0, sum2 = 0;
    SumAccountBalances(sum, sum2);
    EXPECT_EQ(sum, HouseAccounts().PlayerBalance());
    EXPECT_EQ(sum2, HouseAccounts().PlayerBalance2());
    answersBound_.reset();
    Drain();
    AdminTest::TearDown();
  }
  std::vector<std::string> Drain() {
    std::vector<std::string> out;
    std::string a, k;
    while (AccountsGUIQueue().QueueNext(a, k)) out.push_back(a + ":" + k);
    return out;
  }
  std::shared_ptr<TAccountData> Player(const std::string& name, Currency balance = 0,
                                       const std::string& creator = "") {
    auto a = std::make_shared<TAccountData>(name);
    a->SetCreator(creator);
    a->SetPasswordHash(kHash);
    EXPECT_TRUE(AccountList().AddKeyObject(name, a));
    a->IncBalance(balance, "test");
    HouseAccounts().IncMasterBalance(-balance, "test");
    return a;
  }
  TAccountAnswers answers_;
  std::unique_ptr<ScopedAccountAnswers> answersBound_;
  Currency books_ = 0, books2_ = 0;
};

TEST_F(AccountCommandsTest, EditRequestHidesThePasswordAndNamesTheCaptions) {
  Player("Ann");
  AdminRights().SetRights("Helpers", "{}");
  Console a;
  LoginAdministrator(a);
  a.Cmd("AccountsEditRequest", R"("Action":"Edit","Accounts":["ann"])");
  const std::string req = a.Last();
  EXPECT_EQ(Field(req, "Accounts"), R"(["ann"])");
  EXPECT_FALSE(ParseJSONObject(req).HasName("Online"));
  const TStringList keys = ParseJSONArray(Field(req, "Key"));
  const TStringList vals = ParseJSONArray(Field(req, "Val"));
  const TStringList labels = ParseJSONArray(Field(req, "Prop"));
  const TStringList picks = ParseJSONArray(Field(req, "Pick"));
  EXPECT_LT(keys.IndexOf("Password"), 0);
  ASSERT_GE(keys.IndexOf("PasswordHash"), 0);
  EXPECT_EQ(vals[keys.IndexOf("PasswordHash")], "?");
  EXPECT_EQ(vals[keys.IndexOf("Player")], "Ann");
  EXPECT_NE(picks[keys.IndexOf("AdminProfile")].find("Helpers"), std::string::npos);
  EXPECT_NE(labels[keys.IndexOf("Custom2")].find(" (Club)"), std::string::npos);
  EXPECT_EQ(labels[keys.IndexOf("Custom1")].find('('), std::string::npos);
  a.Cmd("AccountsEditRequest", R"("Action":"Edit","Accounts":["Nobody"])");
  EXPECT_EQ(Lines(a.Last()), "Account not found: Nobody");
  a.Cmd("AccountsEditRequest", R"("Action":"Edit","Accounts":[])");
  EXPECT_NE(Lines(a.Last()), "");
  a.Cmd("AccountsInit");
  const std::string init = a.Last();
  EXPECT_EQ(Items(init, "Custom"), "|Club|||");
  EXPECT_EQ(Field(init, "Count"), "1");
}

TEST_F(AccountCommandsTest, EditorAddsAndEditsAccounts) {
  Console a;
  LoginAdministrator(a);
  a.Cmd("AccountsEdit", R"("Action":"Add",)" + EditFields({{"Player", "Bob"}}));
  EXPECT_EQ(Lines(a.Last()), "No password specified");
  EXPECT_FALSE(AccountList().IsObject("Bob"));
  a.Cmd("AccountsEdit",
        R"("Action":"Add",)" + EditFields({{"Player", "Bob"}, {"PasswordHash", "nope"}}));
  EXPECT_EQ(Lines(a.Last()), "Invalid password hash");
  // The salt stays as sent; the hash digits are stored upper-cased.
  const std::string sent = "abcdef01-" + LowerCase(kHash.substr(9));
  a.Cmd("AccountsEdit",
        R"("Action":"Add",)" +
            EditFields({{"Player", "Bob"}, {"PasswordHash", sent}, {"Balance", "25"}}));
  EXPECT_EQ(Field(a.Last(), "Command"), "AccountsEditOk");
  ZRHold<TAccountData> bob = GetAccount("Bob");
  ASSERT_TRUE(bob);
  EXPECT_EQ(bob->PasswordHash(), "abcdef01-" + AsciiUpper(kHash.substr(9)));
  EXPECT_EQ(bob->Balance(), Cents(2500));
  EXPECT_EQ(bob->Creator(), "");  // the Administrator may write the Creator row
  EXPECT_EQ(Drain().back(), "Add:Bob");
  a.Cmd("AccountsEdit",
        R"("Action":"Add",)" + EditFields({{"Player", "BOB"}, {"PasswordHash", kHash}}));
  EXPECT_EQ(Lines(a.Last()), "Player BOB already exists");

  // "?" keeps the stored hash; a value for Player renames nothing.
  Player("Cat");
  a.Cmd("AccountsEdit",
        R"("Action":"Edit","Accounts":["Bob","Cat"],)" +
            EditFields(
                {{"Player", "Dan"}, {"PasswordHash", "?"}, {"Title", "VIP"}, {"Balance", "3"}}));
  EXPECT_EQ(Field(a.Last(), "Command"), "AccountsEditOk");
  EXPECT_EQ(bob->Player(), "Bob");
  EXPECT_EQ(bob->Title(), "VIP");
  EXPECT_EQ(bob->Balance(), Cents(300));
  EXPECT_EQ(bob->PasswordHash(), "abcdef01-" + AsciiUpper(kHash.substr(9)));
  EXPECT_FALSE(AccountList().IsObject("Dan"));
  const auto edited = Drain();
  EXPECT_EQ(edited.front(), "Pause:*");
  EXPECT_EQ(edited.back(), "Resume:*");
  // A single edit renames nothing either: the name keys the registry and the stored row.
  a.Cmd("AccountsEdit", R"("Action":"Edit","Accounts":["cat"],)" +
                            EditFields({{"Player", "Zed"}, {"PasswordHash", "?"}}));
  EXPECT_EQ(Field(a.Last(), "Command"), "AccountsEditOk");
  EXPECT_EQ(GetAccount("Cat")->Player(), "Cat");
  a.Cmd("AccountsEdit", R"("Action":"Edit","Accounts":["Nobody"],)" + EditFields({}));
  EXPECT_EQ(Lines(a.Last()), "Error locating account data for Nobody");
}

TEST_F(AccountCommandsTest, ALimitedAdministratorsNewAccountIsTheirs) {
  AddProfileAccount(
      "Rex", "Desk",
      R"({"acctAddButton":"ReadWrite","acctPlayer":"ReadWrite","acctPasswordHash":"ReadWrite","acctCreator":"ReadOnly","acctEmail":"ReadWrite"})");
  Console c;
  LoginAccount(c, "Rex");
  c.Queued();
  c.Cmd("AccountsEdit",
        R"("Action":"Add",)" +
            EditFields({{"Player", "Eve"}, {"Creator", "Boss"}, {"PasswordHash", kHash}}));
  EXPECT_EQ(Field(c.Last(), "Command"), "AccountsEditOk") << c.Last();
  ASSERT_TRUE(AccountList().IsObject("Eve"));
  EXPECT_EQ(GetAccount("Eve")->Creator(), "Rex");
  c.Cmd("AccountsEdit", R"("Action":"Edit","Accounts":["Eve"],)" + EditFields({}));
  EXPECT_EQ(Lines(c.Last()), "You do not have write access to the Edit feature");
}

TEST_F(AccountCommandsTest, DeleteRefusesLoggedInAndSeatedPlayersAndReturnsTheBalances) {
  Player("Ann", Cents(1234));
  Player("Sat", Cents(100));
  Player("Boss", 0, "Other");
  answers_.sessionID = [](const std::string& p) { return SameText(p, "Ghost") ? "S1" : ""; };
  answers_.seated = [](const std::string& p) { return SameText(p, "Sat"); };
  const Currency master = HouseAccounts().MasterBalance();
  Drain();
  Console a;
  LoginAdministrator(a);
  a.Cmd("AccountsDelete", R"("Accounts":["Ghost","Sat","Nobody","Ann"])");
  EXPECT_EQ(Lines(a.Last()),
            "Ghost is currently logged in (delete failed)|"
            "Sat is currently seated at one or more tables (delete failed)|"
            "Nobody account not found (delete failed)|Account deleted: 1");
  EXPECT_FALSE(AccountList().IsObject("Ann"));
  EXPECT_EQ(HouseAccounts().MasterBalance(), master + Cents(1234));
  const auto q = Drain();
  EXPECT_EQ(q.front(), "Pause:*");
  EXPECT_NE(std::find(q.begin(), q.end(), "Del:Ann"), q.end());
  AddProfileAccount("Rex", "Desk", R"({"acctDeleteButton":"ReadWrite"})");
  Console c;
  LoginAccount(c, "Rex");
  c.Queued();
  c.Cmd("AccountsDelete", R"("Accounts":["Boss"])");
  EXPECT_EQ(Lines(c.Last()), "NonCreator write access denied for: Boss|Account deleted: 0");
  // Chips on a table keep the account.
  answers_.ringChips = [](const std::string& p, bool primary) {
    return SameText(p, "Boss") && primary ? Cents(1) : Currency(0);
  };
  a.Cmd("AccountsDelete", R"("Accounts":["Boss"])");
  EXPECT_EQ(Lines(a.Last()),
            "Boss is currently seated at one or more tables (delete failed)|Account deleted: 0");
}

TEST_F(AccountCommandsTest, BalanceActionsBookTheOppositeOnMaster) {
  struct Case {
    const char* action;
    const char* amount;
    int64_t start;  // cents
    const char* reply;
    int64_t after;
  } cases[] = {
      {"Set", "10", 1000, "Accounts updated: 1", 1000},
      {"Set", "2.5", 1000, "Accounts updated: 1", 250},
      {"Inc", "5", 1000, "Accounts updated: 1", 1500},
      {"DecAllow", "15", 1000, "Accounts updated: 1", -500},
      {"DecZero", "15", 1000, "Accounts updated: 1", 0},
      {"DecSkip", "15", 1000, "Accounts updated: 1", 1000},
      {"DecSkip", "4", 1000, "Accounts updated: 1", 600},
      {"Inc", "0", 1000, "Amount is invalid: 0", 1000},
      {"DecAllow", "-5", 1000, "Amount is invalid: -5", 1000},
      {"Inc", "abc", 1000, "Amount is invalid: abc", 1000},
      {"Other", "5", 1000, "Accounts updated: 0", 1000},
  };
  Console a;
  LoginAdministrator(a);
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.action) + " " + k.amount);
    auto ann = Player("Ann", Cents(k.start));
    const Currency master = HouseAccounts().MasterBalance();
    a.Cmd("AccountsBalance", std::string(R"("Accounts":["ann"],"Action":")") + k.action +
                                 R"(","Amount":")" + k.amount + "\"");
    EXPECT_EQ(Lines(a.Last()), k.reply);
    EXPECT_EQ(ann->Balance(), Cents(k.after));
    EXPECT_EQ(HouseAccounts().MasterBalance() - master, Cents(k.start - k.after));
    ann->SetBalance(0, "test");
    HouseAccounts().IncMasterBalance(Cents(k.after), "test");
    AccountList().Clear(true);
  }
  Player("Ann");
  a.Cmd("AccountsBalance",
        R"("Accounts":["Ann","Nobody"],"Action":"Inc","Amount":"1","Primary":"No")");
  EXPECT_EQ(Lines(a.Last()), "Unknown account: Nobody|Accounts updated: 1");
  EXPECT_EQ(GetAccount("Ann")->Balance2(), Cents(100));
  AddProfileAccount("Rex", "Desk", R"({"acctBalance":"ReadWrite","acctBalance2":"ReadOnly"})");
  Console c;
  LoginAccount(c, "Rex");
  c.Queued();
  c.Cmd("AccountsBalance", R"("Accounts":["Ann"],"Action":"Inc","Amount":"1","Primary":"No")");
  EXPECT_EQ(Lines(c.Last()), "You do not have write access to this feature (acctBalance2)");
  c.Cmd("AccountsBalance", R"("Accounts":["Ann"],"Action":"Inc","Amount":"1")");
  EXPECT_EQ(Lines(c.Last()), "NonCreator write access denied for: Ann|Accounts updated: 0");
  c.Cmd("AccountsCalcTotal", R"("Accounts":["Ann","Rex"])");
  EXPECT_EQ(Lines(c.Last()),
            "Selected players: 0|Primary balance total: 0|Secondary balance total: 0");
  a.Cmd("AccountsCalcTotal", R"("Accounts":["Ann","Rex","Nobody"])");
  EXPECT_EQ(Lines(a.Last()),
            "Selected players: 2|Primary balance total: 0|Secondary balance total: 1");
  a.Cmd("AccountsLogBalance", R"("Accounts":["Ann"])");
  EXPECT_EQ(Lines(a.Last()), "Balance recorded to event log for Ann");
  EXPECT_NE(LogData().GetAllEvents().find("Balance2 for player Ann is 1"), std::string::npos);
  a.Cmd("AccountsLogBalance", R"("Accounts":["Ann","Rex"])");
  EXPECT_EQ(Lines(a.Last()), "Balance recorded to event log for 2 selected players");
}

TEST_F(AccountCommandsTest, PermissionAndTicketTokens) {
  auto ann = Player("Ann");
  auto bob = Player("Bob");
  Console a;
  LoginAdministrator(a);
  a.Cmd("AccountsPermission",
        R"("Action":"Add","Permission":"vip, waytoolongtokenname1","Accounts":["Ann","Bob"])");
  EXPECT_EQ(
      Lines(a.Last()),
      "Permission token \"waytoolongtokenname1\" is invalid (15 alphanumeric characters max)");
  EXPECT_EQ(ann->Permissions(), "");
  a.Cmd("AccountsPermission",
        R"("Action":"Add","Permission":"vip, gold","Accounts":["Ann","Bob","Nobody"])");
  EXPECT_EQ(Lines(a.Last()), "Accounts affected: 2 of 3");
  EXPECT_TRUE(ann->HasPermission("gold"));
  a.Cmd("AccountsPermission", R"("Action":"Find","Permission":"-vip","Accounts":[])");
  EXPECT_EQ(Items(a.Last(), "Accounts"), "");
  a.Cmd("AccountsPermission", R"("Action":"Remove","Permission":"gold","Accounts":["Ann"])");
  EXPECT_EQ(Lines(a.Last()), "Accounts affected: 1 of 1");
  a.Cmd("AccountsPermission", R"("Action":"Find","Permission":"gold","Accounts":[])");
  EXPECT_EQ(Items(a.Last(), "Accounts"), "Bob");
  a.Cmd("AccountsPermission", R"("Action":"Set","Permission":"","Accounts":["Ann","Bob"])");
  EXPECT_EQ(Lines(a.Last()), "Accounts affected: 2 of 2");
  EXPECT_EQ(bob->Permissions(), "");

  ann->AddTicket("T1", "test");
  ann->AddTicket("T1", "test");
  ann->AddTicket("T1", "test");
  bob->AddTicket("T1", "test");
  a.Cmd("AccountsTicket", R"("Action":"Find","Ticket":"T1","Accounts":[])");
  EXPECT_EQ(Items(a.Last(), "Accounts"), "Ann|Bob");
  a.Cmd("AccountsTicket", R"("Action":"Set","Ticket":"A, B!","Accounts":["Ann"])");
  EXPECT_EQ(Lines(a.Last()), "Ticket token is invalid:  B!");

  AddProfileAccount("Rex", "Desk", R"({"acctPermissions":"ReadOnly"})");
  Console c;
  LoginAccount(c, "Rex");
  c.Queued();
  c.Cmd("AccountsPermission", R"("Action":"Add","Permission":"x","Accounts":["Ann"])");
  EXPECT_EQ(Lines(c.Last()), "You do not have write access to account permissions");
  c.Cmd("AccountsTicket", R"("Action":"Find","Ticket":"x","Accounts":[])");
  EXPECT_EQ(Lines(c.Last()), "You do not have access to account tickets");
  c.Cmd("AccountsTransactions",
        R"("DateStart":"2000-01-01 00:00:00","DateEnd":"2100-01-01 00:00:00","Player":"")");
  const auto q = c.Queued();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(Lines(q[0]), "You do not have read access to the Transactions feature");
  EXPECT_EQ(Field(q[1], "Count"), "0");
  EXPECT_EQ(Field(q[1], "Source"), "[]");
}

TEST_F(AccountCommandsTest, TicketRemoveAllCountsEveryCopy) {
  settings_.push_back(std::make_unique<SettingOverride>(vtAllowDupeTickets, "Yes"));
  auto ann = Player("Ann");
  for (int i = 0; i < 3; ++i) ann->AddTicket("T1", "test");
  ASSERT_EQ(ann->HasTicket("T1"), 3);
  Console a;
  LoginAdministrator(a);
  a.Cmd("AccountsTicket", R"("Action":"RemoveOne","Ticket":"T1","Accounts":["Ann"])");
  EXPECT_EQ(Lines(a.Last()), "Accounts affected: 1 of 1|Total tickets removed: 1");
  a.Cmd("AccountsTicket", R"("Action":"RemoveAll","Ticket":"T1","Accounts":["Ann","Nobody"])");
  EXPECT_EQ(Lines(a.Last()), "Accounts affected: 1 of 2|Total tickets removed: 2");
}

// The console's doors that create or set money refuse, moving nothing, whatever would take a
// balance, the house balance it is booked against or the Players total past 10^14 units.
TEST_F(AccountCommandsTest, BalanceBoundRefusedAtEveryConsoleMoneyDoor) {
  const std::string refused =
      "Balance limit exceeded: no balance may go beyond +/-100,000,000,000,000";
  Console a;
  LoginAdministrator(a);
  auto ann = Player("Ann", 0);
  a.Cmd("AccountsBalance", R"("Accounts":["Ann"],"Action":"Set","Amount":"99999999999999")");
  ASSERT_EQ(Lines(a.Last()), "Accounts updated: 1");
  std::filesystem::create_directories(dir_ + "Export");
  std::ofstream(dir_ + "Export/big.txt")
      << "{\"FileType\":\"AccountSettings\"}\r\n{\"Player\":\"Zed\",\"PasswordHash\":\"" << kHash
      << "\",\"Email\":\"z@example.com\",\"Avatar\":\"1\",\"Balance\":\"2\"}\r\n";
  struct Case {
    std::string command, args, reply;
  };
  const Case cases[] = {
      {"AccountsBalance", R"("Accounts":["Ann"],"Action":"Inc","Amount":"1.01")",
       refused + ": Ann|Accounts updated: 0"},
      {"AccountsBalance", R"("Accounts":["Ann"],"Action":"Set","Amount":"100000000000000.01")",
       refused + ": Ann|Accounts updated: 0"},
      {"AccountsBalance", R"("Accounts":["Ann"],"Action":"DecAllow","Amount":"200000000000000")",
       refused + ": Ann|Accounts updated: 0"},
      {"AccountsBalance", R"("Accounts":["Ann"],"Action":"Inc","Amount":"922337203685477")",
       refused + ": Ann|Accounts updated: 0"},
      {"AccountsEdit",
       R"("Action":"Edit","Accounts":["Ann"],)" +
           EditFields({{"PasswordHash", "?"}, {"Title", "VIP"}, {"Balance", "100000000000001"}}),
       refused},
      // Bob's balance would fit, the Players total would not.
      {"AccountsEdit",
       R"("Action":"Add",)" +
           EditFields({{"Player", "Bob"}, {"PasswordHash", kHash}, {"Balance", "2"}}),
       refused},
      {"AccountsImport", "\"File\":\"big.txt\"",
       "Error importing \"Zed\": " + refused + "|Accounts imported: 0"},
      {"HouseAction", R"("Action":"DecMasterBalance","Amount":"2")", refused},
      {"HouseAction", R"("Action":"IncRakeBalance","Amount":"100000000000000.01")", refused},
      {"HouseAction", R"("Action":"SetRingBalance","Amount":"-100000000000001","Primary":"No")",
       refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args);
    Currency before[6], after[6];
    HouseAccounts().GetAll(before[0], before[1], before[2], before[3], before[4], before[5]);
    a.Cmd(c.command, c.args);
    EXPECT_EQ(Lines(a.Last()), c.reply);
    HouseAccounts().GetAll(after[0], after[1], after[2], after[3], after[4], after[5]);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(HouseAccounts().RingBalance2(), 0);
    EXPECT_EQ(ann->Balance(), kBalanceBound - kCurrencyUnit);
    EXPECT_EQ(ann->Title(), "");
    EXPECT_FALSE(GetAccount("Bob"));
    EXPECT_FALSE(GetAccount("Zed"));
  }
  // Up to the bound itself is fine.
  a.Cmd("AccountsBalance", R"("Accounts":["Ann"],"Action":"Inc","Amount":"1")");
  EXPECT_EQ(Lines(a.Last()), "Accounts updated: 1");
  EXPECT_EQ(ann->Balance(), kBalanceBound);
  a.Cmd("AccountsBalance", R"("Accounts":["Ann"],"Action":"Set","Amount":"0")");
}

// Once Accounts.db has stopped saving, the console's doors that move or create money refuse
// with the tables' text and move nothing; every other change of an account or a rights
// profile refuses with its own and changes nothing either.
TEST_F(AccountCommandsTest, ChangesRefusedWhileTheStoreCannotSave) {
  LoadAccountsNotSaving(dir_, [this] {
    module_.reset();
    module_ = std::make_unique<ScopedAccountsModule>();
  });
  books_ = HouseAccounts().BooksTotal(true);
  books2_ = HouseAccounts().BooksTotal(false);
  auto ann = Player("Ann", Cents(3000));
  ann->AddTicket("T1", "test");
  Console a;
  LoginAdministrator(a);
  const std::string refused = kMoneyNotSavedText;
  struct Case {
    std::string command, args, reply;
  };
  const Case cases[] = {
      {"AccountsBalance", R"("Accounts":["Ann"],"Action":"Inc","Amount":"1")", refused},
      {"AccountsBalance", R"("Accounts":["Ann"],"Action":"Set","Amount":"0","Primary":"No")",
       refused},
      {"AccountsEdit",
       R"("Action":"Edit","Accounts":["Ann"],)" +
           EditFields({{"PasswordHash", "?"}, {"Balance", "40"}}),
       refused},
      {"AccountsEdit",
       R"("Action":"Add",)" +
           EditFields({{"Player", "Bob"}, {"PasswordHash", kHash}, {"Balance", "2"}}),
       refused},
      {"AccountsTicket", R"("Action":"Add","Ticket":"T2","Accounts":["Ann"])", refused},
      {"AccountsTicket", R"("Action":"RemoveOne","Ticket":"T1","Accounts":["Ann"])", refused},
      {"AccountsTicket", R"("Action":"Set","Ticket":"T2","Accounts":["Ann"])", refused},
      {"AccountsEdit",
       R"("Action":"Edit","Accounts":["Ann"],)" +
           EditFields({{"PasswordHash", "?"}, {"Balance", "30"}, {"Tickets", "T1, T2"}}),
       refused},
      {"AccountsEdit",
       R"("Action":"Add",)" +
           EditFields({{"Player", "Bob"}, {"PasswordHash", kHash}, {"Tickets", "T2"}}),
       refused},
      {"AccountsDelete", R"("Accounts":["Ann"])",
       "Ann: " + refused + " (delete failed)|Account deleted: 0"},
      {"HouseAction", R"("Action":"IncRakeBalance","Amount":"5")", refused},
      {"HouseAction", R"("Action":"SetMasterBalance","Amount":"5","Primary":"No")", refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args);
    Currency before[6], after[6];
    HouseAccounts().GetAll(before[0], before[1], before[2], before[3], before[4], before[5]);
    const Currency master2 = HouseAccounts().MasterBalance2();
    a.Cmd(c.command, c.args);
    EXPECT_EQ(Lines(a.Last()), c.reply);
    HouseAccounts().GetAll(after[0], after[1], after[2], after[3], after[4], after[5]);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(HouseAccounts().MasterBalance2(), master2);
    EXPECT_EQ(ann->Balance(), Cents(3000));
    EXPECT_EQ(ann->HasTicket("T1"), 1);
    EXPECT_EQ(ann->HasTicket("T2"), 0);
    EXPECT_TRUE(GetAccount("Ann"));
    EXPECT_FALSE(GetAccount("Bob"));
  }
  // The editor sends every row back: tickets and balance as they are stored change no money,
  // and reach the account's own refusal.
  a.Cmd("AdminRightsProfiles", "");
  const std::string hash = ann->PasswordHash();
  const Case others[] = {
      {"AccountsPermission", R"("Action":"Add","Permission":"vip","Accounts":["Ann"])", ""},
      {"AccountsPermission", R"("Action":"Set","Permission":"vip","Accounts":["Ann"])", ""},
      {"AccountsEdit",
       R"("Action":"Edit","Accounts":["Ann"],)" +
           EditFields(
               {{"PasswordHash", "?"}, {"Balance", "30"}, {"Tickets", " T1 "}, {"Title", "VIP"}}),
       ""},
      {"AccountsEdit",
       R"("Action":"Edit","Accounts":["Ann"],)" +
           EditFields({{"PasswordHash", StoredHash("new", "abcdef02")},
                       {"Balance", "30"},
                       {"Tickets", "T1"}}),
       ""},
      {"AccountsEdit",
       R"("Action":"Add",)" + EditFields({{"Player", "Bob"}, {"PasswordHash", kHash}}), ""},
      {"AdminRightsSet", R"("Profile":"Floor","Rights":"{\"acctBalance\":\"ReadWrite\"}")", ""},
  };
  for (const Case& c : others) {
    SCOPED_TRACE(c.command + " " + c.args);
    a.Cmd(c.command, c.args);
    EXPECT_EQ(Lines(a.Last()), kAccountNotSavedText);
    EXPECT_EQ(ann->Title(), "");
    EXPECT_EQ(ann->Permissions(), "");
    EXPECT_EQ(ann->PasswordHash(), hash);
    EXPECT_FALSE(GetAccount("Bob"));
    EXPECT_FALSE(AdminRights().ProfileExists("Floor"));
  }
}

TEST_F(AccountCommandsTest, HouseActions) {
  AddProfileAccount("Rex", "Desk", R"({"acctHouseButton":"ReadOnly"})");
  Console c;
  LoginAccount(c, "Rex");
  c.Queued();
  c.Cmd("HouseAction", R"("Action":"DecRakeBalance","Amount":"5")");
  EXPECT_EQ(Lines(c.Last()), "You do not have write to the House feature");
  c.Cmd("HouseAction", R"("Action":"LogBalances","Amount":"")");
  EXPECT_EQ(Lines(c.Last()), "Amount is invalid: ");
  c.Cmd("HouseAction", R"("Action":"LogBalances","Amount":"0","Primary":"No")");
  EXPECT_EQ(Lines(c.Last()), "Secondary house balances recorded to event log");
  EXPECT_NE(LogData().GetAllEvents().find("Entry Fee2 Account balance is 0"), std::string::npos);
  c.Cmd("HouseAction", R"("Action":"UpdateBalances","Amount":"0")");
  EXPECT_EQ(Field(c.Last(), "Command"), "HouseAction");

  Console a;
  LoginAdministrator(a);
  const Currency rake = HouseAccounts().RakeBalance();
  a.Cmd("HouseAction", R"("Action":"DecRakeBalance","Amount":"5")");
  EXPECT_EQ(HouseAccounts().RakeBalance(), rake - Cents(500));
  EXPECT_EQ(Field(a.Last(), "Rake"),
            ApplyCurrencyMask(FormatAmountThousands(rake - Cents(500)), true));
  a.Cmd("HouseAction", R"("Action":"IncRakeBalance","Amount":"5")");
  a.Cmd("HouseAction", R"("Action":"Sideways","Amount":"5")");
  EXPECT_EQ(Lines(a.Last()), "Unknown House Action: Sideways");
}

}  // namespace
}  // namespace zr::test

namespace zr::test {
namespace {

TEST_F(AccountCommandsTest, ASecondLoginLogsTheFirstConsoleOut) {
  AddProfileAccount("Rex", "Desk", "{}");
  Console first, other, second;
  LoginAdministrator(first);
  LoginAccount(other, "Rex");
  other.Queued();
  LoginAdministrator(second, "55667788");
  const auto q = first.Queued();
  ASSERT_FALSE(q.empty());
  EXPECT_EQ(Field(q.back(), "Command"), "AdminLogout");
  EXPECT_EQ(Field(q.back(), "Message"),
            "Your session has been terminated. Another user with this ID "
            "(Administrator) has logged in from another location.");
  EXPECT_EQ(first.Session()->UserName(), "");
  EXPECT_EQ(second.Session()->UserName(), "Administrator");
  EXPECT_EQ(other.Session()->UserName(), "Rex");
  EXPECT_TRUE(other.Queued().empty());
}

}  // namespace
}  // namespace zr::test

namespace zr::test {
namespace {

// A read of PlayerData.db that cannot finish is said: the console is never handed the rows
// read before it as the whole list, nor a notes file that lacks a player's notes.
TEST_F(AccountCommandsTest, PlayerDataReadsThatCannotFinishAreSaid) {
  Player("Ann");
  ASSERT_TRUE(PlayerData().OpenDB());
  PlayerData().AddTransaction("Ann", "Primary", "5", "5", "test");
  PlayerData().SaveNote("Ann", "Bob", "3", "Yes", "bluffs", true);
  PlayerData().Shutdown();  // the writer has stored everything queued
  ASSERT_TRUE(PlayerData().OpenDB());
  Console a;
  LoginAdministrator(a);
  struct Case {
    std::string table, command, args, count;  // count: of the packet that follows, if any
  };
  const Case cases[] = {
      {"Transactions", "AccountsTransactions",
       R"("DateStart":"0000-00-00 00:00:00","DateEnd":"9999-12-31 23:59:59","Player":"")", "0"},
      {"Notes", "AccountsExportNotes", R"("File":"notes.txt","Accounts":["Ann"])", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    DropStoreTable(dir_ + "PlayerData.db", c.table);
    a.Cmd(c.command, c.args);
    const std::vector<std::string> sent = a.Queued();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(Lines(sent.front()), kPlayerDataUnreadableText);
    EXPECT_EQ(Field(sent.back(), "Count"), c.count);
    EXPECT_EQ(Items(sent.back(), "Player"), "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "Export/notes.txt"));
  PlayerData().Shutdown();
}

TEST_F(AccountCommandsTest, TransactionsOnlyOfReadableAccounts) {
  Player("Ann", 0, "Rex");
  Player("Bob", 0, "Other");
  ASSERT_TRUE(PlayerData().OpenDB());
  PlayerData().AddTransaction("Ann", "Primary", "5", "5", "test");
  PlayerData().AddTransaction("Bob", "Primary", "7", "7", "test");
  PlayerData().Shutdown();  // the writer has stored everything queued
  ASSERT_TRUE(PlayerData().OpenDB());
  AddProfileAccount("Rex", "Desk", R"({"acctTransactionsButton":"ReadOnly"})");
  Console c, a;
  LoginAccount(c, "Rex");
  LoginAdministrator(a);
  c.Queued();
  const std::string range =
      R"("DateStart":"0000-00-00 00:00:00","DateEnd":"9999-12-31 23:59:59","Player":"")";
  c.Cmd("AccountsTransactions", range);
  std::string reply = c.Last();
  EXPECT_EQ(Field(reply, "Count"), "1");
  EXPECT_EQ(Items(reply, "Player"), "Ann");
  EXPECT_EQ(Items(reply, "Change"), "5");
  a.Cmd("AccountsTransactions", range);
  EXPECT_EQ(Field(a.Last(), "Count"), "2");
  PlayerData().Shutdown();
}

}  // namespace
}  // namespace zr::test

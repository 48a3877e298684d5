#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "accounts/AccountSettings.h"
#include "accounts/Accounts.h"
#include "accounts/AccountsStore.h"
#include "accounts/BalanceBound.h"
#include "accounts/PData.h"
#include "api/APIAccounts.h"
#include "api/APIDispatch.h"
#include "api/APIHost.h"
#include "api/APITestSupport.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/SysSettings.h"
#include "ring/RingGames.h"
#include "support/AccountAnswers.h"
#include "support/Amounts.h"
#include "support/DroppedTable.h"
#include "support/PlayerDataNotSaving.h"
#include "support/RingGameTestAccess.h"
#include "tournaments/Tournaments.h"

namespace zr::test {
namespace {

class AccountCommands : public APITest {
 protected:
  void SetUp() override {
    APITest::SetUp();
    LoadStore();
    Set(vtBalanceStarting, "0");
    Set(vtBalanceStarting2, "0");
  }
  // Master + Player per currency: what the site holds, which no account command changes.
  static Currency Total(bool primary) {
    return primary ? HouseAccounts().MasterBalance() + HouseAccounts().PlayerBalance()
                   : HouseAccounts().MasterBalance2() + HouseAccounts().PlayerBalance2();
  }
};

TEST_F(AccountCommands, DecBalanceModesAndRefusals) {
  struct Case {
    std::string query, reply;
    int64_t balanceCents;
  };
  // Each case starts from a balance of 30.
  const Case cases[] = {
      {"Command=AccountsDecBalance&Player=ann&Amount=50",
       "Result=Ok\r\nAmount=50\r\nBalance=-20\r\n", -2000},
      {"Command=AccountsDecBalance&Player=ann&Amount=50&Negative=allow",
       "Result=Ok\r\nAmount=50\r\nBalance=-20\r\n", -2000},
      {"Command=AccountsDecBalance&Player=ann&Amount=50&Negative=ZERO",
       "Result=Ok\r\nAmount=30\r\nBalance=0\r\n", 0},
      {"Command=AccountsDecBalance&Player=ann&Amount=50&Negative=Skip",
       "Result=Ok\r\nAmount=0\r\nBalance=30\r\n", 3000},
      {"Command=AccountsDecBalance&Player=ann&Amount=12.5&JSON=yes",
       "{\"Result\":\"Ok\",\"Amount\":12.50,\"Balance\":17.50}", 1750},
      {"Command=AccountsDecBalance&Player=ann&Amount=5&Negative=maybe",
       "Result=Error\r\nError=Invalid Negative", 3000},
      {"Command=AccountsDecBalance&Player=ann&Amount=0", "Result=Error\r\nError=Invalid Amount",
       3000},
      {"Command=AccountsDecBalance&Player=ann&Amount=-5", "Result=Error\r\nError=Invalid Amount",
       3000},
      {"Command=AccountsDecBalance&Player=ann&Amount=ten", "Result=Error\r\nError=Invalid Amount",
       3000},
      {"Command=AccountsDecBalance&Player=bob&Amount=5", "Result=Error\r\nError=Unknown account",
       3000},
      {"Command=AccountsIncBalance&Player=ANN&Amount=0.01", "Result=Ok\r\nBalance=30.01\r\n", 3001},
      {"Command=AccountsIncBalance&Player=ann&Amount=-1", "Result=Error\r\nError=Invalid Amount",
       3000},
      {"Command=AccountsIncBalance&Player=nobody&Amount=1&JSON=yes",
       "{\"Result\":\"Error\",\"Error\":\"Unknown account\"}", 3000},
  };
  auto acct = AddAccount("Ann", C(30));
  for (const Case& c : cases) {
    const Currency before = Total(true), master = HouseAccounts().MasterBalance();
    EXPECT_EQ(Run(c.query), c.reply) << c.query;
    EXPECT_EQ(acct->Balance(), c.balanceCents * kCurrencyUnit / 100) << c.query;
    EXPECT_EQ(Total(true), before) << c.query;
    // The house moved by exactly what the account did.
    EXPECT_EQ(HouseAccounts().MasterBalance() - master, C(30) - acct->Balance()) << c.query;
    // Back to 30 for the next case, booked against the house as well.
    const Currency net = acct->SetBalance(C(30), "test");
    HouseAccounts().IncMasterBalance(-net, "test");
  }
  EXPECT_EQ(acct->Balance2(), 0);
}

// Every API door that creates or sets money refuses, moving nothing, a change that would take
// a balance, the house balance it is booked against or the Players total past 10^14 units.
TEST_F(AccountCommands, BalanceBoundRefusedAtEveryMoneyDoor) {
  const Currency bound = C(100'000'000'000'000);
  const std::string refused =
      "Result=Error\r\nError=Balance limit exceeded: no balance may go beyond "
      "+/-100,000,000,000,000";
  struct Case {
    std::string query;
    bool ok;
  };
  // Each case starts with Ann one unit below the bound, Bob at 0 and the house at 0.
  const Case cases[] = {
      {"Command=AccountsIncBalance&Player=ann&Amount=1", true},
      {"Command=AccountsIncBalance&Player=ann&Amount=1.01", false},
      {"Command=AccountsIncBalance&Player=ann&Amount=99999999999999", false},
      {"Command=AccountsIncBalance&Player=ann&Amount=922337203685477", false},
      {"Command=AccountsIncBalance2&Player=ann&Amount=100000000000000", true},
      {"Command=AccountsIncBalance2&Player=ann&Amount=100000000000000.01", false},
      // Bob's own balance and Master would fit, the Players total would not.
      {"Command=AccountsIncBalance&Player=bob&Amount=1", true},
      {"Command=AccountsIncBalance&Player=bob&Amount=2", false},
      {"Command=AccountsDecBalance&Player=ann&Amount=100000000000000", true},
      {"Command=AccountsDecBalance&Player=ann&Amount=100000000000000.01", false},
      {"Command=AccountsDecBalance&Player=ann&Amount=300000000000000&Negative=zero", true},
      {"Command=AccountsDecBalance&Player=bob&Amount=100000000000001&Negative=skip", true},
      {"Command=AccountsDecBalance&Player=bob&Amount=100000000000001", false},
      {"Command=AccountsEdit&Player=ann&Balance=100000000000000", true},
      {"Command=AccountsEdit&Player=ann&Balance=100000000000001&Title=Boss", false},
      {"Command=AccountsEdit&Player=bob&Balance=2", false},
      {"Command=AccountsEdit&Player=bob&Balance=-100000000000000", true},
      {"Command=AccountsEdit&Player=bob&Balance=-100000000000001", false},
      {"Command=AccountsAdd&Player=Cal&PW=x&Email=c@x.org&Balance=1", true},
      {"Command=AccountsAdd&Player=Cal&PW=x&Email=c@x.org&Balance=2", false},
      {"Command=AccountsAdd&Player=Cal&PW=x&Email=c@x.org&Balance2=100000000000001", false},
      {"Command=SystemAccount&Account=Master&Action=Dec&Amount=100000000000000", true},
      {"Command=SystemAccount&Account=Master&Action=Dec&Amount=100000000000000.01", false},
      {"Command=SystemAccount&Account=Rake&Action=Inc&Amount=100000000000000", true},
      {"Command=SystemAccount&Account=Rake&Action=Inc&Amount=100000000000001", false},
      {"Command=SystemAccount&Account=Ring&Action=Set&Amount=-100000000000001", false},
      {"Command=SystemAccount2&Account=Master2&Action=Set&Amount=100000000000000", true},
      {"Command=SystemAccount2&Account=Master2&Action=Set&Amount=100000000000000.01", false},
  };
  for (const std::string name : {"Ann", "Bob"})
    ASSERT_EQ(Run("Command=AccountsAdd&Player=" + name + "&PW=x&Email=" + name + "@x.org"),
              "Result=Ok\r\nBalance=0\r\nBalance2=0\r\n");
  const std::shared_ptr<TAccountData> ann = GetAccount("Ann").ptr(), bob = GetAccount("Bob").ptr();
  for (const Case& c : cases) {
    if (GetAccount("Cal")) {
      ASSERT_EQ(DeleteAccount("Cal", "test"), daDeleted);
    }
    ann->SetBalance(bound - C(1), "test");
    ann->SetBalance2(0, "test");
    ann->SetTitle("");
    bob->SetBalance(0, "test");
    for (int b = 0; b < kHouseBalanceCount; ++b)
      HouseAccounts().SetBalance(static_cast<THouseBalance>(b), 0, "test");
    Currency before[6], before2[6], after[6], after2[6];
    HouseAccounts().GetAll(before[0], before[1], before[2], before[3], before[4], before[5]);
    HouseAccounts().GetAll2(before2[0], before2[1], before2[2], before2[3], before2[4], before2[5]);
    const Currency annBefore = ann->Balance(), bobBefore = bob->Balance(), ann2 = ann->Balance2();
    const std::string reply = Run(c.query);
    HouseAccounts().GetAll(after[0], after[1], after[2], after[3], after[4], after[5]);
    HouseAccounts().GetAll2(after2[0], after2[1], after2[2], after2[3], after2[4], after2[5]);
    for (int i = 0; i < 6; ++i) {
      EXPECT_TRUE(InBalanceBound(after[i]) && InBalanceBound(after2[i])) << c.query;
      if (!c.ok) {
        EXPECT_TRUE(after[i] == before[i] && after2[i] == before2[i]) << c.query;
      }
    }
    if (c.ok) {
      EXPECT_EQ(reply.rfind("Result=Ok", 0), 0u) << c.query << ": " << reply;
      continue;
    }
    EXPECT_EQ(reply, refused) << c.query;
    EXPECT_EQ(ann->Balance(), annBefore) << c.query;
    EXPECT_EQ(ann->Balance2(), ann2) << c.query;
    EXPECT_EQ(bob->Balance(), bobBefore) << c.query;
    EXPECT_EQ(ann->Title(), "") << c.query;
    EXPECT_FALSE(GetAccount("Cal")) << c.query;
  }
}

TEST_F(AccountCommands, SecondaryBalanceMovesMaster2) {
  auto acct = AddAccount("Cy", 0, C(10));
  EXPECT_EQ(Run("Command=AccountsIncBalance2&Player=cy&Amount=5"), "Result=Ok\r\nBalance2=15\r\n");
  EXPECT_EQ(HouseAccounts().MasterBalance2(), C(-5));
  EXPECT_EQ(Run("Command=AccountsDecBalance2&Player=cy&Amount=20&Negative=Zero"),
            "Result=Ok\r\nAmount=15\r\nBalance2=0\r\n");
  EXPECT_EQ(HouseAccounts().MasterBalance2(), C(10));
  EXPECT_EQ(HouseAccounts().MasterBalance(), 0);
  EXPECT_EQ(Run("Command=SystemBalance2"),
            "Result=Ok\r\nMaster2=10\r\nRing2=0\r\nRake2=0\r\nTourney2=0\r\nEntryFee2=0\r\nHouse2="
            "10\r\nPlayers2=0\r\n");
}

TEST_F(AccountCommands, AddPasswordAndHouseBooking) {
  Set(vtBalanceStarting, "100");
  const Currency total = Total(true);
  EXPECT_EQ(Run("Command=AccountsAdd&Player=Dora&PW=pass1&Email=d@x.org&Balance2=3"),
            "Result=Ok\r\nBalance=100\r\nBalance2=3\r\n");
  EXPECT_EQ(HouseAccounts().MasterBalance(), C(-100));
  EXPECT_EQ(HouseAccounts().MasterBalance2(), C(-3));
  EXPECT_EQ(Total(true), total);
  EXPECT_EQ(Run("Command=AccountsPassword&Player=dora&PW=pass1"), "Result=Ok\r\nVerified=Yes\r\n");
  EXPECT_EQ(Run("Command=AccountsPassword&Player=dora&PW=Pass1&JSON=yes"),
            "{\"Result\":\"Ok\",\"Verified\":\"No\"}");
  EXPECT_EQ(Run("Command=AccountsPassword&Player=dora"),
            "Result=Error\r\nError=Missing PW parameter");
  EXPECT_EQ(Run("Command=AccountsPassword&Player=zed&PW=x"),
            "Result=Error\r\nError=Unknown player");
  EXPECT_EQ(Run("Command=AccountsAdd&Player=DORA&PW=x&Email=dora@x.org"),
            "Result=Error\r\nError=Account already exists");
  EXPECT_EQ(Run("Command=AccountsAdd&Player=Eve"),
            "Result=Error\r\nError=No password (or invalid hash) specified");
  EXPECT_EQ(Run("Command=AccountsAdd&Player=Eve&PWHash=abcd-1234"),
            "Result=Error\r\nError=No password (or invalid hash) specified");
  // The failed adds moved no money and created nothing.
  EXPECT_EQ(HouseAccounts().MasterBalance(), C(-100));
  EXPECT_FALSE(GetAccount("Eve"));

  // A lower-case hash is stored with its hash digits upper-cased and its salt as sent.
  const std::string hash = MakePasswordHash("pw2", "abcdef01");
  std::string lower = hash;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(Run("Command=AccountsAdd&Player=Finn&PWHash=" + lower + "&Email=finn@x.org"),
            "Result=Ok\r\nBalance=100\r\nBalance2=0\r\n");
  ASSERT_TRUE(GetAccount("finn"));
  EXPECT_EQ(GetAccount("finn")->PasswordHash(), "abcdef01-" + hash.substr(9));
  EXPECT_EQ(Run("Command=AccountsPassword&Player=Finn&PW=pw2"), "Result=Ok\r\nVerified=Yes\r\n");
  // PW wins over PWHash.
  EXPECT_EQ(Run("Command=AccountsAdd&Player=Gus&PW=one&PWHash=" + hash + "&Email=gus@x.org"),
            "Result=Ok\r\nBalance=100\r\nBalance2=0\r\n");
  EXPECT_EQ(Run("Command=AccountsPassword&Player=gus&PW=one"), "Result=Ok\r\nVerified=Yes\r\n");
}

TEST_F(AccountCommands, GetListAndEditNeverShowTheHash) {
  ASSERT_EQ(Run("Command=AccountsAdd&Player=Hal&PW=x&Title=Boss&Balance=7&Email=hal@x.org"),
            "Result=Ok\r\nBalance=7\r\nBalance2=0\r\n");
  const std::string got = Run("Command=AccountsGet&Player=hal");
  EXPECT_EQ(got.rfind("Result=Ok\r\nPlayer=Hal\r\n", 0), 0u) << got;
  EXPECT_NE(got.find("Title=Boss\r\n"), std::string::npos);
  EXPECT_NE(got.find("Balance=7\r\n"), std::string::npos);
  EXPECT_EQ(got.find("PWHash"), std::string::npos);
  EXPECT_EQ(got.find("PW="), std::string::npos);
  const std::string gotJson = Run("Command=AccountsGet&Player=hal&JSON=yes");
  EXPECT_NE(gotJson.find("\"Title\":\"Boss\""), std::string::npos) << gotJson;
  EXPECT_NE(gotJson.find("\"Balance\":7"), std::string::npos) << gotJson;
  // The run-time amounts are numbers (a JSON reader refuses an empty value).
  EXPECT_NE(gotJson.find("\"RingChips\":0,\"RingChips2\":0,\"RegChips\":0,\"RegChips2\":0,"),
            std::string::npos)
      << gotJson;
  EXPECT_NE(got.find("RingChips=0\r\n"), std::string::npos) << got;
  const std::string listed = Run("Command=AccountsList&Fields=Player,RingChips,SessionID&JSON=yes");
  EXPECT_NE(listed.find("\"RingChips\":[0"), std::string::npos) << listed;
  EXPECT_EQ(Run("Command=AccountsGet&Player=nobody"), "Result=Error\r\nError=Unknown account");

  ASSERT_EQ(Run("Command=AccountsAdd&Player=Ida&PW=y&Email=ida@x.org"),
            "Result=Ok\r\nBalance=0\r\nBalance2=0\r\n");
  EXPECT_EQ(Run("Command=AccountsList&Players=hal"), "Result=Ok\r\nAccounts=2\r\n");
  EXPECT_EQ(Run("Command=AccountsList&Fields=Player,Balance,PWHash&Players=hal"),
            "Result=Ok\r\nAccounts=1\r\nPlayer1=Hal\r\nBalance1=7\r\n");
  EXPECT_EQ(Run("Command=AccountsList&Fields=player,balance&JSON=yes"),
            "{\"Result\":\"Ok\",\"Accounts\":2,\"Player\":[\"Hal\",\"Ida\"],\"Balance\":[7,0]}");

  // Edit: the balance row goes through the balance operations, the house pays.
  const Currency total = Total(true);
  EXPECT_EQ(Run("Command=AccountsEdit&Player=HAL&Balance=10&Title=Chief"), "Result=Ok");
  EXPECT_EQ(GetAccount("hal")->Balance(), C(10));
  EXPECT_EQ(GetAccount("hal")->Title(), "Chief");
  EXPECT_EQ(Total(true), total);
  EXPECT_EQ(Run("Command=AccountsEdit&Player=hal&PWHash=bad"),
            "Result=Error\r\nError=Invalid password hash");
  EXPECT_EQ(Run("Command=AccountsEdit&Player=zz"), "Result=Error\r\nError=Account not found");
  EXPECT_EQ(Run("Command=AccountsEdit&Player=hal&PW=new"), "Result=Ok");
  EXPECT_EQ(Run("Command=AccountsPassword&Player=hal&PW=new"), "Result=Ok\r\nVerified=Yes\r\n");
  const auto events = Events();
  EXPECT_NE(std::find(events.begin(), events.end(), "Account|Hal edited (*API*)"), events.end());
}

TEST_F(AccountCommands, DeleteReturnsBalancesToTheHouse) {
  ASSERT_EQ(Run("Command=AccountsAdd&Player=Joe&PW=x&Balance=40&Balance2=2&Email=joe@x.org"),
            "Result=Ok\r\nBalance=40\r\nBalance2=2\r\n");
  const Currency t1 = Total(true), t2 = Total(false);
  {
    TAccountAnswers answers;
    answers.tourneyChips = [](const std::string&, bool primary) { return primary ? C(5) : 0; };
    ScopedAccountAnswers bound(answers);
    EXPECT_EQ(Run("Command=AccountsDelete&Player=joe"),
              "Result=Error\r\nError=Player currently seated at one or more tables");
  }
  EXPECT_TRUE(GetAccount("joe"));
  EXPECT_EQ(Run("Command=AccountsDelete&Player=joe"), "Result=Ok");
  EXPECT_FALSE(GetAccount("joe"));
  EXPECT_EQ(HouseAccounts().MasterBalance(), 0);
  EXPECT_EQ(HouseAccounts().MasterBalance2(), 0);
  EXPECT_EQ(Total(true), t1);
  EXPECT_EQ(Total(false), t2);
  EXPECT_EQ(Run("Command=AccountsDelete&Player=joe"), "Result=Error\r\nError=Unknown account");
}

TEST_F(AccountCommands, PermissionsAndTickets) {
  AddAccount("Kim");
  struct Case {
    std::string query, reply;
  };
  const Case cases[] = {
      {"Command=AccountsPermission&Player=kim&Action=add",
       "Result=Error\r\nError=No Permission specified"},
      {"Command=AccountsPermission&Player=kim&Permission=VIP",
       "Result=Error\r\nError=No Action specified"},
      {"Command=AccountsPermission&Player=x&Permission=VIP&Action=add",
       "Result=Error\r\nError=Unknown Player specified"},
      {"Command=AccountsPermission&Player=kim&Permission=V-IP&Action=add",
       "Result=Error\r\nError=Permission is invalid"},
      {"Command=AccountsPermission&Player=kim&Permission=VIP&Action=Add", "Result=Ok"},
      {"Command=AccountsPermission&Player=kim&Permission=VIP&Action=add",
       "Result=Error\r\nError=Permission already assigned"},
      {"Command=AccountsPermission&Player=kim&Permission=vip&Action=query",
       "Result=Ok\r\nQuery=No\r\n"},
      {"Command=AccountsPermission&Player=kim&Permission=VIP&Action=query&JSON=yes",
       "{\"Result\":\"Ok\",\"Query\":\"Yes\"}"},
      {"Command=AccountsPermission&Player=kim&Permission=VIP&Action=drop",
       "Result=Error\r\nError=Action parameter is invalid"},
      {"Command=AccountsPermission&Player=kim&Permission=VIP&Action=remove", "Result=Ok"},
      {"Command=AccountsPermission&Player=kim&Permission=VIP&Action=remove",
       "Result=Error\r\nError=Permission not found"},
      {"Command=AccountsTicket&Player=kim&Ticket=T1&Action=add", "Result=Ok"},
      {"Command=AccountsTicket&Player=kim&Ticket=T1&Action=add",
       "Result=Error\r\nError=Ticket already assigned"},
      {"Command=AccountsTicket&Player=kim&Ticket=T1&Action=query",
       "Result=Ok\r\nQuery=Yes\r\nCount=1\r\n"},
      {"Command=AccountsTicket&Player=kim&Ticket=T1&Action=remove", "Result=Ok"},
      {"Command=AccountsTicket&Player=kim&Ticket=T1&Action=remove",
       "Result=Error\r\nError=Ticket not found"},
      {"Command=AccountsTicket&Player=kim&Action=add", "Result=Error\r\nError=No Ticket specified"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.query), c.reply) << c.query;
}

// Once Accounts.db has stopped saving, every command that moves or creates money is refused
// with the tables' text, every other change with its own, and none changes anything; a
// command that only reads still answers.
TEST_F(AccountCommands, ChangesRefusedWhileTheStoreCannotSave) {
  StopSaving();
  const std::shared_ptr<TAccountData> ann = AddAccount("Ann");
  {
    TAcctSettings st;
    st.ResetDefaults();
    st.Player.Value = "Ann";
    st.Email.Value = "ann@x.org";
    st.PasswordHash.Value = "0A0B0C0D-" + std::string(64, 'A');
    st.SaveTo(*ann, true, "test", "");
  }
  ann->SetBalance(C(30), "test");
  ann->SetBalance2(C(7), "test");
  ann->AddTicket("T1", "test");
  const std::string refused = std::string("Result=Error\r\nError=") + kMoneyNotSavedText;
  const std::string queries[] = {
      "Command=AccountsIncBalance&Player=Ann&Amount=5",
      "Command=AccountsIncBalance2&Player=Ann&Amount=5",
      "Command=AccountsDecBalance&Player=Ann&Amount=5",
      "Command=AccountsDecBalance2&Player=Ann&Amount=5",
      "Command=AccountsEdit&Player=Ann&Balance=40",
      "Command=AccountsAdd&Player=Cal&PW=x&Email=c@x.org&Balance=1",
      "Command=AccountsAdd&Player=Cal&PW=x&Email=c@x.org&Balance2=1",
      "Command=AccountsTicket&Player=Ann&Ticket=T2&Action=add",
      "Command=AccountsTicket&Player=Ann&Ticket=T1&Action=remove",
      "Command=AccountsDelete&Player=Ann",
      "Command=SystemAccount&Account=Rake&Action=inc&Amount=5",
      "Command=SystemAccount2&Account=Master2&Action=set&Amount=5",
  };
  const Currency master = HouseAccounts().MasterBalance(), rake = HouseAccounts().RakeBalance();
  for (const std::string& q : queries) {
    EXPECT_EQ(Run(q), refused) << q;
    EXPECT_EQ(ann->Balance(), C(30)) << q;
    EXPECT_EQ(ann->Balance2(), C(7)) << q;
    EXPECT_EQ(ann->Tickets(), "T1") << q;
    EXPECT_EQ(HouseAccounts().MasterBalance(), master) << q;
    EXPECT_EQ(HouseAccounts().RakeBalance(), rake) << q;
  }
  EXPECT_FALSE(GetAccount("Cal"));
  EXPECT_TRUE(GetAccount("Ann"));
  // No money in them, but Accounts.db could not keep them either.
  const std::string hash = ann->PasswordHash();
  const std::string notSaved = std::string("Result=Error\r\nError=") + kAccountNotSavedText;
  const std::string changes[] = {
      "Command=AccountsEdit&Player=Ann&RealName=Ann%20Lee",
      "Command=AccountsEdit&Player=Ann&PW=new-secret",
      "Command=AccountsEdit&Player=Ann&Title=VIP",
      "Command=AccountsPermission&Player=Ann&Permission=VIP&Action=add",
      "Command=AccountsAdd&Player=Cal&PW=x&Email=c@x.org",
      "Command=AccountsAdd&Player=Cal&PW=x&Email=c@x.org&Balance=0",
  };
  for (const std::string& q : changes) {
    EXPECT_EQ(Run(q), notSaved) << q;
    EXPECT_EQ(ann->RealName(), "") << q;
    EXPECT_EQ(ann->Title(), "") << q;
    EXPECT_EQ(ann->PasswordHash(), hash) << q;
    EXPECT_EQ(ann->Permissions(), "") << q;
  }
  EXPECT_FALSE(GetAccount("Cal"));
  EXPECT_EQ(Run("Command=AccountsPermission&Player=Ann&Permission=VIP&Action=query"),
            "Result=Ok\r\nQuery=No\r\n");
  EXPECT_EQ(Run("Command=AccountsTicket&Player=Ann&Ticket=T1&Action=query"),
            "Result=Ok\r\nQuery=Yes\r\nCount=1\r\n");
  EXPECT_EQ(Run("Command=SystemAccount&Account=Rake&Action=get").rfind("Result=Ok", 0), 0u);
}

TEST_F(AccountCommands, SessionAndClientKeys) {
  AddAccount("Lu");
  const std::string reply = Run("Command=AccountsSessionKey&Player=lu");
  ASSERT_EQ(reply.rfind("Result=Ok\r\nPlayer=Lu\r\nSessionKey=", 0), 0u) << reply;
  EXPECT_EQ(GetAccount("lu")->SessionKey().size(), 20u);
  EXPECT_NE(reply.find(GetAccount("lu")->SessionKey()), std::string::npos);
  EXPECT_EQ(Run("Command=AccountsSessionKey&Player=zz"), "Result=Error\r\nError=Unknown player");

  EXPECT_EQ(Run("Command=AccountsVerifyKey&Player=lu&Key=K"),
            "Result=Error\r\nError=Player not logged in");
  struct TKeys : TNullAPIHost {
    bool SessionClientKey(const std::string& p, std::string& key) override {
      key = "K1";
      return SameText(p, "lu");
    }
  } keys;
  ScopedAPIHost bound(keys);
  EXPECT_EQ(Run("Command=AccountsVerifyKey&Player=lu&Key=K1"), "Result=Ok");
  EXPECT_EQ(Run("Command=AccountsVerifyKey&Player=lu&Key=k1"),
            "Result=Error\r\nError=Player key mismatch");
  EXPECT_EQ(Run("Command=AccountsVerifyKey&Player=lu"), "Result=Error\r\nError=No Key specified");
  EXPECT_EQ(Run("Command=AccountsVerifyKey&Key=K1"), "Result=Error\r\nError=No Player specified");
}

TEST_F(AccountCommands, NotesAddAndGet) {
  AddAccount("Nia");
  ASSERT_TRUE(PlayerData().OpenDB());
  struct Case {
    std::string query, reply;
  };
  const Case refusals[] = {
      {"Command=AccountsNotes&Player=nia", "Result=Error\r\nError=No Action specified"},
      {"Command=AccountsNotes&Action=add&Player=nia",
       "Result=Error\r\nError=Missing Encrypted parameter"},
      {"Command=AccountsNotes&Action=get&Player=zz",
       "Result=Error\r\nError=Unknown account in Player parameter"},
      {"Command=AccountsNotes&Action=drop&Player=nia",
       "Result=Error\r\nError=Action parameter is invalid"},
      {"Command=AccountsNotes&Action=add&Encrypted=no&Player=nia&Data={\"Player\":\"Bo\",\"Count\":"
       "0}",
       "Result=Error\r\nError=Player name mismatch in Data parameter"},
      {"Command=AccountsNotes&Action=add&Encrypted=no&Player=nia&Data={\"Player\":\"NIA\","
       "\"Count\":2,"
       "\"Subject\":[\"x\"],\"Color\":[\"1\"],\"Chat\":[\"No\"],\"Note\":[\"n\"]}",
       "Result=Error\r\nError=Array count mismatch in Data parameter"},
  };
  for (const Case& c : refusals) EXPECT_EQ(Run(c.query), c.reply) << c.query;
  EXPECT_EQ(
      Run("Command=AccountsNotes&Action=add&Encrypted=yes&Player=nia&Data={\"Player\":\"nia\","
          "\"Count\":1,\"Label\":[\"a\",\"b\",\"c\"],\"Subject\":[\"Bo\"],\"Color\":[\"2\"],"
          "\"Chat\":[\"No\"],\"Note\":[\"tight\"]}"),
      "Result=Ok");
  PlayerData().Shutdown();  // the writer has stored everything queued
  ASSERT_TRUE(PlayerData().OpenDB());
  EXPECT_EQ(Run("Command=AccountsNotes&Action=get&Player=NIA"),
            "Result=Ok\r\nPlayer=Nia\r\nCount=1\r\nEncrypted=Yes\r\nLabel1=a\r\nLabel2=b\r\n"
            "Label3=c\r\nLabel4=\r\nLabel5=\r\nLabel6=\r\nLabel7=\r\nLabel8=\r\nLabel9=\r\n"
            "Label10=\r\nSubject1=Bo\r\nColor1=2\r\nChat1=No\r\nNote1=tight\r\n");
  PlayerData().Shutdown();
}

// Once PlayerData.db has stopped saving, notes are refused with its text and none is queued
// to be dropped unseen; reading them still answers.
TEST_F(AccountCommands, NotesRefusedWhilePlayerDataCannotSave) {
  AddAccount("Nia");
  ASSERT_NO_FATAL_FAILURE(OpenPlayerDataNotSaving(dir_));
  const int queued = PlayerData().QueueCount();
  const std::string data =
      "&Data={\"Player\":\"nia\",\"Count\":1,\"Subject\":[\"Bo\"],\"Color\":[\"2\"],"
      "\"Chat\":[\"No\"],\"Note\":[\"tight\"]}";
  for (const char* action : {"add", "set"}) {
    EXPECT_EQ(
        Run(std::string("Command=AccountsNotes&Encrypted=no&Player=nia&Action=") + action + data),
        std::string("Result=Error\r\nError=") + kPlayerDataNotSavedText)
        << action;
    EXPECT_EQ(PlayerData().QueueCount(), queued) << action;
  }
  EXPECT_EQ(Run("Command=AccountsNotes&Action=get&Player=nia").rfind("Result=Ok", 0), 0u);
  PlayerData().Shutdown();
}

// A read of PlayerData.db that cannot finish answers an error, never the rows read before
// it as the whole list.
TEST_F(AccountCommands, PlayerDataReadsThatCannotFinishAnswerAnError) {
  AddAccount("Nia");
  ASSERT_TRUE(PlayerData().OpenDB());
  PlayerData().AddTransaction("Nia", "Primary", "5", "5", "test");
  PlayerData().SaveNote("Nia", "Bo", "2", "No", "tight", true);
  PlayerData().Shutdown();  // the writer has stored everything queued
  ASSERT_TRUE(PlayerData().OpenDB());
  struct Case {
    std::string table, query;
  };
  const Case cases[] = {
      {"Notes", "Command=AccountsNotes&Action=get&Player=nia"},
      {"Transactions", "Command=AccountsTransactions&Player=nia"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    DropStoreTable(dir_ + "PlayerData.db", c.table);
    EXPECT_EQ(Run(c.query), "Result=Error\r\nError=" + std::string(kPlayerDataUnreadableText));
    EXPECT_EQ(Run(c.query + "&JSON=Yes"), "{\"Result\":\"Error\",\"Error\":\"" +
                                              std::string(kPlayerDataUnreadableText) + "\"}");
  }
  PlayerData().Shutdown();
}

TEST_F(AccountCommands, SearchFindsTablesAndTournaments) {
  AddAccount("Max");
  EXPECT_EQ(Run("Command=AccountsSearch&Player=zz"), "Result=Error\r\nError=Unknown player");
  EXPECT_EQ(Run("Command=AccountsSearch&Player=max"),
            "Result=Ok\r\nPlayer=Max\r\nLoggedIn=No\r\nRingWaitCount=0\r\nRingPlayCount=0\r\n"
            "TrnyRegCount=0\r\nTrnyPlayCount=0\r\n");
  auto a = TRingGame::Create("A", "");
  auto b = TRingGame::Create("B", "");
  a->SetSeats(9);
  b->SetSeats(9);
  ASSERT_TRUE(RingGameList().AddKeyObject("A", a));
  ASSERT_TRUE(RingGameList().AddKeyObject("B", b));
  {
    WriteGuard g(a->Lock());
    Engine(a).Waiting.Add("Max=0");
  }
  {
    WriteGuard g(b->Lock());
    Engine(b).Seat[2].Player = "Max";
    Engine(b).Seat[2].Status = ssPlaying;
    Engine(b).Seat[2].Chips = C(12);
  }
  auto t = TTournament::Create("Sun", "");
  t->SetBuyIn(C(10));
  t->SetEntryFee(C(1));
  ASSERT_TRUE(TournamentList().AddKeyObject("Sun", t));
  {
    WriteGuard g(t->Lock());
    t->Waiting.Add("max=Yes|0");
    t->PlayerList.push_back(std::make_unique<TTourneyPlayer>());
    t->PlayerList.back()->Player = "Max";
    t->PlayerList.back()->TableNum = 3;
  }
  EXPECT_EQ(Run("Command=AccountsSearch&Player=MAX"),
            "Result=Ok\r\nPlayer=Max\r\nLoggedIn=No\r\nRingWaitCount=1\r\nRingPlayCount=1\r\n"
            "TrnyRegCount=1\r\nTrnyPlayCount=1\r\nRingWaitName1=A\r\nRingPlayName1=B\r\n"
            "RingPlayChips1=12\r\nTrnyRegName1=Sun\r\nTrnyRegChips1=11\r\nTrnyPlayName1=Sun\r\n"
            "TrnyPlayTable1=3\r\n");
  EXPECT_EQ(Run("Command=AccountsSearch&Player=max&JSON=yes"),
            "{\"Result\":\"Ok\",\"Player\":\"Max\",\"LoggedIn\":\"No\",\"RingWaitCount\":1,"
            "\"RingPlayCount\":1,\"TrnyRegCount\":1,\"TrnyPlayCount\":1,\"RingWaitName\":[\"A\"],"
            "\"RingPlayName\":[\"B\"],\"RingPlayChips\":[12],\"TrnyRegName\":[\"Sun\"],"
            "\"TrnyRegChips\":[11],\"TrnyPlayName\":[\"Sun\"],\"TrnyPlayTable\":[3]}");
  FreeRingGames();
  FreeTournaments();
}

}  // namespace
}  // namespace zr::test

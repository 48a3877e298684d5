// The players' tournament requests through a real session: what each queues for the
// director, the registration terms packet, and the start code's refusals.
#include <gtest/gtest.h>

#include "../players/PlayerTestSupport.h"
#include "players/Lobby.h"
#include "players/PlayerLookups.h"
#include "players/TablePackets.h"
#include "support/Amounts.h"
#include "support/TourneyTableTestAccess.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/TourneyDirector.h"
#include "tournaments/TourneyRequests.h"
#include "tournaments/TourneyTable.h"

namespace zr::test {
namespace {

class TourneyRequestsTest : public PlayersTest {
 protected:
  void SetUp() override {
    PlayersTest::SetUp();
    FreeTournaments();
    BindTourneyRequests();
    TTrnySettings s;
    s.ResetDefaults();
    s.GameID.Value = "Cup";
    t_ = TTournament::Create("Cup", "");
    s.SaveTo(*t_);
    t_->SetBuyIn(C(10));
    t_->SetEntryFee(C(1));
    t_->SetPassword("");
    t_->SetPermRegister("");
    t_->SetPermUnregister("");
    t_->SetGameStatus(tsRegistering);
    ASSERT_TRUE(TournamentList().AddKeyObject("Cup", t_));
    AddAccount("Ann")->IncBalance(C(50), "test");
    c_.Start();
    Login(c_, "Ann");
    c_.Frames();
  }
  void TearDown() override {
    c_.End();
    FreeTournaments();
    t_.reset();
    PlayersTest::TearDown();
  }
  std::vector<TTourneyCommand> Queued() {
    std::vector<TTourneyCommand> out;
    ReadGuard g(t_->Lock());
    for (const auto& c : t_->Director->GameQueue) out.push_back(c);
    return out;
  }

  TTournamentPtr t_;
  Client c_;
  ScopedTourneySide restore_{TourneySide()};  // what was bound before BindTourneyRequests
};

TEST_F(TourneyRequestsTest, RegisterQueuesForTheDirector) {
  struct Case {
    const char* response;
    const char* ignoreTicket;
    const char* queued;
  };
  const Case cases[] = {
      {"Register", "Yes", "Yes"},
      {"Register", "yes", "No"},
      {"RegisterPay", "", "Yes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.response) + " " + c.ignoreTicket);
    {
      WriteGuard g(t_->Lock());
      t_->Director->GameQueue.clear();
    }
    c_.Request(c.response, {{"Table", "Cup"}, {"Type", "T"}, {"IgnoreTicket", c.ignoreTicket}});
    const auto q = Queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].Command, "Register");
    EXPECT_EQ(q[0].Player, "Ann");
    EXPECT_EQ(q[0].Source, "Client");
    EXPECT_EQ(q[0].Notify, "Yes");
    EXPECT_EQ(q[0].IgnoreTicket, c.queued);
  }
}

TEST_F(TourneyRequestsTest, PasswordAndPermissionGuardRegistration) {
  t_->SetPassword("pw");
  c_.Request("Register", {{"Table", "Cup"}, {"Type", "T"}});
  EXPECT_TRUE(Queued().empty());
  c_.Request("Register", {{"Table", "Cup"}, {"Type", "T"}, {"Password", "pw"}});
  EXPECT_EQ(Queued().size(), 1u);
  // A permission token replaces the password.
  t_->SetPermRegister("vip");
  c_.Request("Register", {{"Table", "Cup"}, {"Type", "T"}});
  EXPECT_EQ(Queued().size(), 1u);
  EXPECT_EQ(c_.Last("Message").Values("Text"),
            "You do not have the required permission to register for this tournament");
  GetAccount("Ann")->AddPermission("vip", "test");
  c_.Request("Register", {{"Table", "Cup"}, {"Type", "T"}});
  EXPECT_EQ(Queued().size(), 2u);
  // Closed or before the window: nothing.
  t_->SetPreRegPeriod(true);
  c_.Request("Register", {{"Table", "Cup"}, {"Type", "T"}});
  EXPECT_EQ(Queued().size(), 2u);
}

TEST_F(TourneyRequestsTest, RegisterRequestSendsTheTerms) {
  t_->SetTicket("Gold");
  t_->SetTicketRequired(true);
  t_->SetTicketFunded(true);
  c_.Request("RegisterRequest", {{"Table", "Cup"}});
  const TStringList p = c_.Last("RegisterRequest");
  EXPECT_EQ(p.Values("BuyIn"), "-1");
  EXPECT_EQ(p.Values("Ticket"), "Gold");
  EXPECT_EQ(p.Values("HasTicket"), "No");
  EXPECT_EQ(p.Values("Balance"), "50");
  EXPECT_EQ(p.Values("Primary"), "Yes");
  t_->SetPreRegPeriod(true);
  c_.Request("RegisterRequest", {{"Table", "Cup"}});
  EXPECT_EQ(c_.Last("Message").Values("Text"),
            "Registration period not yet open for this tournament");
}

TEST_F(TourneyRequestsTest, StartCodeRefusalsInOrder) {
  struct Case {
    int startCode;
    TTrnyStatus status;
    int waiting;
    const char* code;
    const char* text;
  };
  const Case cases[] = {
      {0, tsRegistering, 2, "5", "Start Code feature is not enabled for Cup"},
      {5, tsPlaying, 2, "5", "Cup is not currently registering players."},
      {5, tsRegistering, 1, "5",
       "At least 2 players must register before tournament can be started."},
      {5, tsRegistering, 2, "6", "Start Code is incorrect."},
      {5, tsRegistering, 2, "5", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    t_->SetStartCode(c.startCode);
    t_->SetGameStatus(c.status);
    t_->SetStartReason(srNone);
    {
      WriteGuard g(t_->Lock());
      t_->Waiting.Clear();
      for (int i = 0; i < c.waiting; ++i) t_->Waiting.Add("W" + IntToStr(i) + "=No|0");
    }
    c_.Frames();
    c_.Request("StartCode", {{"Table", "Cup"}, {"Type", "T"}, {"Code", c.code}});
    const TStringList m = c_.Last("Message");
    EXPECT_EQ(m.Values("Text"), c.text);
    EXPECT_EQ(t_->StartReason(), *c.text ? srNone : srCode);
  }
}

TEST_F(TourneyRequestsTest, UnregisterAndStartNowQueue) {
  c_.Request("Unregister", {{"Table", "Cup"}, {"Type", "T"}});
  c_.Request("StartNow", {{"Table", "Cup"}, {"Checked", "Yes"}});
  const auto q = Queued();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].Command, "Unregister");
  EXPECT_EQ(q[1].Command, "StartNow");
  EXPECT_EQ(q[1].Checked, "Yes");
}

class TourneyTableRequestsTest : public TourneyRequestsTest {
 protected:
  void SetUp() override {
    TourneyRequestsTest::SetUp();
    WriteGuard g(t_->Lock());
    t_->Director->Table[1] = MakeTourneyTable(*t_, 1);
    t_->Tables = 1;
  }
  void TearDown() override {
    {
      WriteGuard g(t_->Lock());
      t_->Director->Table[1].reset();
    }
    TourneyRequestsTest::TearDown();
  }
  std::vector<std::string> TableQueue() {
    std::vector<std::string> out;
    TTourneyTablePtr x = FindTourneyTable("Cup - Table 1");
    EngineCommand c;
    while (x && HandOf(x).QueueNext(c)) out.push_back(c.Command);
    return out;
  }
};

TEST_F(TourneyTableRequestsTest, AddChipsChoosesTheOpenPeriod) {
  struct Case {
    int rebuyLevels;
    bool rebuy, addOn;
    const char* queued;
    const char* refusal;
  };
  const Case cases[] = {
      {0, true, true, "", "This tournament does not allow rebuys"},
      {3, true, true, "AddOn", ""},
      {3, true, false, "Rebuy", ""},
      {3, false, false, "", "The rebuy/add-on period has expired"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queued);
    t_->SetRebuyLevels(c.rebuyLevels);
    t_->SetRebuyPeriod(c.rebuy);
    t_->SetAddOnPeriod(c.addOn);
    c_.Frames();
    c_.Request("AddChips", {{"Table", "Cup - Table 1"}, {"Type", "T"}});
    const auto q = TableQueue();
    EXPECT_EQ(q.empty() ? std::string() : q[0], c.queued);
    EXPECT_EQ(c_.Last("Message").Values("Text"), c.refusal);
  }
}

// The votes' ticks read yes and no in any letter case; the sit-out box only an exact "Yes".
TEST_F(TourneyTableRequestsTest, TicksReadAsYesOrNo) {
  struct Case {
    const char* response;
    const char* checked;
    bool queued;
  };
  const Case cases[] = {
      {"EndBreakRequest", "Yes", true}, {"EndBreakRequest", "yes", true},
      {"EndBreakRequest", "YES", true}, {"EndBreakRequest", "No", false},
      {"EndBreakRequest", "1", false},  {"ICMChopRequest", "yes", true},
      {"ICMChopRequest", "Yes", true},  {"ICMChopRequest", "no", false},
      {"ICMChopRequest", "", false},    {"SitOut", "Yes", true},
      {"SitOut", "yes", false},
  };
  TTourneyTablePtr x = FindTourneyTable("Cup - Table 1");
  ASSERT_TRUE(x);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.response) + " " + c.checked);
    c_.Request(
        c.response,
        {{"Table", "Cup - Table 1"}, {"Type", "T"}, {"Box", "SitHand"}, {"Checked", c.checked}});
    EngineCommand e;
    ASSERT_TRUE(HandOf(x).QueueNext(e));
    EXPECT_EQ(e.Checked, c.queued);
    EXPECT_FALSE(HandOf(x).QueueNext(e)) << "one command per request";
  }
}

// A tournament being taken offline still seats its players until its tables close: the
// lookups that keep an account or a reset from going ahead see them.
TEST_F(TourneyTableRequestsTest, AClosingTournamentStillSeatsItsPlayers) {
  auto ann = std::make_unique<TTourneyPlayer>();
  ann->Player = "Ann";
  ann->Chips = 1500;
  ann->TableNum = 1;
  TTourneyPlayer* raw = ann.get();
  {
    WriteGuard g(t_->Lock());
    t_->PlayerList.push_back(std::move(ann));
    t_->Director->Table[1]->AssignSeat(raw, 1);
  }
  for (TTrnyStatus status : {tsPlaying, tsClosing}) {
    SCOPED_TRACE(static_cast<int>(status));
    t_->SetGameStatus(status);
    EXPECT_TRUE(IsPlayerSeatedAnywhere("ann"));
    EXPECT_NE(PlayerSearchReport("Ann", 0).find("Seated at Cup - Table 1"), std::string::npos)
        << PlayerSearchReport("Ann", 0);
  }
  t_->SetGameStatus(tsClosed);
  EXPECT_FALSE(IsPlayerSeatedAnywhere("Ann")) << "a closed tournament seats nobody";
}

TEST_F(TourneyTableRequestsTest, OpenTableNamesTableOneAndIgnoresMissingTables) {
  c_.Request("OpenTable", {{"Table", "Cup"}, {"Type", "T"}});
  EXPECT_EQ(c_.Last("OpenTable").Values("Table"), "Cup - Table 1");
  EXPECT_EQ(TableQueue(), std::vector<std::string>{"Reconnect"});
  c_.Request("OpenTable", {{"Table", "Cup - Table 3"}, {"Type", "T"}});
  EXPECT_TRUE(c_.Last("OpenTable").Empty());
  c_.Request("Button", {{"Table", "Cup - Table 1"}, {"Type", "T"}, {"Button", "Ready"}});
  c_.Request("ResignTournament", {{"Table", "Cup - Table 1"}});
  t_->SetCanResign(true);
  c_.Request("ResignTournament", {{"Table", "Cup - Table 1"}});
  EXPECT_EQ(TableQueue(), (std::vector<std::string>{"ButtonClick", "Resign"}));
}

TEST_F(TourneyTableRequestsTest, LobbyQuestions) {
  c_.Request("TableSelect", {{"Table", "Cup"}});
  const TStringList p = c_.Last("TableSelect");
  EXPECT_EQ(p.Values("Name"), "Cup");
  EXPECT_EQ(p.Values("Password"), "No");
  EXPECT_EQ(p.Values("Players"), "[0]");
  {
    WriteGuard g(t_->Lock());
    t_->Waiting.Add("Ann=No|0");
  }
  c_.Request("LogoutRequest");
  EXPECT_NE(c_.Last("LogoutRequest").Values("Message").find("Cup"), std::string::npos);
  // Logging out unregisters from a tournament whose UnregLogout is on.
  t_->SetUnregLogout(true);
  c_.Request("Logout");
  bool queued = false;
  for (const auto& c : Queued())
    queued = queued || (c.Command == "Unregister" && c.Player == "Ann");
  EXPECT_TRUE(queued);
}

}  // namespace
}  // namespace zr::test

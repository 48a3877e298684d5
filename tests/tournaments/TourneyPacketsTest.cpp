#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/GameTypes.h"
#include "foundation/Json.h"
#include "foundation/Money.h"
#include "foundation/Text.h"
#include "players/GameList.h"
#include "support/Amounts.h"
#include "tournaments/TournamentTestSupport.h"
#include "tournaments/TourneyPackets.h"

namespace zr::test {
namespace {

class TourneyPacketsTest : public TournamentTest {
 protected:
  void TearDown() override {
    GameListManager().TournamentList();  // empties the lobby's queue
    TournamentTest::TearDown();
  }
  TTournamentPtr Tourney(const std::string& name = "Cup") {
    TTournamentPtr t = NewTournament(name);
    t->SetStartTime(std::string(kNoStartTime));
    t->SetStartFull(false);
    t->SetStartOnDemand(false);
    return t;
  }
  static void AddPlayers(TTournament& t, int n) {
    WriteGuard g(t.Lock());
    for (int i = 0; i < n; ++i) {
      auto p = std::make_unique<TTourneyPlayer>();
      p->Player = "P" + std::to_string(i + 1);
      t.PlayerList.push_back(std::move(p));
    }
  }
  // The information lines of slot 0.
  static std::vector<std::string> InfoLines(TTournament& t) {
    BuildTableInfo(t, true);
    ReadGuard g(t.Lock());
    std::vector<std::string> out;
    for (const std::string& item : ParseJSONArray(t.InfoPacket[0].Values("Line")))
      out.push_back(item);
    return out;
  }
  static const std::string* Find(const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& l : lines)
      if (l.starts_with(start)) return &l;
    return nullptr;
  }
};

TEST_F(TourneyPacketsTest, StatusTextsAndRunningFlag) {
  struct Case {
    const char* name;
    std::function<void(TTournament&)> set;
    const char* starts;
    const char* running;
  };
  const Case cases[] = {
      {"closed", [](TTournament& t) { t.SetGameStatus(tsClosed); }, "Offline", "No"},
      {"closing", [](TTournament& t) { t.SetGameStatus(tsClosing); }, "Closing...", "No"},
      {"at a time",
       [](TTournament& t) {
         t.SetGameStatus(tsRegistering);
         t.SetStartTime("2026-05-01 18:00");
       },
       "Time", "No"},
      {"when full",
       [](TTournament& t) {
         t.SetGameStatus(tsRegistering);
         t.SetStartFull(true);
       },
       "@ starts when full", "No"},
      {"on demand",
       [](TTournament& t) {
         t.SetGameStatus(tsRegistering);
         t.SetStartOnDemand(true);
         t.SetMinPlayers(4);
       },
       "@ starts with 4 regs", "No"},
      {"manual", [](TTournament& t) { t.SetGameStatus(tsRegistering); }, "@ manual start", "No"},
      {"starting",
       [](TTournament& t) {
         t.SetGameStatus(tsStarting);
         t.SetEntrants(20);
       },
       "Starting: 20", "No"},
      {"paused", [](TTournament& t) { t.SetGameStatus(tsPaused); }, "Paused", "No"},
      {"resetting", [](TTournament& t) { t.SetGameStatus(tsResetting); }, "Completed/Resetting",
       "No"},
      {"last run playing",
       [](TTournament& t) {
         t.SetGameStatus(tsPlaying);
         t.SetEntrants(20);
         t.SetLastGame(true);
         AddPlayers(t, 7);
       },
       "*Playing: 7/20", "Yes"},
      {"on a break",
       [](TTournament& t) {
         t.SetGameStatus(tsBreak);
         t.SetEntrants(20);
         AddPlayers(t, 7);
       },
       "Playing: 7/20", "Yes"},
      {"synchronising",
       [](TTournament& t) {
         t.SetGameStatus(tsSync);
         t.SetEntrants(9);
         AddPlayers(t, 9);
       },
       "Playing: 9/9", "Yes"},
  };
  int n = 0;
  for (const Case& c : cases) {
    TTournamentPtr t = Tourney("Cup" + std::to_string(++n));
    c.set(*t);
    SetLobbyPacket(*t);
    ReadGuard g(t->Lock());
    EXPECT_EQ(t->LobbyPacket[0].Values("Starts"), JSONString(c.starts)) << c.name;
    EXPECT_EQ(t->LobbyPacket[0].Values("Running"), JSONString(c.running)) << c.name;
  }
}

TEST_F(TourneyPacketsTest, LobbyLineFields) {
  TTournamentPtr t = Tourney();
  t->SetGameType("No Limit Hold'em");
  t->SetGameStatus(tsRegistering);
  t->SetBuyIn(C(10));
  t->SetEntryFee(C(1));
  t->SetMaxRebuys(2);
  t->SetMaxReentries(0);
  t->SetTicket("T1");
  t->SetTicketRequired(false);
  t->SetSeatsPerTable(9);
  t->SetMaxEntrants(90);
  t->SetStartMin(3);
  t->SetStartCode(1234);
  t->SetStartFull(true);
  t->SetPermVisible("VIP");
  t->SetPassword("");
  t->SetPermRegister("VIP");
  t->SetPermObserve("VIP");
  {
    WriteGuard g(t->Lock());
    t->Waiting.Add("Ann=Yes|0");
    t->Waiting.Add("Ben=No|1");
    t->Tables = 0;
  }
  ScopedSetting sng(vtSitAndGoTab, "No");
  SetLobbyPacket(*t);
  ReadGuard g(t->Lock());
  EXPECT_EQ(t->LobbyPacket[0].Text(),
            "ID=\"Cup\"\r\nSnG=\"No\"\r\nGame=\"NL Hold'em\"\r\nGameIndex=2\r\n"
            "Primary=\"Yes\"\r\nShootout=\"No\"\r\nBuyin=10\r\nEntryFee=1\r\nRebuy=\"+R\"\r\n"
            "Reentry=\"\"\r\nTicket=\",T\"\r\nTS=9\r\nPreReg=\"No\"\r\nReg=2\r\nMax=90\r\n"
            "Starts=\"@ starts when full\"\r\nStartMin=3\r\nStartTime=\"No\"\r\n"
            "StartCode=\"Yes\"\r\nRunning=\"No\"\r\nTables=0\r\nPassword=\"Perm+\"\r\n"
            "VisPerm=\"VIP\"\r\n");
  for (int s = 1; s < kTrnySlots; ++s) EXPECT_EQ(t->LobbyPacket[s].Count(), 23) << s;
}

TEST_F(TourneyPacketsTest, SitAndGoFlagAndPasswordForms) {
  TTournamentPtr t = Tourney();
  t->SetStartFull(true);
  {
    ScopedSetting on(vtSitAndGoTab, "Yes");
    EXPECT_EQ(SitAndGoFlag(*t), "Yes");
  }
  {
    ScopedSetting off(vtSitAndGoTab, "No");
    EXPECT_EQ(SitAndGoFlag(*t), "No");
    BuildWaitingPacket(*t, true);
    BuildPlayerInfo(*t);
    ReadGuard g(t->Lock());
    EXPECT_EQ(t->WaitPacket.Values("SnG"), "\"No\"");
    EXPECT_EQ(t->PlayerPacket.Values("SnG"), "\"No\"");
  }
  struct Case {
    const char* password;
    bool privateGame;
    const char* permRegister;
    const char* permObserve;
    const char* shown;
  } cases[] = {
      {"pw", false, "", "", "Yes"},   {"pw", true, "X", "", "Yes+"}, {"", false, "X", "", "Perm"},
      {"", false, "X", "Y", "Perm+"}, {"", true, "", "Y", "No"},
  };
  for (const Case& c : cases) {
    t->SetPassword(c.password);
    t->SetPrivateGame(c.privateGame);
    t->SetPermRegister(c.permRegister);
    t->SetPermObserve(c.permObserve);
    SetLobbyPacket(*t);
    ReadGuard g(t->Lock());
    EXPECT_EQ(t->LobbyPacket[0].Values("Password"), JSONString(c.shown)) << c.shown;
  }
}

TEST_F(TourneyPacketsTest, InformationLinesAlignOnOneColumn) {
  TTournamentPtr t = Tourney("Friday Freezeout");
  t->SetMaxEntrants(9);
  t->SetGameStatus(tsRegistering);
  const std::vector<std::string> lines = InfoLines(*t);
  const std::string* name = Find(lines, "Tournament name:");
  const std::string* max = Find(lines, "Max entrants:");
  ASSERT_TRUE(name && max);
  const size_t column = name->find("Friday Freezeout");
  ASSERT_NE(column, std::string::npos);
  EXPECT_EQ(max->find("9"), column);
  EXPECT_EQ(max->substr(0, column), "Max entrants:" + std::string(column - 13, ' '));
  // The longest label is followed by exactly two blanks.
  size_t widest = 0;
  for (const std::string& l : lines) {
    if (l.size() <= column || l[column - 1] != ' ' || l[column] == ' ') continue;
    widest = std::max(widest, TrimRight(l.substr(0, column)).size());
  }
  EXPECT_EQ(widest + 2, column);

  // Before a run: payout rows up to MaxEntrants, no run figures.
  EXPECT_NE(Find(lines, "Entrants   Payouts (%)"), nullptr);
  EXPECT_NE(Find(lines, "2-4        100.00"), nullptr);
  EXPECT_NE(Find(lines, "8-10       50.00 30.00 20.00"), nullptr);
  EXPECT_EQ(Find(lines, "11-20"), nullptr);
  EXPECT_EQ(Find(lines, "Place #1:"), nullptr);
  {
    ReadGuard g(t->Lock());
    EXPECT_EQ(t->InfoPacket[0].Values("Table"), "");
    EXPECT_EQ(t->InfoPacket[0].Values("Count"), IntToStr(static_cast<int64_t>(lines.size())));
  }
}

TEST_F(TourneyPacketsTest, DuringARunThePaidPlacesReplaceThePayoutRows) {
  TTournamentPtr t = Tourney();
  t->SetGameStatus(tsPlaying);
  t->SetEntrants(6);
  t->SetPayoutTickets("Seat, Cap");
  {
    WriteGuard g(t->Lock());
    t->PrizePool = C(60);
    t->PrizePlaces = 2;
    t->Prizes[1] = C(39);
    t->Prizes[2] = C(21);
  }
  const std::vector<std::string> lines = InfoLines(*t);
  EXPECT_EQ(Find(lines, "Entrants   Payouts"), nullptr);
  const std::string* first = Find(lines, "Place #1:");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->ends_with(FormatCurrency(true, C(39)))) << *first;
  EXPECT_NE(Find(lines, "Place #2:"), nullptr);
  const std::string* paid = Find(lines, "Tickets paid");
  ASSERT_NE(paid, nullptr) << "tickets";
  int places = 0;
  for (const std::string& l : lines)
    if (l.starts_with("Place #")) ++places;
  EXPECT_EQ(places, 4);  // two money places, two tickets
}

TEST_F(TourneyPacketsTest, LevelRowsFollowTheGameRotation) {
  TTournamentPtr t = Tourney();
  t->SetGameType("Mixed");
  t->SetMixedList("Limit Hold'em, No Limit Hold'em");
  {
    WriteGuard g(t->Lock());
    t->MaxLevel = 3;
    t->SmallBlinds = {10, 20, 30};
    t->BigBlinds = {20, 40, 60};
    t->Antes = {0, 0, 5};
  }
  const std::vector<std::string> lines = InfoLines(*t);
  const std::string* header = Find(lines, "Level     ");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(*header, "Level     Stakes" + std::string(35 - 16, ' ') + "Game");
  // Fixed limit shows the big blind and twice it; the other games small and big blind.
  EXPECT_NE(Find(lines, "1         20/40/0 " + std::string(35 - 18, ' ') +
                            GameTypeText("Limit Hold'em", 0)),
            nullptr);
  EXPECT_NE(Find(lines, "2         20/40/0 " + std::string(35 - 18, ' ') +
                            GameTypeText("No Limit Hold'em", 0)),
            nullptr);
  EXPECT_NE(Find(lines, "3         60/120/5 "), nullptr);
}

TEST_F(TourneyPacketsTest, PlayerInfoListsFinishedPlayersAfterThoseStillIn) {
  TTournamentPtr t = Tourney();
  t->SetGameStatus(tsPlaying);
  {
    WriteGuard g(t->Lock());
    auto in = std::make_unique<TTourneyPlayer>();
    in->Player = "Ann";
    in->LastChips = 4000;
    in->TableNum = 2;
    in->SeatNum = 5;
    in->RebuyCount = 1;
    in->NoShow = false;
    t->PlayerList.push_back(std::move(in));
    auto out = std::make_unique<TTourneyPlayer>();
    out->Player = "Ben";
    out->Place = 2;
    out->TableNum = 2;
    t->FinishedList.push_back(std::move(out));
    auto removed = std::make_unique<TTourneyPlayer>();
    removed->Player = "Cid";
    removed->Place = 3;
    removed->Removed = true;
    removed->NoShow = true;
    t->FinishedList.push_back(std::move(removed));
  }
  BuildPlayerInfo(*t);
  ReadGuard g(t->Lock());
  EXPECT_EQ(t->PlayerPacket.Values("Player"), R"(["Ann","Ben","Cid"])");
  EXPECT_EQ(t->PlayerPacket.Values("TNum"), R"([2,"",""])");
  EXPECT_EQ(t->PlayerPacket.Values("Chips"), R"([4000,"Finished","Removed"])");
  EXPECT_EQ(t->PlayerPacket.Values("Rank"), "[1,2,3]");
  EXPECT_EQ(t->PlayerPacket.Values("Count"), "3");
  EXPECT_EQ(t->PlayerPacket.Values("Time"), "\"0:00\"");
  EXPECT_EQ(t->PlayerRank.Text(), "Ann=1\r\nBen=2\r\nCid=3\r\n");
  for (const char* line :
       {"Player1=Ann", "Table1=2", "Seat1=5", "Chips1=4000", "Rebuys1=1", "Rank1=1", "NoShow1=No",
        "Away1=0", "Player2=Ben", "Table2=0", "Seat2=0", "Chips2=Finished", "Rank2=2",
        "Chips3=Removed", "NoShow3=Yes", "Away3=0", "Count=3"})
    EXPECT_GE(t->PlayerInfo.IndexOf(line), 0) << line;
  EXPECT_EQ(t->StackLargest(), 4000);
  EXPECT_EQ(t->StackSmallest(), 4000);
  EXPECT_EQ(t->StackAverage(), 4000);
}

TEST_F(TourneyPacketsTest, StatusInfoWithWholeAmounts) {
  TTournamentPtr t = Tourney();
  t->SetGameStatus(tsRegistering);
  t->SetLevelDuration(10);
  {
    WriteGuard g(t->Lock());
    t->PrizePool = C(60);
    t->PrizePlaces = 2;
    t->Prizes[1] = C(39);
    t->Prizes[2] = C(21);
  }
  BuildPlayerInfo(*t);
  ReadGuard g(t->Lock());
  EXPECT_EQ(t->StatusInfo.Values("Time"), "");
  EXPECT_EQ(t->StatusInfo.Values("LevelSeconds"), "600");
  EXPECT_EQ(t->StatusInfo.Values("Prizepool"), "60");
  EXPECT_EQ(t->StatusInfo.Values("Payouts"), "2");
  EXPECT_EQ(t->StatusInfo.Values("Payout1"), "39");
  EXPECT_EQ(t->StatusInfo.Values("Smallest"), "0");
}

TEST_F(TourneyPacketsTest, WaitingListMarksStartVotes) {
  TTournamentPtr t = Tourney();
  {
    WriteGuard g(t->Lock());
    t->Waiting.Add("Ann=Yes|0");
    t->Waiting.Add("Ben=No|2");
    t->Waiting.Add("Cid=Yes|1");
  }
  t->SetLateRegPeriod(true);
  class TWaitingPush final : public TNullTourneyConsole {
   public:
    void BroadcastTournamentsWaiting(const std::string& name, const TStringList& list) override {
      pushed = name + ":" + list.CommaText();
    }
    std::string pushed;
  } consoles;
  {
    ScopedTourneyConsole bound(consoles);
    BuildWaitingPacket(*t, true);
  }
  const std::string& pushed = consoles.pushed;
  ReadGuard g(t->Lock());
  EXPECT_EQ(t->WaitPacket.Text(),
            "Command=\"Waiting\"\r\nTable=\"Cup\"\r\nType=\"T\"\r\nSnG=\"No\"\r\nCount=3\r\n"
            "LateReg=\"Yes\"\r\nWait=[\"Ann *\",\"Ben\",\"Cid *\"]\r\n");
  EXPECT_EQ(pushed, "Cup:Ann=Yes|0,Ben=No|2,Cid=Yes|1");
}

}  // namespace
}  // namespace zr::test

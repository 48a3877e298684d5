#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "foundation/DateText.h"
#include "foundation/Json.h"
#include "platform/Clock.h"
#include "ring/RingGamesTestSupport.h"

namespace zr::test {
namespace {

class RingPacketsTest : public RingTest {
 protected:
  void SetUp() override {
    RingTest::SetUp();
    clock_ = std::make_unique<ScopedClock>(vclock_);
  }
  void TearDown() override {
    clock_.reset();
    RingTest::TearDown();
  }
  static TDateTime MinutesAgo(int m) { return Now() - m / 1440.0; }

  // Four seats: empty, reserved, seated with hidden cards, seated and showing.
  TRingGamePtr HoldemTable() {
    TRingGamePtr t = NewTable("T1", "No Limit Hold'em", 4);
    t->SetPassword("pw");
    t->SetRunItTwice(true);
    TRingGameSeat& ann = Engine(t).Seat[2];
    ann.Player = "Ann";
    ann.Status = ssReserved;
    ann.Action = paReserved;
    ann.SitoutStart = MinutesAgo(65);
    ann.Avatar = 7;
    ann.AvatarCrc = "0A1B2C3D";
    TRingGameSeat& bob = Engine(t).Seat[3];
    bob.Player = "Bob";
    bob.Status = ssPlaying;
    bob.Action = paCall;
    bob.Chips = C(150) + kCurrencyUnit / 2;
    bob.Bet = C(20);
    bob.Cards = {5, 9, 0, 0, 0, 0, 0};
    bob.Title = "Pro";
    bob.Level = "Gold";
    bob.Location = "Oslo";
    bob.RunTwice = true;
    bob.TimeBank = 45;
    bob.Net = -C(12);
    TRingGameSeat& cid = Engine(t).Seat[4];
    cid.Player = "Cid \"C\"";
    cid.Status = ssPlaying;
    cid.Action = paAllIn;
    cid.Bet = C(100);
    cid.Cards = {49, 52, 0, 0, 0, 0, 0};
    cid.Show = true;
    cid.Custom = "c1";
    cid.RealName = "Cid C";
    cid.Gender = "M";
    cid.Net = C(30);
    Engine(t).Pot[1][1] = C(300);
    Engine(t).Pot[1][2] = C(40) + kCurrencyUnit / 4;
    Engine(t).Pot[2][1] = C(999);  // board 2's pots are not in the packet
    Engine(t).Board[1] = {10, 20, 30, 0, 0};
    Engine(t).Dealer = 3;
    Engine(t).Turn = 4;
    Engine(t).StraddleLive = true;
    return t;
  }

  VirtualClock vclock_;
  std::unique_ptr<ScopedClock> clock_;
};

TEST_F(RingPacketsTest, TableStateOfEmptyReservedSeatedAndShowingSeats) {
  TRingGamePtr t = HoldemTable();
  Engine(t).BuildTablePacket();
  EXPECT_EQ(t->GetTablePacket(),
            "Password=\"Yes\"\r\n"
            "Seats=4\r\n"
            "Dealer=3\r\n"
            "Special=0\r\n"
            "Turn=4\r\n"
            "Straddle=\"Yes\"\r\n"
            "RunItTwice=\"Yes\"\r\n"
            "Game=\"holdem\"\r\n"
            "Avatar=[\"\",7,0,0]\r\n"
            "AvatarCrc=[\"\",\"0A1B2C3D\",\"\",\"\"]\r\n"
            "Player=[\"\",\"Ann\",\"Bob\",\"Cid \\\"C\\\"\"]\r\n"
            "Title=[\"\",\"\",\"Pro\",\"\"]\r\n"
            "Level=[\"\",\"\",\"Gold\",\"\"]\r\n"
            "Custom=[\"\",\"\",\"\",\"c1\"]\r\n"
            "RealName=[\"\",\"\",\"\",\"Cid C\"]\r\n"
            "Gender=[\"\",\"\",\"\",\"M\"]\r\n"
            "Location=[\"\",\"\",\"Oslo\",\"\"]\r\n"
            "Action=[0,13,8,2]\r\n"
            "Chips=[\"\",0,150.50,0]\r\n"
            "Time=[0,60,45,60]\r\n"
            "Away=[\"\",\"1:05\",\"\",\"\"]\r\n"
            "Bet=[\"\",0,20,100]\r\n"
            "Twice=[\"No\",\"No\",\"Yes\",\"No\"]\r\n"
            "Bounty=[0,0,0,0]\r\n"
            "Card1=[\"\",0,53,49]\r\n"
            "Card2=[\"\",0,53,52]\r\n"
            "Card3=[\"\",0,0,0]\r\n"
            "Card4=[\"\",0,0,0]\r\n"
            "Card5=[\"\",0,0,0]\r\n"
            "Card6=[\"\",0,0,0]\r\n"
            "Card7=[\"\",0,0,0]\r\n"
            "Pot=[300,40.25,0,0,0,0,0,0,0]\r\n"
            "Total=460.25\r\n"
            "Board=[10,20,30,0,0]\r\n"
            "Board2=[0,0,0,0,0]\r\n");

  // The run-it-twice icons follow the site setting; the seat count follows its setting.
  ScopedSetting icon(vtRunTwiceIcon, "No");
  Engine(t).BuildTablePacket();
  EXPECT_NE(t->GetTablePacket().find("Twice=[\"No\",\"No\",\"No\",\"No\"]"), std::string::npos);
  t->SetSeats(6);
  EXPECT_NE(t->GetTablePacket().find("Seats=6\r\n"), std::string::npos);
}

// A packet read some time after its build shows the table as it was at the build (its
// away times included), with a seat-count edit made since.
TEST_F(RingPacketsTest, ReadLaterShowsTheTableAtItsBuild) {
  TRingGamePtr t = HoldemTable();
  Engine(t).BuildTablePacket();
  Engine(t).Seat[3].Chips = C(1);
  vclock_.Advance(3 * 60 * 1000);
  t->SetSeats(6);
  const TStringList p(t->GetTablePacket());
  EXPECT_EQ(p.Values("Seats"), "6");
  EXPECT_EQ(p.Values("Chips"), "[\"\",0,150.50,0]");
  EXPECT_EQ(p.Values("Away"), "[\"\",\"1:05\",\"\",\"\"]");
  Engine(t).BuildTablePacket();
  const TStringList q(t->GetTablePacket());
  EXPECT_EQ(q.Values("Chips"), "[\"\",0,1,0,\"\",\"\"]");
  EXPECT_EQ(q.Values("Away"), "[\"\",\"1:08\",\"\",\"\",\"\",\"\"]");
}

TEST_F(RingPacketsTest, StudSeatsShowTheirUpCardsOnly) {
  TRingGamePtr t = NewTable("S", "Limit Stud", 3);
  Engine(t).Seat[1].Player = "Ann";
  Engine(t).Seat[1].Status = ssPlaying;
  Engine(t).Seat[1].Cards = {1, 2, 3, 4, 5, 6, 7};
  Engine(t).Seat[2].Player = "Bob";
  Engine(t).Seat[2].Status = ssPlaying;
  Engine(t).Seat[2].Cards = {11, 12, 13, 14, 15, 16, 17};
  Engine(t).Seat[2].Show = true;
  Engine(t).Seat[3].Player = "Cid";
  Engine(t).Seat[3].Status = ssPlaying;
  Engine(t).Seat[3].Cards = {21, 22, 23, 0, 0, 0, 0};  // third street
  Engine(t).BuildTablePacket();
  const TStringList p(t->GetTablePacket());
  EXPECT_EQ(p.Values("Game"), "\"stud\"");
  EXPECT_EQ(p.Values("Card1"), "[53,11,53]");
  EXPECT_EQ(p.Values("Card2"), "[53,12,53]");
  EXPECT_EQ(p.Values("Card3"), "[3,13,23]");
  EXPECT_EQ(p.Values("Card4"), "[4,14,0]");
  EXPECT_EQ(p.Values("Card6"), "[6,16,0]");
  EXPECT_EQ(p.Values("Card7"), "[53,17,0]");
}

// The packet keeps the pieces of its last build; every rebuild must still show each seat,
// stack, card and pot as it is now, whatever changed in between.
TEST_F(RingPacketsTest, RebuildsShowEveryChangeSinceTheLastBuild) {
  TRingGamePtr t = HoldemTable();
  Engine(t).BuildTablePacket();
  const std::string first = t->GetTablePacket();
  struct Step {
    const char* what;
    std::function<void(TRingGame&)> change;
    const char* line;  // the line it must change to
  };
  const std::vector<Step> steps = {
      {"new name", [](TRingGame& g) { Engine(g).Seat[3].Player = "Bo"; },
       "Player=[\"\",\"Ann\",\"Bo\",\"Cid \\\"C\\\"\"]"},
      {"new avatar", [](TRingGame& g) { Engine(g).Seat[3].Avatar = 12; }, "Avatar=[\"\",7,12,0]"},
      {"new avatar file", [](TRingGame& g) { Engine(g).Seat[2].AvatarCrc = "FFFFFFFF"; },
       "AvatarCrc=[\"\",\"FFFFFFFF\",\"\",\"\"]"},
      {"title, level, location",
       [](TRingGame& g) {
         Engine(g).Seat[4].Title = "T";
         Engine(g).Seat[4].Level = "L";
         Engine(g).Seat[4].Location = "X/Y";
       },
       "Location=[\"\",\"\",\"Oslo\",\"X\\/Y\"]"},
      {"custom, real name, gender",
       [](TRingGame& g) {
         Engine(g).Seat[3].Custom = "k";
         Engine(g).Seat[3].RealName = "R";
         Engine(g).Seat[3].Gender = "F";
       },
       "Gender=[\"\",\"\",\"F\",\"M\"]"},
      {"seat emptied", [](TRingGame& g) { Engine(g).Seat[4].Status = ssEmpty; },
       "Player=[\"\",\"Ann\",\"Bo\",\"\"]"},
      {"no cards at an emptied seat", [](TRingGame&) {}, "Card1=[\"\",0,53,\"\"]"},
      {"seat taken again",
       [](TRingGame& g) {
         Engine(g).Seat[1].Player = "Eve";
         Engine(g).Seat[1].Status = ssPlaying;
       },
       "Player=[\"Eve\",\"Ann\",\"Bo\",\"\"]"},
      {"stack and bet",
       [](TRingGame& g) {
         Engine(g).Seat[3].Chips = C(7);
         Engine(g).Seat[3].Bet = C(1);
       },
       "Chips=[0,0,7,\"\"]"},
      {"pot", [](TRingGame& g) { Engine(g).Pot[1][1] = C(5); }, "Total=146.25"},
      {"card turned up", [](TRingGame& g) { Engine(g).Seat[3].Show = true; }, "Card1=[0,0,5,\"\"]"},
      {"cards dealt", [](TRingGame& g) { Engine(g).Seat[1].Cards = {33, 34, 0, 0, 0, 0, 0}; },
       "Card2=[53,0,9,\"\"]"},
      {"run-it-twice mark", [](TRingGame& g) { Engine(g).Seat[3].RunTwice = false; },
       "Twice=[\"No\",\"No\",\"No\",\"No\"]"},
      {"seat count", [](TRingGame& g) { g.SetSeats(3); }, "Avatar=[0,7,12]"},
      {"cards of the seats left", [](TRingGame&) {}, "Card2=[53,0,9]"},
  };
  for (const Step& s : steps) {
    s.change(*t);
    Engine(t).BuildTablePacket();
    EXPECT_NE(t->GetTablePacket().find(std::string(s.line) + "\r\n"), std::string::npos)
        << s.what << "\n"
        << t->GetTablePacket();
  }
  EXPECT_NE(t->GetTablePacket(), first);
}

// A stud card dealt face up shows in the next packet; one dealt down stays hidden.
TEST_F(RingPacketsTest, StudCardsDealtBetweenBuildsShow) {
  TRingGamePtr t = NewTable("S", "Limit Stud", 2);
  for (int s : {1, 2}) {
    Engine(t).Seat[s].Player = s == 1 ? "Ann" : "Bob";
    Engine(t).Seat[s].Status = ssPlaying;
    Engine(t).Seat[s].Cards = {1, 2, 3, 0, 0, 0, 0};
  }
  Engine(t).BuildTablePacket();
  Engine(t).Seat[1].Cards[3] = 40;
  Engine(t).Seat[2].Cards[6] = 41;
  Engine(t).BuildTablePacket();
  const TStringList p(t->GetTablePacket());
  EXPECT_EQ(p.Values("Card4"), "[40,0]");
  EXPECT_EQ(p.Values("Card7"), "[0,53]");
}

// History lines collect per language slot and go out joined; a slot with a text of its
// own gets its own lines, the others the default's.
TEST_F(RingPacketsTest, HistoryLinesGoOutPerSlot) {
  TRingGamePtr t = NewTable("T1", "No Limit Hold'em", 4);
  TLangVar& folds = LangVar(lkHHFolds);
  const std::string before = folds.Value(1, true);
  folds.SetValue(1, "%1% passt");
  Engine(t).HistoryLine(lkHHFolds, {"Ann"});
  Engine(t).HistoryLine(lkHHFolds, {"Bob"});
  for (int slot : {0, 1, 2}) {
    rec_.Slot = slot;
    Engine(t).SendHistoryLines();
  }
  folds.SetValue(1, before);
  const std::vector<std::string> sent = rec_.Lines("History");
  ASSERT_EQ(sent.size(), 3u);
  const std::string ann = FillPlaceholders(folds.Value(0), {"Ann"});
  const std::string bob = FillPlaceholders(folds.Value(0), {"Bob"});
  EXPECT_NE(sent[0].find("\"Text\":[" + JSONString(ann) + "," + JSONString(bob) + "]"),
            std::string::npos)
      << sent[0];
  EXPECT_NE(sent[1].find("\"Text\":[\"Ann passt\",\"Bob passt\"]"), std::string::npos) << sent[1];
  EXPECT_NE(sent[2].find(sent[0].substr(sent[0].find("\"Text\""))), std::string::npos) << sent[2];
  Engine(t).FlushHistoryLines();
  Engine(t).FlushHistoryLines();  // emptied by the first: nothing more to send
  EXPECT_EQ(rec_.Count("History"), 4);
}

TEST_F(RingPacketsTest, LobbyRows) {
  TRingGamePtr t = HoldemTable();
  t->SetStartCode(55);
  t->SetAnte(C(2));
  Engine(t).Waiting.Add("Dan=1.2.3.4|0");
  Engine(t).BuildLobbyPacket();
  EXPECT_EQ(t->GetLobbyPacket(0),
            "ID=\"T1\"\r\nGame=\"NL Hold'em\"\r\nGameIndex=2\r\nPrimary=\"Yes\"\r\n"
            "Seats=4\r\nStartCode=\"Yes\"\r\nStakesLo=10\r\nStakesHi=20\r\nAnte=2\r\n"
            "BuyinMin=400\r\nBuyinMax=2000\r\nPlayers=3\r\nWaiting=1\r\nPassword=\"Yes\"\r\n"
            "VisPerm=\"\"\r\n");
  EXPECT_EQ(t->GetLobbyPacket(9), t->GetLobbyPacket(0)) << "an unknown slot reads slot 0";

  struct Case {
    std::string game, mixedList, password, permPlay, permObserve;
    bool privateGame;
    std::string stakes, passwordText;
  };
  const Case cases[] = {
      {"Limit Hold'em", "", "", "", "", false, "StakesLo=20|StakesHi=40", "\"No\""},
      {"Pot Limit 6+Hold'em", "", "pw", "", "", true, "StakesLo=0|StakesHi=0", "\"Yes+\""},
      {"Mixed", "Limit Razz, Limit Omaha", "", "VIP", "", false, "StakesLo=20|StakesHi=40",
       "\"Perm\""},
      {"Mixed", "Limit Razz, No Limit Omaha", "", "VIP", "Club", false, "StakesLo=10|StakesHi=20",
       "\"Perm+\""},
      {"Mixed Choice", "Limit Stud, Limit Omaha-5 Hi-Lo", "", "", "", false,
       "StakesLo=20|StakesHi=40", "\"No\""},
      {"Cap Limit Omaha", "", "", "", "", false, "StakesLo=10|StakesHi=20", "\"No\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game + " " + c.mixedList);
    t->SetGameType(c.game);
    t->SetMixedList(c.mixedList);
    t->SetPassword(c.password);
    t->SetPrivateGame(c.privateGame);
    t->SetPermPlay(c.permPlay);
    t->SetPermObserve(c.permObserve);
    Engine(t).BuildLobbyPacket();
    const TStringList row(t->GetLobbyPacket(0));
    EXPECT_EQ("StakesLo=" + row.Values("StakesLo") + "|StakesHi=" + row.Values("StakesHi"),
              c.stakes);
    EXPECT_EQ(row.Values("Password"), c.passwordText);
  }
  std::string cmd, key;
  ASSERT_TRUE(RingGamesGUIQueue().QueueNext(cmd, key));
  EXPECT_EQ(cmd + ":" + key, "Ref:T1");
  EXPECT_EQ(rec_.Count("UpdateRingGame"), 7);
}

TEST_F(RingPacketsTest, PlayersWaitingAndBalances) {
  class TConsoleTexts final : public IRingConsole {
   public:
    void BroadcastRingGamesPlaying(const std::string& table, const std::string& text) override {
      playing.push_back(table + ":" + text);
    }
    void BroadcastRingGamesWaiting(const std::string& table, const std::string& text) override {
      waitingTexts.push_back(table + ":" + text);
    }
    std::vector<std::string> playing, waitingTexts;
  } consoles;
  ScopedRingConsole bound(consoles);
  std::vector<std::string>& playing = consoles.playing;
  std::vector<std::string>& waitingTexts = consoles.waitingTexts;
  TRingGamePtr t = HoldemTable();
  Engine(t).Seat[3].SitoutStart = MinutesAgo(3);
  Engine(t).Waiting.Add("Dan=1.2.3.4|0");
  Engine(t).Waiting.Add("Eve=1.2.3.5|2");
  Engine(t).BuildPlayerInfo();
  Engine(t).BuildWaitPacket();
  Engine(t).BuildBalancePacket();
  EXPECT_EQ(t->GetPlayerPacket(),
            "Command=\"PlayerInfo\"\r\nTable=\"T1\"\r\nType=\"R\"\r\nCount=3\r\n"
            "Player=[\"Ann\",\"Bob\",\"Cid \\\"C\\\"\"]\r\nChips=[0,150.50,0]\r\n"
            "Net=[0,-12,30]\r\n");
  EXPECT_EQ(t->GetPlayerInfo(),
            "Player1=Ann\r\nSeat1=2\r\nChips1=0\r\nNet1=0\r\nAway1=65\r\n"
            "Player2=Bob\r\nSeat2=3\r\nChips2=150.50\r\nNet2=-12\r\nAway2=3\r\n"
            "Player3=Cid \"C\"\r\nSeat3=4\r\nChips3=0\r\nNet3=30\r\nAway3=0\r\nCount=3\r\n");
  EXPECT_EQ(Engine(t).LastPlayerInfo, Now());
  EXPECT_EQ(t->GetWaitPacket(),
            "Command=\"Waiting\"\r\nTable=\"T1\"\r\nType=\"R\"\r\nCount=2\r\n"
            "Wait=[\"Dan\",\"Eve\"]\r\n");
  EXPECT_EQ(t->GetBalancePacket(), "Ann=0\r\nBob=150.50\r\nCid \"C\"=0\r\n");
  EXPECT_EQ(playing, std::vector<std::string>{"T1:" + t->GetPlayerInfo()});
  EXPECT_EQ(waitingTexts, std::vector<std::string>{"T1:Dan=1.2.3.4|0\r\nEve=1.2.3.5|2\r\n"});
  EXPECT_EQ(rec_.Lines("GamePlayers"),
            std::vector<std::string>{
                "~lobby {\"Command\":\"GamePlayers\",\"Game\":\"T1\",\"Type\":\"R\"}"});
  EXPECT_EQ(rec_.Count("GameWaiters"), 1);

  ScopedSetting net(vtClientNetChips, "No");
  Engine(t).BuildPlayerInfo();
  EXPECT_NE(t->GetPlayerPacket().find("Net=[\"\",\"\",\"\"]"), std::string::npos);
}

TEST_F(RingPacketsTest, StatisticsAreAligned) {
  TRingGamePtr t = HoldemTable();
  TRingGameSeat& s = Engine(t).Seat[3];
  s.Hands = 40;
  s.FlopHands = 30;
  s.Flops = 12;
  s.Wins = 5;
  s.Net = C(125) + kCurrencyUnit / 2;
  s.StartTime = MinutesAgo(75);
  s.RebuyCount = 2;
  EXPECT_EQ(Engine(t).BuildPlayerStats(3).Text(),
            "Command=\"PlayerStats\"\r\nTable=\"T1\"\r\nType=\"R\"\r\nCount=6\r\n"
            "Line=[\"Hands dealt:  40\",\"Flops seen:   12\\/30 (40.0%)\","
            "\"Pots won:     5 (12.5%)\",\"Net chips:    125.50\",\"Time:         1:15\","
            "\"Rebuys:       2\"]\r\n");
  // No flop games yet: no flop line, and no division by zero.
  TRingGameSeat& n = Engine(t).Seat[4];
  n.Hands = 0;
  const TStringList p = Engine(t).BuildPlayerStats(4);
  EXPECT_EQ(p.Values("Count"), "5");
  EXPECT_NE(p.Values("Line").find("\"Pots won:     0 (0%)\""), std::string::npos) << p.Text();
}

// A slot's own labels: widths count UTF-16 units, and a bar inside a label ends the label
// there (the rest of it joins the value), as AlignLines reads a label|value line.
TEST_F(RingPacketsTest, StatisticsLabelsOfASlot) {
  TRingGamePtr t = HoldemTable();
  TRingGameSeat& s = Engine(t).Seat[3];
  s.Lang = 2;
  s.Hands = 7;
  s.Wins = 1;
  s.RebuyCount = 1;
  s.Net = 0;
  struct Own {
    TLangKey key;
    const char* text;
  };
  const Own own[] = {{lkStatsHandsDealt, "Mains \u00e9t\u00e9es"},
                     {lkStatsPotsWon, "Pots|gagn\u00e9s"},
                     {lkStatsRebuys, "R\"e"}};
  for (const Own& o : own) LangVar(o.key).SetValue(2, o.text);
  const TStringList p = Engine(t).BuildPlayerStats(3);
  for (const Own& o : own) LangVar(o.key).SetValue(2, "");
  EXPECT_EQ(p.Values("Line"),
            "[\"Mains \u00e9t\u00e9es  7\",\"Pots         gagn\u00e9s|1 (14.3%)\","
            "\"Net chips:   0\",\"Time:        0:00\",\"R\\\"e          1\"]");
}

struct InfoRakeCase {
  std::string percent, cap;
  std::vector<std::string> lines;
};

TEST_F(RingPacketsTest, TableInformation) {
  TRingGamePtr t = HoldemTable();
  t->SetDescription("<b>Welcome</b>");
  t->SetBankReset(50);
  const TStringList info(t->GetInfoPacket(0));
  EXPECT_EQ(info.Values("Command"), "\"TableInfo\"");
  EXPECT_EQ(info.Values("Desc"), "\"<b>Welcome<\\/b>\"");
  EXPECT_EQ(info.Values("Count"), "22");
  const TStringList lines = ParseJSONArray(info.Values("Line"));
  const std::vector<std::string> expect = {
      "Table name:             T1",
      "Type:                   Ring Game",
      "Game:                   NL Hold'em",
      "Permissions:",
      "  Visible:              Yes",
      "  Play:                 Password",
      "  Observe:              Yes",
      "  Player chat:          Yes",
      "  Observer chat:        Yes",
      "Seats:                  4",
      "Buy in:                 400 - 2000",
      "Blinds:                 10/20",
      "Ante:                   0",
      "Smallest chip:          0.01",
      "Straddle:               No",
      "Run-it-twice:           Yes + Icon",
      "Rake:                   None",
      "Turn clock:             30 seconds",
      "Time bank:              60 seconds (50 hand reset)",
      "Disconnect protection:  60 seconds",
      "Max sitout:             10 minutes",
      "Rathole wait:           0 minutes",
  };
  ASSERT_GE(lines.Count(), 22);
  for (int i = 0; i < 22; ++i) EXPECT_EQ(lines[i], expect[static_cast<size_t>(i)]) << i;
}

// The lines of the table information, labels and values trimmed of the alignment.
std::vector<std::string> InfoLines(const TRingGame& t) {
  std::vector<std::string> out;
  const TStringList lines = ParseJSONArray(TStringList(t.GetInfoPacket(0)).Values("Line"));
  for (const std::string& l : lines) {
    std::string squeezed;
    for (size_t i = 0; i < l.size(); ++i)
      if (!(l[i] == ' ' && i > 0 && l[i - 1] == ' ' && i > 2)) squeezed += l[i];
    out.push_back(squeezed);
  }
  return out;
}

std::vector<std::string> Between(const std::vector<std::string>& lines, const std::string& first,
                                 const std::string& last) {
  auto a = std::find(lines.begin(), lines.end(), first);
  auto b = std::find(lines.begin(), lines.end(), last);
  if (a == lines.end() || b == lines.end() || b < a) return {};
  return std::vector<std::string>(a, b + 1);
}

TEST_F(RingPacketsTest, TableInformationRakeLines) {
  const InfoRakeCase cases[] = {
      {"0", "0", {"Rake: None"}},
      {"5", "3", {"Rake:", "  2+ players: 5% (3 cap)"}},
      {"5,5,5,5,10",
       "2",
       {"Rake:", "  2 players: 5% (2 cap)", "  3 players: 5% (2 cap)", "  4 players: 5% (2 cap)",
        "  5 players: 5% (2 cap)", "  6+ players: 10% (2 cap)"}},
      {"5",
       "0,0,0,0,0,0,0,0,4",
       {"Rake:", "  2 players: 5% (no cap)", "  3 players: 5% (no cap)", "  4 players: 5% (no cap)",
        "  5 players: 5% (no cap)", "  6 players: 5% (no cap)", "  7 players: 5% (no cap)",
        "  8 players: 5% (no cap)", "  9 players: 5% (no cap)", "  10 players: 5% (4 cap)"}},
      {"0,2.5", "0,1.50", {"Rake:", "  2 players: 0% (no cap)", "  3+ players: 2.50% (1.50 cap)"}},
  };
  TRingGamePtr t = NewTable("T1");
  for (const InfoRakeCase& c : cases) {
    SCOPED_TRACE(c.percent + " / " + c.cap);
    TRakeArray p, cap;
    ParseRakeArray(c.percent, p);
    ParseRakeArray(c.cap, cap);
    t->SetRakePercent(p);
    t->SetRakeCap(cap);
    const std::vector<std::string> lines = InfoLines(*t);
    const std::string last = c.lines.back();
    EXPECT_EQ(Between(lines, c.lines.front(), last), c.lines);
  }
}

TEST_F(RingPacketsTest, TableInformationOfMixedLimitCapAndStudTables) {
  ScopedSetting dupes(vtAllowDupeIPs, "Yes");
  TRingGamePtr t = NewTable("T1");
  t->SetGameType("Mixed");
  t->SetMixedList("Limit Razz, Limit Omaha");
  t->SetSmallBet(C(4));
  t->SetBigBet(C(8));
  t->SetAnte(C(1));
  t->SetBringIn(C(2));
  t->SetPassword("pw");
  t->SetPrivateGame(true);
  t->SetAllowDupeIPs(false);
  t->SetSitoutRelaxed(true);
  std::vector<std::string> lines = InfoLines(*t);
  EXPECT_EQ(Between(lines, "Game: Mixed", "  2: Limit Omaha"),
            (std::vector<std::string>{"Game: Mixed", "  1: Limit Razz", "  2: Limit Omaha"}));
  auto has = [&](const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
  };
  EXPECT_TRUE(has("Stakes: 4/8")) << "every game of the list is fixed limit";
  EXPECT_TRUE(has("Ante (Razz/Stud/6+): 1"));
  EXPECT_TRUE(has("Bring in: 2"));
  EXPECT_TRUE(has("  Observe: Password"));
  EXPECT_TRUE(has("Max sitout: 10 minutes (if wait list)"));
  EXPECT_TRUE(has("Duplicate IPs: No"));
  EXPECT_FALSE(has("Cap limit: 0"));

  t->SetMixedList("Limit Razz, Cap Limit Omaha");
  t->SetCapLimit(C(80));
  t->SetAnteAll(true);
  lines = InfoLines(*t);
  EXPECT_TRUE(has("Blinds: 10/20")) << "not every game is fixed limit";
  EXPECT_TRUE(has("Cap limit: 80"));
  EXPECT_TRUE(has("Ante: 1"));

  t->SetGameType("No Limit 6+Hold'em");
  t->SetMixedList("");
  lines = InfoLines(*t);
  EXPECT_TRUE(has("Blinds: 0/0"));
  EXPECT_FALSE(has("  1: No Limit 6+Hold'em"));
}

TEST_F(RingPacketsTest, StakesBannerAndCapBanner) {
  TRingGamePtr t = NewTable("T1");
  t->SetSmallBlind(C(500));
  t->SetBigBlind(C(1000));
  EXPECT_EQ(t->GetStakesBanner(), "500/1000");
  t->SetAnteAll(true);
  t->SetAnte(C(100));
  EXPECT_EQ(t->GetStakesBanner(), "500/1000/100");
  t->SetGameType("Limit Stud");
  t->SetSmallBet(C(20000));
  t->SetBigBet(C(40000));
  t->SetAnteAll(false);
  EXPECT_EQ(t->GetStakesBanner(), "20K/40K/100");
  t->SetGameType("Pot Limit 6+Hold'em");
  EXPECT_EQ(t->GetStakesBanner(), "0/0/100");

  t->SetGameType("Cap Limit Hold'em");
  t->SetCapLimit(C(400));
  Engine(t).Seat[2].Player = "Ann";
  Engine(t).Seat[2].Bet = C(20);
  Engine(t).Seat[2].PotChips[1][1] = C(40);
  Engine(t).Seat[2].PotChips[1][2] = C(10) + kCurrencyUnit / 2;
  Engine(t).Seat[2].PotChips[2][1] = C(99);  // board 2 is not counted
  Engine(t).SendCapBanner(2);
  EXPECT_EQ(rec_.Lines("TableCapBanner"),
            std::vector<std::string>{"@Ann {\"Command\":\"TableCapBanner\",\"Table\":\"T1\","
                                     "\"Type\":\"R\",\"Cap\":\"70.50\\/400\"}"});
}

}  // namespace
}  // namespace zr::test

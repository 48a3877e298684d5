#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/HouseAccounts.h"
#include "foundation/DateText.h"
#include "foundation/Globals.h"
#include "foundation/LangSettings.h"
#include "foundation/Money.h"
#include "platform/Clock.h"
#include "players/TablePackets.h"
#include "support/FullDisk.h"
#include "support/GameNames.h"
#include "support/RecordingPlayerServices.h"
#include "support/SettingOverride.h"
#include "support/TourneyTableTestAccess.h"
#include "tablecore/HandHistoryFile.h"
#include "tournaments/TournamentTestSupport.h"
#include "tournaments/TourneyRequests.h"
#include "tournaments/TourneyTable.h"
#include "tournaments/TourneyTableLink.h"

namespace zr::test {
namespace {

// The director's side as a test sets it: answers and what the table told it.
struct FakeDirector : TTourneyTableNotices {
  bool periodOpen = true;
  std::vector<std::string> played;  // names with an earlier finish
  int crashSaves = 0;
  bool AddRebuy(TTourneyPlayer&) override { return periodOpen; }
  bool AddAddOn(TTourneyPlayer&) override { return periodOpen; }
  void SaveCrashRunList() override { ++crashSaves; }
  bool AlreadyPlayed(const std::string& p) override {
    for (const std::string& n : played)
      if (n == p) return true;
    return false;
  }
};

class TourneyTableTest : public TournamentTest {
 protected:
  void SetUp() override {
    TournamentTest::SetUp();
    scoped_ = std::make_unique<ScopedPlayerServices>(rec);
    tourney = NewTournament("Cup");
    tourney->SetGameType("No Limit Hold'em");
    tourney->SetSeatsPerTable(6);
    tourney->SetStartingChips(1500);
    tourney->SetRebuyCost(10 * kCurrencyUnit);
    tourney->SetRebuyFee(1 * kCurrencyUnit);
    tourney->SetRebuyThreshold(1500);
    tourney->SetMaxRebuys(-1);
    tourney->SetAddOnChips(3000);
    tourney->SetPrimaryCurrency(true);
    table = TTourneyTable::Create(tourney, 2);
    table->SetNotices(&director);
  }
  void TearDown() override {
    if (table) {
      table->StopThread();
      table->WaitForThread();
    }
    table.reset();
    scoped_.reset();
    TournamentTest::TearDown();
  }

  // A player of the tournament seated at seat (or only made when seat is 0).
  TTourneyPlayer* Player(const std::string& name, int seat, int64_t chips = 1500) {
    auto p = std::make_unique<TTourneyPlayer>();
    p->Player = name;
    p->Chips = chips;
    p->TableNum = 2;
    TTourneyPlayer* raw = p.get();
    {
      WriteGuard g(tourney->Lock());
      tourney->PlayerList.push_back(std::move(p));
    }
    if (seat > 0) table->AssignSeat(seat, raw);
    return raw;
  }

  void Command(const std::string& name, const std::string& player, const std::string& button = "",
               const std::string& amount = "", bool checked = false, const std::string& box = "") {
    EngineCommand c;
    c.Command = name;
    c.Player = player;
    c.Button = button;
    c.Amount = amount;
    c.Checked = checked;
    c.Box = box;
    table->QueueAdd(c);
    while (HandOf(table).ProcessCommand()) {
    }
  }

  std::string Messages(const std::string& player) {
    std::string s;
    for (const auto& l : rec.Lines("Message", "@" + player)) s += l + "\n";
    return s;
  }

  RecordingPlayerServices rec;
  FakeDirector director;
  TTournamentPtr tourney;
  TTourneyTablePtr table;

 private:
  std::unique_ptr<ScopedPlayerServices> scoped_;
};

// ---- the current game ----------------------------------------------------------------

// Every catalogue name read the way the table reads it: the table holds the name's record
// (whose facts GameTypesTest checks), and the client's words follow it.
TEST_F(TourneyTableTest, EveryGameNameGivesTheTableItsRulesAndWords) {
  for (const GameFacts& g : AllGames()) {
    SCOPED_TRACE(g.name);
    HandOf(table).NewGameType(g.name);
    EXPECT_EQ(HandOf(table).Rules, &ParseGameName(g.name));
    EXPECT_EQ(table->ShortType(), g.shortType);
    EXPECT_EQ(table->ShortLimit(), g.shortLimit);
  }
}

TEST_F(TourneyTableTest, ShortWordsFollowTheCurrentGame) {
  struct Case {
    const char* game;
    const char* type;
    const char* limit;
  } cases[] = {
      {"No Limit 6+Hold'em", "holdem", "no"},    {"Limit Omaha-5 Hi-Lo", "omaha5", "fixed"},
      {"Pot Limit Courchevel", "omaha5", "pot"}, {"Cap Limit Omaha-6", "omaha6", "cap"},
      {"Pot Limit Omaha Hi-Lo", "omaha", "pot"}, {"Limit Razz", "razz", "fixed"},
      {"Limit Stud Hi-Lo", "stud", "fixed"},     {"Mixed", "error", ""},
      {"Something Else", "error", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game);
    HandOf(table).NewGameType(c.game);
    EXPECT_EQ(table->ShortType(), c.type);
    EXPECT_EQ(table->ShortLimit(), c.limit);
  }
}

TEST_F(TourneyTableTest, NewTableStartsResetWithTheTournamentsGame) {
  EXPECT_EQ(table->GetTableID(), "Cup - Table 2");
  EXPECT_EQ(HandOf(table).Seats, 6);
  EXPECT_EQ(HandOf(table).Dealer, 6) << "the first button move starts at seat 1";
  EXPECT_EQ(table->GetCurrentGame(), "No Limit Hold'em");
  EXPECT_TRUE(HandOf(table).Rules->Holdem());
  EXPECT_EQ(HandOf(table).Deck[0], 1);
  EXPECT_EQ(HandOf(table).Deck6[0], 17);
}

TEST_F(TourneyTableTest, StakesBannerAndHistoryStakes) {
  HandOf(table).BigBlind = 20;
  HandOf(table).SmallBlind = 10;
  HandOf(table).Ante = 5;
  HandOf(table).NewGameType("Limit Hold'em");
  EXPECT_EQ(HandOf(table).GetHHStakes(0), "Stakes 20/40 Ante 5");
  EXPECT_EQ(table->GetStakesBanner(), "20/40/5");
  HandOf(table).NewGameType("No Limit 6+Hold'em");
  HandOf(table).Ante = 3;
  EXPECT_EQ(HandOf(table).GetHHStakes(0), "Blinds 0/0 Ante 3");
  HandOf(table).NewGameType("No Limit Hold'em");
  HandOf(table).Ante = 0;
  EXPECT_EQ(HandOf(table).GetHHStakes(0),
            "Blinds " + FormatAmount(10 * kCurrencyUnit) + "/" + FormatAmount(20 * kCurrencyUnit));
  EXPECT_EQ(table->GetStakesBanner(), "10/20");
  EXPECT_EQ(HandOf(table).GetTableHHID(0), "Cup - Table 2");
  HandOf(table).BigBlind = HandOf(table).SmallBlind = 0;
  EXPECT_EQ(table->GetStakesBanner(), "");
}

// ---- seats and queued players --------------------------------------------------------

TEST_F(TourneyTableTest, QueuedPlayersCountOnlyWhenAskedAndTakeSeatsFromUTG) {
  Player("Ann", 1);
  Player("Bob", 2);
  TTourneyPlayer* cy = Player("Cy", 0);
  cy->TableLast = 3;
  table->AddNewPlayer(cy);
  EXPECT_EQ(table->Players(true), 2);
  EXPECT_EQ(table->Players(false), 3);
  EXPECT_TRUE(HandOf(table).HasQueuedPlayers());

  HandOf(table).UTGPos = 5;
  EXPECT_TRUE(HandOf(table).SeatQueuedPlayer());
  EXPECT_EQ(cy->SeatNum, 5) << "first empty seat going round from UTGPos";
  EXPECT_TRUE(cy->Moved);
  EXPECT_TRUE(table->IsSeated("cy")) << "letter case ignored";
  EXPECT_EQ(rec.Lines("Chat").size(), 1u);
  EXPECT_NE(rec.Lines("Chat")[0].find("Cy moved from Table 3"), std::string::npos);
  EXPECT_EQ(rec.Lines("LoadTable", "@Cy").size(), 1u);
  EXPECT_NE(HandOf(table).HHCacheText().find("Cy moved from Table 3"), std::string::npos);
}

TEST_F(TourneyTableTest, ArrivalsAreAnnouncedByWhereTheyCameFrom) {
  director.played = {"Re"};
  TTourneyPlayer* late = Player("Late", 0);
  TTourneyPlayer* re = Player("Re", 0);
  table->AddNewPlayer(late);
  table->AddNewPlayer(re);
  while (HandOf(table).SeatQueuedPlayer()) {
  }
  const std::string cache = HandOf(table).HHCacheText();
  EXPECT_NE(cache.find("Late joins table via late registration"), std::string::npos);
  EXPECT_NE(cache.find("Re joins table via re-entry"), std::string::npos);
}

TEST_F(TourneyTableTest, AFullTableKeepsThePlayerQueued) {
  for (int s = 1; s <= 6; ++s) Player("P" + std::to_string(s), s);
  TTourneyPlayer* extra = Player("Extra", 0);
  table->AddNewPlayer(extra);
  EXPECT_FALSE(HandOf(table).SeatQueuedPlayer());
  EXPECT_TRUE(HandOf(table).HasQueuedPlayers());
  EXPECT_EQ(table->Players(false), 7);
  table->ClearSeat(4);
  EXPECT_TRUE(HandOf(table).SeatQueuedPlayer());
  EXPECT_EQ(extra->SeatNum, 4);
}

TEST_F(TourneyTableTest, PlayerListGoesRoundFromUTGAndNoShowsInSeatOrder) {
  TTourneyPlayer* a = Player("A", 1);
  TTourneyPlayer* b = Player("B", 3);
  TTourneyPlayer* c = Player("C", 5);
  HandOf(table).UTGPos = 4;
  EXPECT_EQ(table->GetPlayerList(), (std::vector<TTourneyPlayer*>{c, a, b}));
  a->NoShow = false;
  EXPECT_EQ(table->GetNoShowList(), (std::vector<TTourneyPlayer*>{b, c}));
}

// ---- commands ------------------------------------------------------------------------

TEST_F(TourneyTableTest, ButtonClickForms) {
  struct Case {
    const char* button;
    const char* amount;
    const char* wantButton;
    int64_t wantAmount;
    const char* wantMask;
  } cases[] = {
      {"Raise", "12.5", "Raise", 12, ""}, {"Bet", "300", "Bet", 300, ""},
      {"Call", "abc", "Call", 0, ""},     {"Show", "dd", "Show", 0, "dd"},
      {"Fold", "ud", "Fold", 0, "ud"},
  };
  TTourneyPlayer* p = Player("Ann", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button + std::string(" ") + c.amount);
    p->ShowMask.clear();
    p->NoShow = true;
    Command("ButtonClick", "Ann", c.button, c.amount);
    EXPECT_EQ(p->Button, c.wantButton);
    EXPECT_EQ(p->Amount, c.wantAmount);
    EXPECT_EQ(p->ShowMask, c.wantMask);
    EXPECT_FALSE(p->NoShow);
  }
}

TEST_F(TourneyTableTest, ReadyBringsAPlayerBack) {
  TTourneyPlayer* p = Player("Ann", 1);
  p->SitOutNextHand = true;
  p->SitoutStart = Now();
  p->Action = paSit;
  Command("ButtonClick", "Ann", "Ready");
  EXPECT_FALSE(p->SitOutNextHand);
  EXPECT_EQ(p->SitoutStart, 0);
  EXPECT_EQ(p->Action, paNone);
  EXPECT_EQ(p->Button, "") << "Ready is not stored for the betting round";
  EXPECT_EQ(rec.Lines("SitOut", "@Ann").size(), 1u);
  EXPECT_EQ(rec.Count("Table"), 1);
}

// The table packet carries no image: a table given the final-table image while it plays
// sends the image itself; one not started yet sends nothing.
TEST_F(TourneyTableTest, ANewImageReachesTheViewersInItsOwnPacket) {
  std::unique_ptr<ITourneyTable> link = MakeTourneyTable(*tourney, 3);
  link->SetGraphicID("normal");
  EXPECT_EQ(rec.Count("TableImage"), 0);
  link->StartThread();
  link->SetGraphicID("final");
  const auto sent = rec.Lines("TableImage");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find("\"Table\":\"Cup - Table 3\""), std::string::npos) << sent[0];
  EXPECT_NE(sent[0].find("\"Graphic\":\"final\""), std::string::npos) << sent[0];
  link->StopThread();
  link->JoinThread();
}

TEST_F(TourneyTableTest, SitOutAndFlagCommands) {
  TTourneyPlayer* p = Player("Ann", 1);
  Command("SitOut", "Ann", "", "", true, "SitHand");
  EXPECT_TRUE(p->SitOutNextHand);
  Command("SitOut", "Ann", "", "", false, "SitHand");
  EXPECT_FALSE(p->SitOutNextHand);
  Command("SitOut", "Ann", "", "", true, "Other");
  EXPECT_FALSE(p->SitOutNextHand) << "other boxes do nothing";

  Command("rebuy", "Ann");
  EXPECT_FALSE(p->Rebuy) << "names match exactly";
  Command("Rebuy", "ann");
  EXPECT_FALSE(p->Rebuy) << "player names match exactly";
  Command("Rebuy", "Ann");
  Command("Rebuy", "Ann");
  EXPECT_TRUE(p->Rebuy);
  Command("AddOn", "Ann");
  EXPECT_TRUE(p->AddOn);
  Command("Resign", "Ann");
  EXPECT_TRUE(p->Resigned);
  Command("Unknown", "Ann");
  Command("Rebuy", "Nobody");
}

TEST_F(TourneyTableTest, ReconnectResendsCardsAndState) {
  TTourneyPlayer* p = Player("Ann", 1);
  p->Cards = {5, 9, 0, 0, 0, 0, 0};
  HandOf(table).Turn = 1;
  Command("Reconnect", "Ann");
  ASSERT_EQ(rec.Lines("ECards", "@Ann").size(), 1u);
  EXPECT_NE(rec.Lines("ECards", "@Ann")[0].find("\"Card1\":5,\"Card2\":9"), std::string::npos);
  EXPECT_TRUE(p->Reconnect);

  rec.Clear();
  HandOf(table).NewGameType("Limit Stud");
  p->Cards = {5, 9, 13, 17, 21, 25, 29};
  p->SitoutStart = Now();
  p->Reconnect = false;
  Command("Reconnect", "Ann");
  EXPECT_NE(rec.Lines("ECards", "@Ann")[0].find("\"Card1\":5,\"Card2\":9,\"Card3\":29,\"Card4\":0"),
            std::string::npos);
  EXPECT_NE(rec.Lines("Buttons", "@Ann")[0].find("\"Button2\":\"Ready\""), std::string::npos);
  EXPECT_NE(rec.Lines("SitOut", "@Ann")[0].find("\"Show\":\"No\""), std::string::npos);
  EXPECT_FALSE(p->Reconnect) << "away: no turn prompt";
}

TEST_F(TourneyTableTest, EndBreakVoteAtATableThatIsNotTheLastClearsVotes) {
  TTourneyPlayer* a = Player("A", 1);
  Player("B", 2);
  Player("C", 0);
  for (int i = 0; i < 10; ++i) Player("X" + std::to_string(i), 0);  // 13 left, 6 seats
  table->SetOnBreak(true);
  Command("EndBreak", "A", "", "", true);
  EXPECT_FALSE(a->EndBreak);
  ASSERT_EQ(rec.Lines("EndBreak").size(), 1u);
  EXPECT_NE(rec.Lines("EndBreak")[0].find("\"Caption\":\"\""), std::string::npos);
  EXPECT_FALSE(tourney->EndBreakEarly());
}

TEST_F(TourneyTableTest, EndBreakVoteOfEveryPlayerEndsTheBreak) {
  Player("A", 1);
  Player("B", 2);
  table->SetOnBreak(true);
  Command("EndBreak", "A", "", "", true);
  EXPECT_NE(rec.Lines("EndBreak").back().find(R"(End break early (1\/2))"), std::string::npos);
  EXPECT_FALSE(tourney->EndBreakEarly());
  Command("EndBreak", "B", "", "", true);
  EXPECT_NE(rec.Lines("EndBreak").back().find(R"(End break early (2\/2))"), std::string::npos);
  EXPECT_TRUE(tourney->EndBreakEarly());
  EXPECT_NE(rec.Lines("Chat").back().find("Players agree to end break"), std::string::npos);
}

// ---- rebuys and add-ons --------------------------------------------------------------

TEST_F(TourneyTableTest, RebuyMatrix) {
  struct Case {
    const char* name;
    int maxRebuys;
    int rebuyCount;
    int64_t chips;
    Currency balance;
    bool periodOpen;
    bool holdsCards;
    const char* message;  // part of the refusal; empty when the rebuy goes through
    int64_t chipsAfter;
    Currency balanceAfter;
  } cases[] = {
      {"paid", -1, 5, 0, 50, true, false, "", 1500, 39},
      {"at the threshold", -1, 0, 1500, 50, true, false, "", 3000, 39},
      {"limit reached", 2, 2, 0, 50, true, false, "maximum number of rebuys allowed: 2", 0, 50},
      {"no rebuys at all", 0, 0, 0, 50, true, false, "maximum number of rebuys allowed: 0", 0, 50},
      {"above the threshold", -1, 0, 1501, 50, true, false, "threshold amount (1500)", 1501, 50},
      {"short of money", -1, 0, 0, 10, true, false, "Your current balance is", 0, 10},
      {"period closed", -1, 0, 0, 50, false, false, "Rebuy period has ended.", 0, 50},
      {"holding cards waits", -1, 0, 0, 50, true, true, "", 0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec.Clear();
    const std::string name = std::string("R") + std::to_string(&c - cases);
    auto acct = AddAccount(name, c.balance * kCurrencyUnit);
    TTourneyPlayer* p = Player(name, 1, c.chips);
    p->RebuyCount = c.rebuyCount;
    if (c.holdsCards) p->Cards[0] = 7;
    tourney->SetMaxRebuys(c.maxRebuys);
    director.periodOpen = c.periodOpen;
    const Currency tourneyBefore = HouseAccounts().TourneyBalance();
    const Currency feeBefore = HouseAccounts().FeeBalance();
    const int savesBefore = director.crashSaves;

    Command("Rebuy", name);
    HandOf(table).ProcessRebuy();

    EXPECT_EQ(p->Chips, c.chipsAfter);
    EXPECT_EQ(acct->Balance(), c.balanceAfter * kCurrencyUnit);
    const bool paid = c.balanceAfter != c.balance;
    EXPECT_EQ(HouseAccounts().TourneyBalance() - tourneyBefore, paid ? 10 * kCurrencyUnit : 0);
    EXPECT_EQ(HouseAccounts().FeeBalance() - feeBefore, paid ? 1 * kCurrencyUnit : 0);
    EXPECT_EQ(p->RebuyCount, c.rebuyCount + (paid ? 1 : 0));
    EXPECT_EQ(p->PaidChips, paid ? 11 * kCurrencyUnit : 0);
    EXPECT_EQ(p->Added, paid ? 1500 : 0);
    EXPECT_EQ(director.crashSaves - savesBefore, paid ? 1 : 0);
    EXPECT_EQ(p->Rebuy, c.holdsCards) << "a player holding cards keeps his request";
    if (*c.message)
      EXPECT_NE(Messages(name).find(c.message), std::string::npos) << Messages(name);
    else
      EXPECT_EQ(Messages(name), "");
    if (paid) {
      EXPECT_NE(HandOf(table).HHCacheText().find(name + " rebuys"), std::string::npos);
      EXPECT_EQ(rec.Lines("ActionChips").size(), 1u);
    }
    table->ClearSeat(1);
  }
}

TEST_F(TourneyTableTest, RebuyRefusedByTheTournamentIsRefundedWithItsSource) {
  auto acct = AddAccount("Ann", 50 * kCurrencyUnit);
  Player("Ann", 1, 0);
  director.periodOpen = false;
  Command("Rebuy", "Ann");
  HandOf(table).ProcessRebuy();
  bool refund = false;
  for (const Tx& t : Transactions())
    if (t.player == "Ann" && t.source == "Rebuy refund at Cup") refund = true;
  EXPECT_TRUE(refund);
  EXPECT_EQ(acct->Balance(), 50 * kCurrencyUnit);
}

TEST_F(TourneyTableTest, RebuyWithoutAnAccountDoesNothing) {
  TTourneyPlayer* p = Player("Ghost", 1, 0);
  Command("Rebuy", "Ghost");
  HandOf(table).ProcessRebuy();
  EXPECT_EQ(p->Chips, 0);
  EXPECT_EQ(rec.Records().size(), 0u);
}

TEST_F(TourneyTableTest, RebuyInTheSecondaryCurrency) {
  tourney->SetPrimaryCurrency(false);
  auto acct = AddAccount("Ann", 0, 50 * kCurrencyUnit);
  TTourneyPlayer* p = Player("Ann", 1, 0);
  Command("Rebuy", "Ann");
  HandOf(table).ProcessRebuy();
  EXPECT_EQ(p->Chips, 1500);
  EXPECT_EQ(acct->Balance2(), 39 * kCurrencyUnit);
  EXPECT_EQ(HouseAccounts().TourneyBalance2(), 10 * kCurrencyUnit);
  EXPECT_EQ(HouseAccounts().FeeBalance2(), 1 * kCurrencyUnit);
  EXPECT_EQ(acct->Balance(), 0);
}

TEST_F(TourneyTableTest, NegativeBalanceSettingLetsARebuyThrough) {
  SettingOverride neg(vtBalanceNegative, "Yes");
  auto acct = AddAccount("Ann", 5 * kCurrencyUnit);
  TTourneyPlayer* p = Player("Ann", 1, 0);
  Command("Rebuy", "Ann");
  HandOf(table).ProcessRebuy();
  EXPECT_EQ(p->Chips, 1500);
  EXPECT_EQ(acct->Balance(), -6 * kCurrencyUnit);
}

TEST_F(TourneyTableTest, AddOnOncePerPlayer) {
  auto acct = AddAccount("Ann", 50 * kCurrencyUnit);
  TTourneyPlayer* p = Player("Ann", 1, 700);
  Command("AddOn", "Ann");
  HandOf(table).ProcessAddOn();
  EXPECT_EQ(p->Chips, 3700);
  EXPECT_EQ(p->AddOnCount, 1);
  EXPECT_EQ(acct->Balance(), 39 * kCurrencyUnit);
  EXPECT_NE(HandOf(table).HHCacheText().find("Ann buys add-on"), std::string::npos);

  Command("AddOn", "Ann");
  HandOf(table).ProcessAddOn();
  EXPECT_EQ(p->Chips, 3700);
  EXPECT_NE(Messages("Ann").find("one allowed add-on"), std::string::npos);

  director.periodOpen = false;
  p->AddOnCount = 0;
  Command("AddOn", "Ann");
  HandOf(table).ProcessAddOn();
  EXPECT_NE(Messages("Ann").find("Add-on period has ended."), std::string::npos);
  EXPECT_EQ(acct->Balance(), 39 * kCurrencyUnit);

  tourney->SetAddOnChips(0);
  Command("AddOn", "Ann");
  HandOf(table).ProcessAddOn();
  EXPECT_TRUE(p->AddOn) << "no add-on chips: nothing is served";
}

TEST_F(TourneyTableTest, AddOnNoticeGoesToEverySeatedPlayer) {
  Player("Ann", 1);
  Player("Bob", 4);
  table->SendAddOnMessages();
  ASSERT_EQ(rec.Lines("MessageAddon").size(), 2u);
  EXPECT_NE(rec.Lines("MessageAddon")[0].find("3000 chip add-on now available"), std::string::npos);
}

TEST_F(TourneyTableTest, MoneyIsConservedAcrossRebuysAndRefusals) {
  auto a = AddAccount("Ann", 30 * kCurrencyUnit);
  auto b = AddAccount("Bob", 30 * kCurrencyUnit);
  Player("Ann", 1, 0);
  Player("Bob", 2, 0);
  auto total = [&] {
    return a->Balance() + b->Balance() + HouseAccounts().TourneyBalance() +
           HouseAccounts().FeeBalance();
  };
  const Currency before = total();
  for (int round = 0; round < 4; ++round) {
    director.periodOpen = round != 2;
    Command("Rebuy", "Ann");
    Command("Rebuy", "Bob");
    HandOf(table).ProcessRebuy();
    HandOf(table).Seat[1]->Chips = 0;
    HandOf(table).Seat[2]->Chips = 0;
    EXPECT_EQ(total(), before);
  }
}

// ---- hand history --------------------------------------------------------------------

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST_F(TourneyTableTest, HistoryFileEscapesTheNameAndMarksOnlyANewFile) {
  auto odd = NewTournament("A/B:C");
  odd->SetGameType("No Limit Hold'em");
  TTourneyTablePtr t = TTourneyTable::Create(odd, 1);
  t->SetHHDate("2026-12-12");
  t->HandHistory("first");
  HandOf(t).CloseHHFile();
  t->HandHistory("second");
  t->HandHistory("");
  HandOf(t).CloseHHFile();
  const std::string path =
      Globals().DataFolder() + "HandHistory/HH2026-12-12 A%2FB%3AC - Table 1.txt";
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(ReadFile(path),
            "\xEF\xBB\xBF"
            "first\r\nsecond\r\n\r\n");

  // The next day goes to a file of its own.
  t->SetHHDate("2026-12-13");
  t->HandHistory("third");
  HandOf(t).CloseHHFile();
  EXPECT_EQ(ReadFile(Globals().DataFolder() + "HandHistory/HH2026-12-13 A%2FB%3AC - Table 1.txt"),
            "\xEF\xBB\xBF"
            "third\r\n");
}

TEST_F(TourneyTableTest, HistoryOnAFullDiskKeepsWholeHands) {
  TTourneyTablePtr t = TTourneyTable::Create(tourney, 1);
  t->SetHHDate("2026-12-12");
  const std::string path = HandHistoryPath("2026-12-12", t->GetTableID());
  LogData().ClearErrorLog();
  ScopedFullDisk disk(3 + 8);  // the mark and part of the hand
  t->HandHistory("Hand #1");
  t->HandHistory("Bob wins 300");
  t->HandHistory("");
  EXPECT_EQ(ReadFile(path), "\xEF\xBB\xBF") << "the torn hand is cut off again";
  ASSERT_EQ(LogData().ErrorCount(), 1);
  EXPECT_NE(LogData().GetError(0).find("Error writing to hand history file for " + t->GetTableID() +
                                       " ("),
            std::string::npos);
  disk.Free();
  t->HandHistory("Hand #2");
  HandOf(t).CloseHHFile();
  EXPECT_EQ(ReadFile(path),
            "\xEF\xBB\xBF"
            "Hand #1\r\nBob wins 300\r\n\r\nHand #2\r\n");
}

TEST_F(TourneyTableTest, HistorySaveOffKeepsTheCacheOnly) {
  SettingOverride off(vtHistorySave, "No");
  table->HandHistory("line");
  EXPECT_EQ(HandOf(table).HHCacheText(), "line\r\n");
  EXPECT_FALSE(std::filesystem::exists(Globals().DataFolder() + "HandHistory"));
}

TEST_F(TourneyTableTest, MoveAnnouncementIsALineAndAnEmptyLine) {
  TTourneyPlayer* p = Player("Ann", 1);
  p->TableNum = 7;
  table->AnnounceMove(*p);
  EXPECT_EQ(HandOf(table).HHCacheText(), "Ann moved to Table 7\r\n\r\n");
  EXPECT_EQ(rec.Lines("History").size(), 2u);
  EXPECT_NE(rec.Lines("Chat")[0].find("Ann moved to Table 7"), std::string::npos);
}

// ---- packets -------------------------------------------------------------------------

std::string Line(const std::string& packet, const std::string& name) {
  TStringList l(packet);
  return l.Values(name);
}

TEST_F(TourneyTableTest, TablePacketOfThreeSeatsWithTheMiddleOneEmpty) {
  auto small = NewTournament("Small");
  small->SetGameType("No Limit Hold'em");
  small->SetSeatsPerTable(3);
  TTourneyTablePtr t = TTourneyTable::Create(small, 1);
  TTourneyPlayer a, c;
  a.Player = "Ann";
  a.Chips = 1500;
  c.Player = "Cy";
  c.Chips = 900;
  t->AssignSeat(1, &a);
  t->AssignSeat(3, &c);
  t->SetTablePacket();
  const std::string p = t->GetTablePacket();
  EXPECT_EQ(Line(p, "Password"), "\"No\"");
  EXPECT_EQ(Line(p, "Seats"), "3");
  EXPECT_EQ(Line(p, "Game"), "\"holdem\"");
  EXPECT_EQ(Line(p, "Player"), "[\"Ann\",\"\",\"Cy\"]");
  EXPECT_EQ(Line(p, "Action"), "[0,0,0]");
  EXPECT_EQ(Line(p, "Chips"), "[1500,\"\",900]");
  EXPECT_EQ(Line(p, "Chop"), "[\"No\",\"No\",\"No\"]");
  EXPECT_EQ(Line(p, "Bounty"), "[0,0,0]");
  EXPECT_EQ(Line(p, "Pot"), "[0,0,0,0,0,0,0,0,0]");
  EXPECT_EQ(Line(p, "Board2"), "[0,0,0,0,0]");
  EXPECT_EQ(TStringList(p).Names(0), "Password");
  EXPECT_EQ(TStringList(p).Names(32), "Board2");
}

TEST_F(TourneyTableTest, TablePacketHidesDownCardsUntilShown) {
  TTourneyPlayer* p = Player("Ann", 1);
  p->Cards = {5, 9, 0, 0, 0, 0, 0};
  p->Bet = 40;
  HandOf(table).Pot[1] = 100;
  table->SetTablePacket();
  std::string pk = table->GetTablePacket();
  EXPECT_EQ(Line(pk, "Card1").substr(0, 3), "[53");
  EXPECT_EQ(Line(pk, "Card3").substr(0, 2), "[0");
  EXPECT_EQ(Line(pk, "Total"), "140");
  p->Show = true;
  table->SetTablePacket();
  pk = table->GetTablePacket();
  EXPECT_EQ(Line(pk, "Card1").substr(0, 2), "[5");
  EXPECT_EQ(Line(pk, "Card2").substr(0, 2), "[9");

  HandOf(table).NewGameType("Limit Stud");
  p->Show = false;
  p->Cards = {5, 9, 13, 17, 21, 25, 29};
  table->SetTablePacket();
  pk = table->GetTablePacket();
  for (const char* down : {"Card1", "Card2", "Card7"})
    EXPECT_EQ(Line(pk, down).substr(0, 3), "[53");
  EXPECT_EQ(Line(pk, "Card3").substr(0, 3), "[13");
  EXPECT_EQ(Line(pk, "Card6").substr(0, 3), "[25");
}

TEST_F(TourneyTableTest, AwayTimeIsHoursAndMinutes) {
  VirtualClock clock;
  ScopedClock scoped(clock);
  TTourneyPlayer* p = Player("Ann", 1);
  p->SitoutStart = Now() - 75.0 / 1440.0;
  table->SetTablePacket();
  EXPECT_EQ(Line(table->GetTablePacket(), "Away").substr(0, 7), "[\"1:15\"");
}

TEST_F(TourneyTableTest, PlayerStatsAlignValuesAndSkipFlopsWithoutFlopHands) {
  TTourneyPlayer* p = Player("Ann", 1);
  const std::vector<std::string> lines = HandOf(table).PlayerStatsLines(*p, 0);
  bool flops = false;
  size_t column = std::string::npos;
  for (const std::string& l : lines) {
    if (l.find("Flops seen:") != std::string::npos) flops = true;
    // The value starts after the label and at least two blanks, in one column.
    const size_t colon = l.find(':');
    size_t v = l.find_first_not_of(' ', colon + 1);
    if (column == std::string::npos) column = v;
    EXPECT_EQ(v, column) << l;
  }
  EXPECT_FALSE(flops);
  EXPECT_EQ(lines[0], "Running time:" + std::string(column - 13, ' ') + "+0:00:00");
  bool potsWon = false;
  for (const std::string& l : lines)
    if (l.find("Pots won:") == 0) {
      potsWon = true;
      EXPECT_NE(l.find("0 (0.0%)"), std::string::npos) << l;
    }
  EXPECT_TRUE(potsWon);

  p->Hands = 10;
  p->FlopHands = 8;
  p->Flops = 3;
  bool found = false;
  for (const std::string& l : HandOf(table).PlayerStatsLines(*p, 0))
    if (l.find("Flops seen:") == 0) {
      found = true;
      EXPECT_NE(l.find("3/8 (37.5%)"), std::string::npos) << l;
    }
  EXPECT_TRUE(found);

  HandOf(table).SendPlayerStats(1);
  ASSERT_EQ(rec.Lines("PlayerStats", "@Ann").size(), 1u);
  HandOf(table).SendObserverStats();
  ASSERT_EQ(rec.Lines("ObserverStats").size(), 1u);
  EXPECT_NE(rec.Lines("ObserverStats")[0].find("\"Count\":9"), std::string::npos);
}

// ---- thread --------------------------------------------------------------------------

TEST_F(TourneyTableTest, ThreadServesCommandsAndClosesTheTableWhenStopped) {
  tourney->SetGameStatus(tsPlaying);
  TTourneyPlayer* p = Player("Ann", 1);
  table->StartThread();
  EngineCommand c;
  c.Command = "SitOut";
  c.Player = "Ann";
  c.Box = "SitHand";
  c.Checked = true;
  table->QueueAdd(c);
  for (int i = 0; i < 500 && !p->SitOutNextHand; ++i) SleepMs(10);
  table->StopThread();
  table->WaitForThread();
  EXPECT_TRUE(p->SitOutNextHand);
  EXPECT_TRUE(table->GetHasClosed());
  ASSERT_FALSE(rec.Lines("Table").empty());
  EXPECT_NE(rec.Lines("Table").back().find("\"Closed\":\"Yes\""), std::string::npos);
  EXPECT_TRUE(table->SeatEmpty(1)) << "closing resets the table";
}

TEST_F(TourneyTableTest, TheTourneySideFindsRegisteredTables) {
  ScopedTourneySide restore(TourneySide());
  BindTourneyRequests();
  RegisterTourneyTable(table);
  Player("Ann", 1);
  table->SetTablePacket();
  table->SetHandNumber("77");
  ITourneySide& h = TourneySide();
  EXPECT_EQ(h.TablePacket("cup - table 2").Values("Player").substr(0, 6), "[\"Ann\"");
  std::string hand;
  EXPECT_TRUE(h.HandNumber("Cup - Table 2", hand));
  EXPECT_EQ(hand, "77");
  EngineCommand c;
  c.Command = "Resign";
  c.Player = "Ann";
  EXPECT_TRUE(h.QueueTable("Cup - Table 2", c));
  EXPECT_FALSE(h.QueueTable("Cup - Table 9", c));
  EXPECT_FALSE(HandOf(table).QueueEmpty());
  UnregisterTourneyTable(table);
  EXPECT_FALSE(h.HandNumber("Cup - Table 2", hand));
}

}  // namespace
}  // namespace zr::test

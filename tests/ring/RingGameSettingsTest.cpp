#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <utility>
#include <vector>

#include "accounts/AdminRights.h"
#include "foundation/SQLite3Utils.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/StoreHealth.h"
#include "ring/RingGameSettings.h"
#include "ring/RingGamesTestSupport.h"
#include "support/GameSettingsChecks.h"
#include "support/GameStoreChecks.h"

namespace zr::test {
namespace {

using RingSettingsTest = RingTest;
using RingGamesDBTest = RingTest;
using RingGamesDBConcurrencyTest = RingTest;

const GameStore kStore{"RingGames.db", LoadRingGames, LockRingGamesDB};

TEST_F(RingSettingsTest, RowListsAndDefaults) {
  TRingSettings s;
  ExpectRowLists(s, 49, 49, 50);
  EXPECT_EQ(s.GridList.Find("StartCode"), nullptr);
  EXPECT_EQ(s.APIList.Find("StartCode"), &s.StartCode);
  EXPECT_EQ(s.APIList.Find("TimeBank"), &s.BankClock);
  EXPECT_EQ(s.APIList.Find("DupeIPs"), &s.AllowDupeIPs);
  EXPECT_EQ(s.GridList.Find("sb"), &s.SmallBlind) << "names ignore letter case";
  EXPECT_EQ(s.DisconBank.AdminKey, "ringDisBank");
  EXPECT_EQ(s.Status.AdminKey, "ringGameStatus");
  EXPECT_EQ(s.Seats.Default, "9");
  EXPECT_EQ(s.SmallestChip.Default, "0.01");
  EXPECT_EQ(s.AllowDupeIPs.Default, "Yes");
  EXPECT_EQ(s.SmallestChip.PickList.substr(0, 14), "0.01|0.05|0.25");
  EXPECT_EQ(s.GameType.PickList.substr(0, 32), "Limit Hold'em|Pot Limit Hold'em|");
  EXPECT_TRUE(s.BuyInMin.isNum());
  EXPECT_TRUE(s.Seats.isNum());
  EXPECT_TRUE(s.RakeCap.isStr());
  EXPECT_TRUE(s.AutoStart.isStr());
  EXPECT_EQ(s.AutoStart.PickList, "Yes|No");
  s.Seats.Value = "4";
  s.ResetDefaults();
  EXPECT_EQ(s.Seats.Value, "9");
}

// Start-up binds the ring rows: the catalogue holds the fixed entries, every setting row
// and the status row, and the system and connection areas their rows as well.
TEST_F(RingSettingsTest, RightsCatalogueHoldsEveryRingRow) {
  BindRingGameServices();
  AdminRights().InitKeys();
  ExpectRightsCatalogue<TRingSettings>(AdminRights().GetRingKey(), AdminRights().GetRingProp(),
                                       "ringNonCreator");
  EXPECT_GT(AdminRights().GetSysKey().Count(), 200);
  EXPECT_GT(AdminRights().GetConnKey().Count(), 12);
}

TEST_F(RingSettingsTest, ValidationMessages) {
  const std::string stud = "Limit Stud";
  const RowValues studOk = {{"GameType", stud}, {"Seats", "8"}, {"Ante", "1"}, {"BringIn", "1"}};
  auto with = [](RowValues base, const RowValues& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  };
  const ValidateCase cases[] = {
      {{}, ""},
      // First chain.
      {{{"GameID", " T1"}}, "Table name cannot have leading or trailing spaces"},
      {{{"GameID", "T1 "}, {"TurnClock", "5"}}, "Turn Clock must be from 10 to 120 seconds"},
      {{{"GameID", ""}}, "No table name specified"},
      {{{"GameID", "*"}}, "Invalid table name specified"},
      {{{"GameID", std::string(41, 'x')}}, "Table name cannot exceed 40 characters in length"},
      {{{"GameID", std::string(40, 'x')}}, ""},
      {{{"GameID", FortyTwoByteCharacters()}}, ""},
      {{{"Description", std::string(501, 'd')}}, "Description cannot exceed 500 characters"},
      {{{"Note", std::string(501, 'n')}}, "Note cannot exceed 500 characters"},
      {{{"MixedHands", "1001"}}, "Mixed Hands must be from 0 to 1000"},
      {{{"MixedHands", "abc"}}, "Mixed Hands must be from 0 to 1000"},
      {{{"GameType", "Mixed"}, {"MixedList", "No Limit Hold'em, Bogus"}},
       "Mixed property must contain at least 2 games when Game type is set to Mixed"},
      {{{"GameType", "Mixed Choice"}, {"MixedList", "No Limit Hold'em, Pot Limit Omaha"}}, ""},
      {{{"MixedList", "No Limit Hold'em, Pot Limit Omaha"}},
       "Mixed property must be blank when Game type is not set to Mixed"},
      {{{"GameType", "no limit hold'em"}}, "Invalid Game Type specified"},
      {{{"Private", "Yes"}}, "Private setting must be \"No\" if password is blank"},
      {{{"Password", "pw"}, {"Private", "Yes"}}, ""},
      {{{"Password", "pw"}, {"PermPlay", "VIP"}},
       "Play permission must be blank if password is set"},
      {{{"PermObserve", "VIP"}}, "Observe permission must be blank if play permission is blank"},
      {{{"PermVisible", "no way"}}, "Invalid visible permission"},
      {{{"PermVisible", "-VIP"}, {"PermPlay", "-Banned"}, {"PermObserve", "Club7"}}, ""},
      {{{"PermPlay", "VIP!"}}, "Invalid play permission"},
      {{{"PermPlay", "VIP"}, {"PermObserve", "x y"}}, "Invalid observe permission"},
      {{{"PermPlayerChat", std::string(16, 'a')}}, "Invalid chat permission"},
      {{{"PermObserverChat", "a,b"}}, "Invalid chat permission"},
      {{{"Seats", "1"}}, "Seat count must be from 2 to 10"},
      {{{"Seats", "11"}}, "Seat count must be from 2 to 10"},
      {{{"Seats", "ten"}}, "Seat count must be from 2 to 10"},
      {with(studOk, {{"Seats", "9"}}), "Seat count cannot exceed 8 for Stud and Razz games"},
      {studOk, ""},
      {{{"GameType", "Pot Limit Omaha-5"}, {"Seats", "10"}},
       "Seat count cannot exceed 9 for Omaha-5 games"},
      {{{"GameType", "Pot Limit Omaha-6"}, {"Seats", "9"}},
       "Seat count cannot exceed 7 for Omaha-6 games"},
      {{{"GameType", "Mixed"}, {"MixedList", "No Limit Hold'em, Pot Limit Omaha-6 Hi-Lo"}},
       "Seat count cannot exceed 7 for Omaha-6 games"},
      {{{"GameType", "Pot Limit Courchevel"}, {"Seats", "10"}},
       "Seat count cannot exceed 9 for Courchevel games"},
      {{{"StartMin", "1"}}, "Start minimum must be from 2 to the seat count"},
      {{{"StartMin", "10"}}, "Start minimum must be from 2 to the seat count"},
      {{{"StartCode", "1000000"}}, "Start code must be a number from 0 to 999999"},
      {{{"StartCode", "-1"}}, "Start code must be a number from 0 to 999999"},
      {{{"SmallestChip", "1.00"}}, "Invalid Smallest Chip value"},
      {{{"BuyInMin", "0.05"}}, "Min Buy-in must be at least 0.10"},
      {{{"BuyInMin", "1000000001"}, {"BuyInMax", "1000000002"}, {"BuyInDef", "1000000002"}},
       "Min Buy-in cannot exceed 1 billion"},
      {{{"SmallestChip", "0.25"}, {"BuyInMin", "400.05"}},
       "Min Buy-in must be a multiple of Smallest Chip value"},
      {{{"BuyInMax", "0.05"}}, "Max Buy-in must be at least 0.10"},
      {{{"BuyInMax", "300"}}, "Max Buy-in cannot be less than Min Buy-in"},
      {{{"BuyInMax", "1000000000.01"}}, "Max Buy-in cannot exceed 1 billion"},
      {{{"SmallestChip", "0.25"}, {"BuyInMax", "2000.10"}},
       "Max Buy-in must be a multiple of Smallest Chip value"},
      {{{"BuyInDef", "100"}}, "Default Buy-in outside of Min to Max range"},
      {{{"BuyInDef", "2001"}}, "Default Buy-in outside of Min to Max range"},
      {{{"SmallestChip", "5"}, {"BuyInDef", "1201"}},
       "Default Buy-in must be a multiple of Smallest Chip value"},
      // Rake rows: a size that passes after a failing one ends the validation.
      {{{"RakePercent", "0,0,0,101,0"}, {"TurnClock", "5"}}, "Rake cannot exceed 100"},
      {{{"RakePercent", "0,0,0,0,0,0,0,0,101"}}, "Rake cannot exceed 100"},
      {{{"RakePercent", "0,0,0,0,0,0,0,0,101"}, {"TurnClock", "5"}},
       "Turn Clock must be from 10 to 120 seconds"},
      {{{"RakePercent", "abc"}}, "Rake cannot be less than 0"},
      {{{"RakeCap", "-1"}}, "Rake Cap cannot be less than 0"},
      {{{"RakeCap", "0,1000000001,0"}}, "Rake Cap cannot exceed 1 billion"},
      {{{"SmallestChip", "1"}, {"RakeCap", "0.50"}},
       "Rake Cap must be a multiple of Smallest Chip value"},
      {{{"RakePercent", "5,5,4.5"}, {"RakeCap", "3"}}, ""},
      // Second chain.
      {{{"TurnClock", "121"}}, "Turn Clock must be from 10 to 120 seconds"},
      {{{"TurnWarning", "30"}}, "Time Warning must less than the Turn Clock value"},
      {{{"TurnWarning", "4"}}, "Time Warning must be at least 5 seconds"},
      {{{"BankClock", "601"}}, "Time Bank must be from 0 to 600 seconds"},
      {{{"DisconBank", "-1"}}, "Disconnect Bank must be from 0 to 180 seconds"},
      {{{"BankReset", "1000000"}}, "Time Bank Reset must be from 0 to 999999 hands"},
      {{{"RatholeMinutes", "-1"}}, "Rathole minutes must be from 0 to 999999"},
      {{{"SitoutMinutes", "0"}}, "Sitout minutes must be from 1 to 120"},
      {{{"SitoutMinutes", "121"}}, "Sitout minutes must be from 1 to 120"},
      {{{"GameType", "Limit Hold'em"}, {"RunItTwice", "Yes"}},
       "Run It Twice only allowed in Pot Limit and No Limit games"},
      {{{"GameType", "Limit Hold'em"}, {"RunItTwice", "yes"}}, ""},
      {{{"RunItTwice", "Yes"}}, ""},
      {with(studOk, {{"AllowStraddle", "Yes"}}),
       "Straddle option only available in Hold'em/Omaha/Courchevel"},
      {{{"GameType", "Pot Limit 6+Hold'em"}, {"Ante", "1"}, {"AllowStraddle", "Yes"}},
       "Straddle not allowed in 6+Hold'em game"},
      {{{"SmallBlind", "0"}}, "Small Blind must be greater than 0 chips in PL/NL/CL games"},
      {{{"GameType", "Pot Limit 6+Hold'em"}, {"Ante", "1"}, {"SmallBlind", "0"}, {"BigBlind", "0"}},
       ""},
      {{{"GameType", "Limit Hold'em"}, {"SmallBlind", "0"}}, ""},
      {{{"SmallBlind", "1000000001"}, {"BigBlind", "1000000002"}},
       "Small Blind cannot exceed 1 billion"},
      {{{"SmallestChip", "1"}, {"SmallBlind", "10.50"}},
       "Small Blind must be a multiple of Smallest Chip value"},
      {{{"BigBlind", "0"}, {"SmallBlind", "0.01"}},
       "Big Blind must be greater than 0 chips in PL/NL/CL games"},
      {{{"BigBlind", "5"}}, "Big Blind cannot be less than Small Blind"},
      {{{"BigBlind", "1000000001"}}, "Big Blind cannot exceed 1 billion"},
      {{{"GameType", "Limit Hold'em"}, {"SmallBet", "0"}},
       "Small Bet must be greater than 0 chips in limit games"},
      {{{"SmallBet", "0"}}, ""},
      {{{"BigBet", "10"}}, "Big Bet cannot be less than Small Bet"},
      {{{"GameType", "Limit Omaha"}, {"BigBet", "0"}, {"SmallBet", "0.01"}},
       "Big Bet must be greater than 0 chips in limit games"},
      {{{"Ante", "-1"}}, "Ante cannot be less than 0 chips"},
      {with(studOk, {{"Ante", "0"}}), "Ante cannot be 0 in Stud or Razz games"},
      {{{"GameType", "No Limit 6+Hold'em"}}, "Ante cannot be 0 in 6+Hold'em games"},
      {{{"GameType", "Mixed"}, {"MixedList", "No Limit 6+Hold'em, Pot Limit Omaha"}},
       "Ante cannot be 0 in 6+Hold'em games"},
      {{{"Ante", "1"}},
       "Ante All must be enabled to use a non-zero Ante in Hold'em/Omaha/Courchevel games"},
      {{{"Ante", "1"}, {"AnteAll", "Yes"}}, ""},
      {{{"Ante", "1000000001"}, {"AnteAll", "Yes"}}, "Ante cannot exceed 1 billion"},
      {{{"SmallestChip", "1"}, {"Ante", "0.50"}, {"AnteAll", "Yes"}},
       "Ante must be a multiple of Smallest Chip value"},
      {with(studOk, {{"SmallBet", "2"}, {"BigBet", "4"}}), ""},
      {with(studOk, {{"SmallBet", "2"}, {"BigBet", "4"}, {"BringIn", "2"}}),
       "Bring-in must be less than Small Bet and greater than or equal to Ante"},
      {with(studOk, {{"Ante", "2"}}),
       "Bring-in must be less than Small Bet and greater than or equal to Ante"},
      {{{"BringIn", "1000000001"}}, "Bring-in cannot exceed 1 billion"},
      {{{"SmallestChip", "1"}, {"BringIn", "0.50"}},
       "Bring-in must be a multiple of Smallest Chip value"},
      {{{"GameType", "Cap Limit Hold'em"}}, "Cap Limit cannot be less than the Big Blind"},
      {{{"GameType", "Cap Limit Hold'em"}, {"CapLimit", "400"}}, ""},
      {{{"GameType", "Cap Limit Hold'em"}, {"CapLimit", "1000000001"}},
       "Cap Limit cannot exceed 1 billion"},
      {{{"GameType", "Cap Limit Hold'em"}, {"SmallestChip", "1"}, {"CapLimit", "400.50"}},
       "Cap Limit must be a multiple of Smallest Chip value"},
      {{{"TableGraphic", "/no/such/file.png"}}, "Table graphic file not found"},
  };
  ExpectValidation<TRingSettings>(cases);
}

// A game type not spelled as the catalogue spells it fails its pick list, and the second
// chain, which always runs, still reads it: the family as the index places it (letter case
// ignored, an unknown text among the flop games) and none of the betting words. Asking the
// game's rules with letter case ignored would turn these into limit, cap or pot games.
TEST_F(RingSettingsTest, MisCasedGameTypeKeepsItsRefusal) {
  const ValidateCase cases[] = {
      {{{"GameType", "no limit hold'em"}}, "Invalid Game Type specified"},
      {{{"GameType", "no limit hold'em"}, {"RunItTwice", "Yes"}},
       "Run It Twice only allowed in Pot Limit and No Limit games"},
      {{{"GameType", "cap limit hold'em"}}, "Invalid Game Type specified"},
      {{{"GameType", "LIMIT HOLD'EM"}, {"SmallBet", "0"}}, "Invalid Game Type specified"},
      {{{"GameType", "no limit hold'em"}, {"Ante", "1"}},
       "Ante All must be enabled to use a non-zero Ante in Hold'em/Omaha/Courchevel games"},
      {{{"GameType", "Texas Hold'em"}, {"Ante", "1"}},
       "Ante All must be enabled to use a non-zero Ante in Hold'em/Omaha/Courchevel games"},
      {{{"GameType", "limit razz"}}, "Ante cannot be 0 in Stud or Razz games"},
      {{{"GameType", "limit stud"}, {"Ante", "1"}, {"AllowStraddle", "Yes"}},
       "Straddle option only available in Hold'em/Omaha/Courchevel"},
      {{{"GameType", "pot limit 6+hold'em"}}, "Ante cannot be 0 in 6+Hold'em games"},
      {{{"GameType", "mixed"}, {"MixedList", "No Limit Hold'em, Limit Razz"}},
       "Mixed property must be blank when Game type is not set to Mixed"},
  };
  ExpectValidation<TRingSettings>(cases);
}

// A number too large for the amount type is above every maximum, so the rule's "cannot
// exceed" answers; a text that is no number keeps its -1.00.
TEST_F(RingSettingsTest, MoneyRulesWithANumberTooLargeAndNoNumber) {
  const std::string tooLarge = "1000000000000000";  // 10^15 units: beyond 64-bit counts
  struct MoneyRule {
    std::string row;
    RowValues context;
    std::string tooLarge, notANumber;
  };
  const RowValues limit = {{"GameType", "Limit Hold'em"}};
  const MoneyRule rules[] = {
      {"BuyInMin", {}, "Min Buy-in cannot exceed 1 billion", "Min Buy-in must be at least 0.10"},
      {"BuyInMax", {}, "Max Buy-in cannot exceed 1 billion", "Max Buy-in must be at least 0.10"},
      {"BuyInDef",
       {},
       "Default Buy-in outside of Min to Max range",
       "Default Buy-in outside of Min to Max range"},
      {"RakePercent", {}, "Rake cannot exceed 100", "Rake cannot be less than 0"},
      {"RakeCap", {}, "Rake Cap cannot exceed 1 billion", "Rake Cap cannot be less than 0"},
      {"SmallBlind",
       {},
       "Small Blind cannot exceed 1 billion",
       "Small Blind must be greater than 0 chips in PL/NL/CL games"},
      {"BigBlind",
       {},
       "Big Blind cannot exceed 1 billion",
       "Big Blind must be greater than 0 chips in PL/NL/CL games"},
      {"SmallBet", limit, "Small Bet cannot exceed 1 billion",
       "Small Bet must be greater than 0 chips in limit games"},
      {"BigBet", limit, "Big Bet cannot exceed 1 billion",
       "Big Bet must be greater than 0 chips in limit games"},
      {"Ante",
       {{"AnteAll", "Yes"}},
       "Ante cannot exceed 1 billion",
       "Ante cannot be less than 0 chips"},
      // A bring-in outside stud is read for its bound and its chip only.
      {"BringIn", {}, "Bring-in cannot exceed 1 billion", ""},
      {"CapLimit",
       {{"GameType", "Cap Limit Hold'em"}},
       "Cap Limit cannot exceed 1 billion",
       "Cap Limit cannot be less than the Big Blind"},
      {"SmallestChip", {}, "Invalid Smallest Chip value", "Invalid Smallest Chip value"},
  };
  std::vector<ValidateCase> cases;
  for (const MoneyRule& r : rules) {
    RowValues rows = r.context;
    rows.emplace_back(r.row, tooLarge);
    cases.push_back({rows, r.tooLarge});
    rows.back().second = "abc";
    cases.push_back({rows, r.notANumber});
  }
  // Too large on the negative side is below every minimum.
  cases.push_back({{{"BuyInMax", "-" + tooLarge}}, "Max Buy-in must be at least 0.10"});
  cases.push_back({{{"RakeCap", "0, 0, " + tooLarge}}, "Rake Cap cannot exceed 1 billion"});
  ExpectValidation<TRingSettings>(cases);
}

TEST_F(RingSettingsTest, GraphicFileIsCheckedOnlyWhenStrict) {
  ExpectGraphicCheckedOnlyWhenStrict<TRingSettings>(dir_);
}

TEST_F(RingSettingsTest, JsonRoundTripAndDefaultsForMissingNames) {
  TRingSettings s;
  s.ResetDefaults();
  s.GameID.Value = "Table \"A\"";
  s.Description.Value = "<b>Line 1</b>\r\nLine 2 \\ /";
  s.RakePercent.Value = "5,5,4.50";
  s.AnteAll.Value = "Yes";
  const std::string json = s.ToJSON();
  EXPECT_EQ(json.rfind("{\"GameID\":\"Table \\\"A\\\"\",\"Creator\":\"\",\"Description\":", 0), 0u)
      << json;
  EXPECT_EQ(json.find(": "), std::string::npos) << "no blanks between members";

  TRingSettings back;
  back.Seats.Value = "3";
  back.FromJSON(json);
  for (int i = 0; i < s.PropertyList.Count(); ++i)
    EXPECT_EQ(back.PropertyList.Row(i)->Value, s.PropertyList.Row(i)->Value)
        << s.PropertyList.Names(i);

  // A stored object without some names, and with one no row has.
  back.FromJSON("{\"GameID\":\"Old\",\"Seats\":\"6\",\"Bogus\":\"1\",\"Seats=2\":\"x\"}");
  EXPECT_EQ(back.GameID.Value, "Old");
  EXPECT_EQ(back.Seats.Value, "6");
  EXPECT_EQ(back.AnteAll.Value, "No");
  EXPECT_EQ(back.Description.Value, "");
  EXPECT_EQ(back.SmallestChip.Value, "0.01");
}

TEST_F(RingSettingsTest, TableRoundTripThroughTheRows) {
  TRingSettings s;
  s.ResetDefaults();
  const std::vector<std::pair<std::string, std::string>> values = {
      {"GameID", "Mixed 1"},
      {"Creator", "Admin"},
      {"Description", "desc"},
      {"AutoStart", "No"},
      {"GameType", "Mixed Choice"},
      {"MixedList", "Limit Razz, Pot Limit Omaha"},
      {"MixedHands", "12"},
      {"Password", "pw"},
      {"Private", "Yes"},
      {"PermVisible", "A"},
      {"PermPlay", "B"},
      {"PermObserve", "C"},
      {"PermPlayerChat", "D"},
      {"PermObserverChat", "E"},
      {"SuspendChatAllIn", "Yes"},
      {"Seats", "6"},
      {"StartMin", "3"},
      {"StartCode", "4321"},
      {"PrimaryCurrency", "No"},
      {"SmallestChip", "0.25"},
      {"BuyInMin", "100.50"},
      {"BuyInMax", "900"},
      {"BuyInDef", "500.25"},
      {"CapLimit", "60"},
      {"RakePercent", "1,2,3"},
      {"RakeCap", "0,5"},
      {"TurnClock", "25"},
      {"TurnWarning", "7"},
      {"BankClock", "90"},
      {"BankSync", "No"},
      {"BankReset", "50"},
      {"DisconBank", "30"},
      {"SmallBlind", "1"},
      {"BigBlind", "2"},
      {"AllowStraddle", "Yes"},
      {"SmallBet", "2"},
      {"BigBet", "4"},
      {"Ante", "0.50"},
      {"AnteAll", "Yes"},
      {"BringIn", "1"},
      {"AllowDupeIPs", "No"},
      {"RatholeMinutes", "30"},
      {"RunItTwice", "Yes"},
      {"SitoutMinutes", "15"},
      {"SitoutRelaxed", "Yes"},
      {"TableGraphic", "/x.png"},
      {"TableColorOn", "#FFFFFF"},
      {"TableColorOff", "#000000"},
      {"Note", "note"},
  };
  ASSERT_EQ(values.size(), 49u);
  for (const auto& [n, v] : values) s.PropertyList.Find(n)->Value = v;
  TRingGamePtr t = TRingGame::Create("x", "");
  s.SaveTo(*t);
  EXPECT_EQ(t->GameList(), (std::vector<std::string>{"Limit Razz", "Pot Limit Omaha"}));
  EXPECT_EQ(t->BuyInDef(), C(500) + kCurrencyUnit / 4);
  EXPECT_EQ(t->RakeCap()[8], C(5));
  TRingSettings back;
  back.LoadFrom(*t);
  for (const auto& [n, v] : values) EXPECT_EQ(back.PropertyList.Find(n)->Value, v) << n;
  EXPECT_EQ(back.Status.Value, "Offline");
}

TEST_F(RingSettingsTest, SaveToFallbacksAndStrictIntegers) {
  TRingSettings s;
  s.ResetDefaults();
  s.AutoStart.Value = "maybe";
  s.PrivateGame.Value = "maybe";
  s.BankSync.Value = "";
  s.SmallestChip.Value = "chip";
  s.BuyInMin.Value = "lots";
  s.MixedList.Value = "Bogus, Limit Stud";
  TRingGamePtr t = TRingGame::Create("x", "");
  s.SaveTo(*t);
  EXPECT_TRUE(t->AutoStart());
  EXPECT_FALSE(t->PrivateGame());
  EXPECT_TRUE(t->BankSync());
  EXPECT_EQ(t->SmallestChip(), C(1));
  EXPECT_EQ(t->BuyInMin(), 0);
  EXPECT_EQ(t->MixedList(), "Limit Stud") << "normalised";

  TRingGamePtr u = TRingGame::Create("untouched", "");
  s.ResetDefaults();
  s.GameID.Value = "changed";
  s.TurnClock.Value = "30.5";
  EXPECT_THROW(s.SaveTo(*u), std::invalid_argument);
  EXPECT_EQ(u->GameID(), "untouched") << "nothing is copied before the numbers are read";
}

TEST_F(RingSettingsTest, StatusTexts) {
  TRingGamePtr t = NewTable("T", "No Limit Hold'em", 6);
  Engine(t).Seat[1].Player = "A";
  Engine(t).Seat[1].Status = ssPlaying;
  Engine(t).Seat[2].Player = "B";
  Engine(t).Seat[2].Status = ssReserved;
  Engine(t).Seat[3].Player = "C";
  Engine(t).Seat[3].Status = ssSitOut;
  const std::pair<TRingStatus, std::string> cases[] = {
      {rsClosed, "Offline"},          {rsPaused, "Paused: 3"},    {rsRunning, "Playing: 3"},
      {rsWaiting, "Waiting: 1/2 +2"}, {rsCloseNow, "Closing..."}, {rsCloseHand, "Closing..."},
  };
  for (const auto& [st, text] : cases) {
    t->SetGameStatus(st);
    TRingSettings s;
    s.LoadFrom(*t);
    EXPECT_EQ(s.Status.Value, text);
  }
  t->SetGameStatus(rsWaiting);
  Engine(t).Seat[2].Status = ssSkip;
  Engine(t).Seat[3].Status = ssPlaying;
  TRingSettings s;
  s.LoadFrom(*t);
  EXPECT_EQ(s.Status.Value, "Waiting: 3/2") << "nobody beyond the ready players";
  t->SetGameStatus(rsClosed);
}

// ---- RingGames.db ----

TEST_F(RingGamesDBTest, MissingFileIsCreatedEmpty) {
  EXPECT_EQ(LoadRingGames(), "");
  EXPECT_EQ(RingGameList().Count(), 0);
  TSQLite3Database db;
  db.Open(dir_ + "RingGames.db");
  TSQLite3Statement q(db, "SELECT Value FROM Meta WHERE Name = 'Version'");
  ASSERT_EQ(q.Step(), kSQLiteRow);
  EXPECT_EQ(q.ColumnText(0), "7.00");
  TSQLite3Statement g(db, "SELECT COUNT(*) FROM Games");
  ASSERT_EQ(g.Step(), kSQLiteRow);
  EXPECT_EQ(g.ColumnInt(0), 0);
}

TEST_F(RingGamesDBTest, StoredTablesLoadAsTheyStandAndBadRowsAreSkipped) {
  TRingSettings s;
  s.ResetDefaults();
  s.GameID.Value = "Alpha";
  s.Seats.Value = "6";
  s.SmallBlind.Value = "5";
  s.BigBlind.Value = "10";
  ASSERT_EQ(s.SaveToDB(), "");
  s.GameID.Value = "Beta";
  s.Seats.Value = "14";  // invalid, but stored rows load as they are
  ASSERT_EQ(s.SaveToDB(), "");
  s.GameID.Value = "Gamma";
  s.Seats.Value = "six";  // cannot be copied into a table
  ASSERT_EQ(s.SaveToDB(), "");
  {
    TSQLite3Database db;
    db.Open(dir_ + "RingGames.db");
    db.Execute(
        "INSERT INTO Games (GameID, Settings) VALUES ('Delta', "
        "'{\"GameID\":\"Delta\",\"Bogus\":\"1\",\"GameType\":\"Limit Stud\"}')");
    db.Execute("INSERT INTO Games (GameID, Settings) VALUES ('ALPHA', '{}')");
  }
  LogData().ClearEventLog();
  EXPECT_EQ(LoadRingGames(), "");
  EXPECT_EQ(RingGameList().GetKeyList(), "Alpha\r\nBeta\r\nDelta\r\n");
  ZRHold<TRingGame> a = GetRingGame("alpha");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Seats(), 6);
  EXPECT_EQ(a->BigBlind(), C(10));
  EXPECT_EQ(a->GameStatus(), rsClosed);
  EXPECT_TRUE(a->PrimaryCurrency()) << "row defaults, not the bare table's";
  EXPECT_NE(a->GetLobbyPacket(0), "") << "packets are built at load";
  EXPECT_EQ(GetRingGame("Beta")->Seats(), 14);
  ZRHold<TRingGame> d = GetRingGame("Delta");
  EXPECT_EQ(d->GameID(), "Delta") << "the name it is filed under";
  EXPECT_EQ(d->GameType(), "Limit Stud");
  EXPECT_FALSE(d->AnteAll());
  EXPECT_EQ(d->Seats(), 9);
  EXPECT_TRUE(Events().empty()) << "loading logs no creation";
  const std::vector<std::string> errors = Errors();
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[0],
            "Ring game Beta in RingGames.db is not valid (Seat count must be from 2 to "
            "10); it cannot open until it is fixed");
  EXPECT_EQ(errors[1].rfind("Error loading ring game Gamma from RingGames.db: ", 0), 0u);
  EXPECT_EQ(errors[2].rfind("Ring game Delta in RingGames.db is not valid (", 0), 0u);
  EXPECT_EQ(errors[3], "Ring game ALPHA in RingGames.db is listed twice; skipped");
  EXPECT_EQ(a->InvalidReason(), "");
}

// Every stored row is validated at load: one that fails keeps its definition, is named in
// the error log and cannot open; the money settings are checked again at the opening.
TEST_F(RingGamesDBTest, InvalidRowsAndMoneySettingsKeepATableClosed) {
  struct Case {
    const char* name;
    std::function<void(TRingSettings&)> set;
  } cases[] = {
      {"NegativeBlind", [](TRingSettings& s) { s.SmallBlind.Value = "-1"; }},
      {"MinAboveMax",
       [](TRingSettings& s) {
         s.BuyInMin.Value = "500";
         s.BuyInMax.Value = "400";
       }},
      {"BigChip", [](TRingSettings& s) { s.SmallestChip.Value = "1000"; }},
      {"Rake150", [](TRingSettings& s) { s.RakePercent.Value = "150"; }},
  };
  for (const Case& c : cases) {
    TRingSettings s;
    s.ResetDefaults();
    s.GameID.Value = c.name;
    c.set(s);
    ASSERT_EQ(s.SaveToDB(), "") << c.name;
  }
  EXPECT_EQ(LoadRingGames(), "");
  const std::vector<std::string> errors = Errors();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZRHold<TRingGame> t = GetRingGame(c.name);
    ASSERT_TRUE(t) << "the definition is kept";
    EXPECT_NE(t->InvalidReason(), "");
    bool named = false;
    for (const std::string& e : errors)
      named = named ||
              e.rfind("Ring game " + std::string(c.name) + " in RingGames.db is not valid", 0) == 0;
    EXPECT_TRUE(named);
    std::string why;
    EXPECT_FALSE(t->StartGame("Admin", &why));
    EXPECT_NE(why.find("cannot open"), std::string::npos) << why;
    EXPECT_EQ(t->GameStatus(), rsClosed);
  }
  // Values set on a table directly (not through a validated row) are refused at the opening.
  TRingGamePtr t = NewTable("Direct");
  t->SetSmallBlind(-kCurrencyUnit);
  std::string why;
  EXPECT_FALSE(t->StartGame("Admin", &why));
  EXPECT_EQ(why, "Ring game Direct cannot open: its small blind is below 0");
  t->SetSmallBlind(kCurrencyUnit);
  TRakeArray rake{};
  rake.fill(150 * kCurrencyUnit);
  t->SetRakePercent(rake);
  EXPECT_FALSE(t->StartGame("Admin", &why));
  EXPECT_EQ(why, "Ring game Direct cannot open: its rake is not from 0 to 100 percent");
}

TEST_F(RingGamesDBTest, RefusedFilesLoadNothing) {
  {
    TSQLite3Database db;
    db.Open(dir_ + "RingGames.db");
    db.Execute("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
    db.Execute("CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT)");
    db.Execute("INSERT INTO Games VALUES ('T', '{}')");
  }
  EXPECT_EQ(LoadRingGames(), "Unknown RingGames.db format found");
  EXPECT_EQ(RingGameList().Count(), 0);
  {
    TSQLite3Database db;
    db.Open(dir_ + "RingGames.db");
    db.Execute("INSERT INTO Meta VALUES ('Version', '6.00')");
  }
  EXPECT_EQ(LoadRingGames(), "Unexpected RingGames.db version found: 6.00");
  EXPECT_EQ(RingGameList().Count(), 0);
  TRingSettings s;
  s.ResetDefaults();
  s.GameID.Value = "T2";
  EXPECT_NE(s.SaveToDB(), "") << "a refused file is not written";
}

// A failing spell of writes is logged once with the reason and listed for the status
// until a write succeeds again.
TEST_F(RingGamesDBTest, WriteFailuresAreLoggedOnceAndShownUntilAWriteSucceeds) {
  ExpectWriteFailuresLoggedOnce<TRingSettings>(kStore, dir_, [this] { return Errors(); });
}

TEST_F(RingGamesDBTest, UncreatableFileAnswersTheError) {
  ExpectUncreatableFileAnswersTheError(kStore, dir_);
}

TEST_F(RingGamesDBTest, DeleteAndVacuum) {
  TRingSettings s;
  s.ResetDefaults();
  s.GameID.Value = "T1";
  ASSERT_EQ(s.SaveToDB(), "");
  s.Seats.Value = "4";
  ASSERT_EQ(s.SaveToDB(), "") << "saving again replaces the row";
  EXPECT_TRUE(DeleteRingGame("T1", "Admin"));
  EXPECT_EQ(Events(), std::vector<std::string>{"Table|T1 deleted (Admin)"});
  EXPECT_EQ(VacuumRingGames(), "");
  EXPECT_EQ(LoadRingGames(), "");
  EXPECT_EQ(RingGameList().Count(), 0);
}

TEST_F(RingGamesDBConcurrencyTest, TheCopyLockHoldsWriters) {
  ExpectCopyLockHoldsWriters<TRingSettings>(kStore);
}

}  // namespace
}  // namespace zr::test

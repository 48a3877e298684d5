#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "accounts/AdminRights.h"
#include "foundation/GameTypes.h"
#include "foundation/Text.h"
#include "support/GameSettingsChecks.h"
#include "support/GameStoreChecks.h"
#include "tournaments/TournamentTestSupport.h"

namespace zr::test {
namespace {

using TrnySettingsTest = TournamentTest;
using Rows = RowValues;

TEST_F(TrnySettingsTest, RowListsAndDefaults) {
  TTrnySettings s;
  ExpectRowLists(s, 75, 76, 76);
  EXPECT_EQ(s.PropertyList.Names(20), "StartMin");
  EXPECT_EQ(s.PropertyList.Names(53), "Threshold");
  EXPECT_EQ(s.GridList.Names(2), "Creator");
  EXPECT_EQ(s.PropertyList.Find("StartMin"), &s.StartNow);
  EXPECT_EQ(s.GridList.Find("StartNow"), &s.StartNow);
  EXPECT_EQ(s.APIList.Find("Chips"), &s.StartingChips);
  EXPECT_EQ(s.APIList.Find("Level"), &s.LevelDuration);
  EXPECT_EQ(s.APIList.Find("PW"), &s.Password);
  EXPECT_EQ(s.GridList.Find("bringin%"), &s.BringInPercent) << "names ignore letter case";
  EXPECT_EQ(s.DisconBank.AdminKey, "trnyDisBank");
  EXPECT_EQ(s.Status.AdminKey, "trnyGameStatus");
  EXPECT_EQ(s.Status.Value, "");
  EXPECT_EQ(s.MaxEntrants.Value, "9");
  EXPECT_EQ(s.Seats.Value, "9");
  EXPECT_EQ(s.BuyIn.Value, "1500");
  EXPECT_EQ(s.StartTime.Value, "0000-00-00 00:00");
  EXPECT_EQ(s.Blinds.Default, DefaultBlindLevels());
  EXPECT_EQ(s.Payout.Default, DefaultPayoutStructure());
  EXPECT_EQ(s.GameType.PickList,
            "Limit Hold'em|Pot Limit Hold'em|No Limit Hold'em|Pot Limit 6+Hold'em|No Limit "
            "6+Hold'em|Limit Omaha|Pot Limit Omaha|No Limit Omaha|Limit Omaha Hi-Lo|Pot Limit "
            "Omaha Hi-Lo|No Limit Omaha Hi-Lo|Limit Omaha-5|Pot Limit Omaha-5|No Limit "
            "Omaha-5|Limit Omaha-5 Hi-Lo|Pot Limit Omaha-5 Hi-Lo|No Limit Omaha-5 Hi-Lo|Limit "
            "Omaha-6|Pot Limit Omaha-6|No Limit Omaha-6|Limit Omaha-6 Hi-Lo|Pot Limit Omaha-6 "
            "Hi-Lo|No Limit Omaha-6 Hi-Lo|Limit Courchevel|Pot Limit Courchevel|No Limit "
            "Courchevel|Limit Courchevel Hi-Lo|Pot Limit Courchevel Hi-Lo|No Limit Courchevel "
            "Hi-Lo|Limit Razz|Limit Stud|Limit Stud Hi-Lo|Mixed");
  EXPECT_EQ(s.MixedList.PickList + "|Mixed", s.GameType.PickList);
  EXPECT_EQ(s.MultiplyBonus.PickList, "Yes|No|Min");
  EXPECT_EQ(s.AutoChop.PickList, "No|Equal|50/50");
  EXPECT_EQ(s.UnregLogout.PickList, "Yes|No");
  EXPECT_TRUE(s.BuyIn.isNum());
  EXPECT_TRUE(s.Seats.isNum());
  EXPECT_TRUE(s.Blinds.isStr());
  EXPECT_EQ(s.Payout.PropType, ptPayout);
  s.Seats.Value = "4";
  s.Status.Value = "Offline";
  s.ResetDefaults();
  EXPECT_EQ(s.Seats.Value, "9");
  EXPECT_EQ(s.Status.Value, "Offline") << "the status row keeps its text";
}

TEST_F(TrnySettingsTest, RightsCatalogueHoldsEveryTournamentRow) {
  BindTournamentServices();
  AdminRights().InitKeys();
  const TStringList keys = AdminRights().GetTrnyKey(), labels = AdminRights().GetTrnyProp();
  ExpectRightsCatalogue<TTrnySettings>(keys, labels, "trnyNonCreator");
  ASSERT_EQ(keys.Count(), 10 + 75 + 1);
  EXPECT_EQ(keys[10], "trnyGameID");
  EXPECT_EQ(labels[10], "Name");
  EXPECT_EQ(keys[10 + 50], "trnyDisBank");
  EXPECT_EQ(keys[keys.Count() - 1], "trnyGameStatus");
}

// The default row as stored: every value a JSON string, no blanks, "/" escaped.
TEST_F(TrnySettingsTest, DefaultRowJsonIsByteExact) {
  TTrnySettings s;
  const std::string blinds = StringReplace(DefaultBlindLevels(), "/", "\\/");
  const std::string expected =
      "{\"GameID\":\"\",\"Creator\":\"\",\"Description\":\"\",\"AutoStart\":\"Yes\","
      "\"GameType\":\"No Limit Hold'em\",\"MixedList\":\"\",\"Shootout\":\"No\",\"Password\":\"\","
      "\"Private\":\"No\",\"PermVisible\":\"\",\"PermRegister\":\"\",\"PermUnregister\":\"\","
      "\"PermObserve\":\"\",\"PermPlayerChat\":\"\",\"PermObserverChat\":\"\","
      "\"SuspendChatAllIn\":\"No\",\"Seats\":\"9\",\"MaxEntrants\":\"9\",\"StartFull\":\"No\","
      "\"StartOnDemand\":\"No\",\"StartMin\":\"0\",\"StartCode\":\"0\","
      "\"StartTime\":\"0000-00-00 00:00\",\"StartTimeHold\":\"0\",\"RegMinutes\":\"0\","
      "\"LateRegMinutes\":\"0\",\"LatePenalty\":\"0\",\"MinPlayers\":\"2\",\"RecurMinutes\":\"0\","
      "\"ResetSeconds\":\"30\",\"MaxRuns\":\"0\",\"NoShowMinutes\":\"0\","
      "\"PrimaryCurrency\":\"Yes\",\"BuyIn\":\"1500\",\"Bounty\":\"0\",\"PKOBounty\":\"No\","
      "\"EntryFee\":\"0\",\"Ticket\":\"\",\"TicketRequired\":\"No\",\"TicketFunded\":\"No\","
      "\"PrizeBonus\":\"0\",\"MultiplyBonus\":\"No\",\"StartingChips\":\"1500\","
      "\"BonusTicket\":\"\",\"AddOnChips\":\"0\",\"TurnClock\":\"30\",\"TurnWarning\":\"10\","
      "\"BankClock\":\"60\",\"BankSync\":\"Yes\",\"BankReset\":\"0\",\"DisconBank\":\"60\","
      "\"LevelDuration\":\"10\",\"RebuyLevels\":\"0\",\"Threshold\":\"1500\",\"MaxRebuys\":\"0\","
      "\"RebuyCost\":\"0\",\"RebuyFee\":\"0\",\"MaxReentries\":\"0\",\"CanResign\":\"No\","
      "\"BreakTime\":\"0\",\"BreakInterval\":\"6\",\"BreakSync\":\"No\",\"AutoChop\":\"No\","
      "\"PlayerChopMax\":\"0\",\"BringInPercent\":\"30\",\"Blinds\":\"" +
      blinds + "\",\"Payout\":\"" + DefaultPayoutStructure() +
      "\",\"PayoutFractions\":\"Yes\",\"PayoutTickets\":\"\",\"UnregLogout\":\"No\","
      "\"TableGraphic\":\"\",\"TableGraphicFinal\":\"\",\"TableColorOn\":\"\","
      "\"TableColorOff\":\"\",\"Note\":\"\"}";
  EXPECT_EQ(s.ToJSON(), expected);
  EXPECT_NE(s.ToJSON().find("10\\/20\\/0"), std::string::npos);
}

// Starting from the defaults with a name: one failing case per rule (in rule order), with
// the passing neighbours and the order cases that matter.
// The game classes come only from a game type spelled as the catalogue spells it: a
// mis-cased ante or stud game is refused by its pick list, not by the ante or seat rules
// that an exact spelling meets first.
TEST_F(TrnySettingsTest, MisCasedGameTypeKeepsItsRefusal) {
  const ValidateCase cases[] = {
      {{{"GameType", "no limit hold'em"}}, "Invalid Game Type specified"},
      {{{"GameType", "no limit 6+hold'em"}}, "Invalid Game Type specified"},
      {{{"GameType", "No Limit 6+Hold'em"}},
       "Blinds schedule must have non-zero antes in 6+Holdem, Stud, Razz games"},
      {{{"GameType", "limit stud"}, {"Seats", "10"}}, "Invalid Game Type specified"},
      {{{"GameType", "pot limit omaha-6"}, {"Seats", "9"}, {"MaxEntrants", "9"}},
       "Invalid Game Type specified"},
      {{{"GameType", "mixed"}, {"MixedList", "Limit Stud, Limit Razz"}},
       "Mixed property must be blank when Game type is not set to Mixed"},
  };
  ExpectValidation<TTrnySettings>(cases);
}

TEST_F(TrnySettingsTest, ValidationMessages) {
  const Rows stud = {{"GameType", "Limit Stud"},
                     {"Seats", "8"},
                     {"MaxEntrants", "8"},
                     {"Blinds", "10/20/5, 20/40/10"}};
  const Rows lateReg = {{"LateRegMinutes", "10"}};
  const Rows rebuys = {{"RebuyLevels", "3"}, {"MaxRebuys", "2"}};
  const Rows timed = {{"StartTime", "2030-01-01 20:00"}};
  auto with = [](Rows base, const Rows& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  };
  const std::string bogusFile = "/nonexistent/table.png";
  const ValidateCase cases[] = {
      {{}, ""},
      // 1: antes
      {{{"GameType", "Limit Stud"}, {"Seats", "8"}, {"MaxEntrants", "8"}},
       "Blinds schedule must have non-zero antes in 6+Holdem, Stud, Razz games"},
      {{{"GameType", "No Limit 6+Hold'em"}, {"Blinds", "10/20/5, 20/40"}}, ""},  // "40" as ante
      {{{"GameType", "No Limit 6+Hold'em"}, {"Blinds", "10/20/5, 20/40/x"}},
       "Blinds schedule must have non-zero antes in 6+Holdem, Stud, Razz games"},
      {{{"GameType", "No Limit 6+Hold'em"}, {"Blinds", ""}},
       "Blinds schedule must have non-zero antes in 6+Holdem, Stud, Razz games"},
      {{{"GameType", "Mixed"},
        {"MixedList", "Limit Stud, Limit Razz"},
        {"Seats", "8"},
        {"MaxEntrants", "8"}},
       ""},
      {stud, ""},
      {with(stud, {{"GameID", " x"}}), "Tournament name cannot have leading or trailing spaces"},
      // 2-5: the name
      {{{"GameID", "T1 "}, {"Seats", "1"}},
       "Tournament name cannot have leading or trailing spaces"},
      {{{"GameID", ""}}, "No tournament name specified"},
      {{{"GameID", "*"}}, "Invalid tournament name specified"},
      {{{"GameID", std::string(41, 'x')}}, "Tournament name cannot exceed 40 characters in length"},
      {{{"GameID", FortyTwoByteCharacters()}}, ""},
      // 6-8: password and permissions
      {{{"Private", "Yes"}}, "Private setting must be \"No\" if password is blank"},
      {{{"Password", "pw"}, {"Private", "Yes"}}, ""},
      {{{"Password", "pw"}, {"PermUnregister", "VIP"}},
       "Register/unregister permissions must be blank if password is set"},
      {{{"PermObserve", "VIP"}},
       "Observe permission must be blank if register permission is blank"},
      // 9-16: tokens
      {{{"PermVisible", "no way"}}, "Invalid visible permission"},
      {{{"PermRegister", "VIP!"}}, "Invalid register permission"},
      {{{"PermUnregister", "-"}}, "Invalid unregister permission"},
      {{{"PermRegister", "VIP"}, {"PermObserve", "x y"}}, "Invalid observe permission"},
      {{{"PermPlayerChat", std::string(16, 'a')}}, "Invalid chat permission"},
      {{{"PermObserverChat", "a,b"}}, "Invalid chat permission"},
      {{{"PermVisible", "-VIP"}, {"PermRegister", "-Banned"}, {"PermObserve", "Club7"}}, ""},
      {{{"Ticket", "-T1"}}, "Invalid ticket token (non-alphanumeric or exceeds 15 char limit)"},
      {{{"BonusTicket", "Bonus 1"}},
       "Invalid bonus ticket token (non-alphanumeric or exceeds 15 char limit)"},
      // 17-21
      {{{"Shootout", "Yes"}, {"BonusTicket", "B"}, {"MaxEntrants", "18"}},
       "Bonus ticket not allowed in shootout tournament"},
      {{{"TicketRequired", "Yes"}}, "Ticket Required must be No when Ticket is blank"},
      {{{"TicketFunded", "yes"}}, "Ticket Funded must be No when Ticket is blank"},
      {{{"Description", std::string(501, 'd')}}, "Description cannot exceed 500 characters"},
      {{{"Note", std::string(501, 'n')}}, "Note cannot exceed 500 characters"},
      // 22-24: game
      {{{"GameType", "Mixed"}, {"MixedList", "No Limit Hold'em, Bogus"}},
       "Mixed property must contain at least 2 games when Game type is set to Mixed"},
      {{{"MixedList", "No Limit Hold'em, Pot Limit Omaha"}},
       "Mixed property must be blank when Game type is not set to Mixed"},
      {{{"MixedList", "Bogus"}}, ""},  // nothing left once normalised
      {{{"GameType", "no limit hold'em"}}, "Invalid Game Type specified"},
      {{{"GameType", "Cap Limit Hold'em"}}, "Invalid Game Type specified"},
      // 25-32: seats and entrants
      {{{"Seats", "1"}}, "Seat count must be from 2 to 10"},
      {{{"Seats", "ten"}}, "Seat count must be from 2 to 10"},
      {{{"MaxEntrants", "10"}}, "Max entrants must be a multiple of the seats per table setting"},
      {{{"MaxEntrants", "many"}}, "Max entrants must be a multiple of the seats per table setting"},
      {{{"Shootout", "Yes"}},
       "Max entrants cannot be less than twice the seats per table setting for shootout format"},
      {{{"MaxEntrants", "909"}}, "Max entrants cannot exceed 100 times seats per table setting"},
      {{{"MaxEntrants", "900"}}, ""},
      {with(stud, {{"Seats", "9"}, {"MaxEntrants", "9"}}),
       "Seat count cannot exceed 8 for Stud and Razz games"},
      {{{"GameType", "Mixed"}, {"MixedList", "No Limit Hold'em, Limit Razz"}},
       "Seat count cannot exceed 8 for Stud and Razz games"},
      {{{"GameType", "Pot Limit Omaha-5"}, {"Seats", "10"}, {"MaxEntrants", "10"}},
       "Seat count cannot exceed 9 for Omaha-5 games"},
      {{{"GameType", "Pot Limit Omaha-6"}}, "Seat count cannot exceed 7 for Omaha-6 games"},
      {{{"GameType", "Mixed"}, {"MixedList", "No Limit Hold'em, Pot Limit Omaha-6 Hi-Lo"}},
       "Seat count cannot exceed 7 for Omaha-6 games"},
      {{{"GameType", "Pot Limit Courchevel"}, {"Seats", "10"}, {"MaxEntrants", "10"}},
       "Seat count cannot exceed 9 for Courchevel games"},
      // 33-38: starting
      {{{"StartMin", "10"}}, "The Start Now count cannot exceed the Seat count"},
      {{{"StartCode", "1000000"}}, "Start code must be a number from 0 to 999999"},
      {{{"StartTime", "2030-01-01 24:00"}}, "Start time must in the form: YYYY-MM-DD HH:MM"},
      {{{"StartTime", "2030-01-01"}}, "Start time must in the form: YYYY-MM-DD HH:MM"},
      {{{"StartTimeHold", "31"}}, "Start time hold must be a number from 0 to 30"},
      {with(timed, {{"RegMinutes", "-2"}}),
       "Registration period must be from -1 to 999999 minutes"},
      // Not a number would read as -1, a valid period, and then fail the copy.
      {with(timed, {{"RegMinutes", "soon"}}),
       "Registration period must be from -1 to 999999 minutes"},
      {with(timed, {{"RegMinutes", "-1"}}), ""},
      {{{"RegMinutes", "60"}}, "Registration period must be 0 when Start time is 0000-00-00 00:00"},
      // 39-44: late registration and start modes
      {{{"LateRegMinutes", "1000000"}}, "Late registration must be from 0 to 999999 minutes"},
      {{{"LateRegMinutes", "5"}, {"Shootout", "Yes"}, {"MaxEntrants", "18"}},
       "Late registration must be 0 for shootout tournaments"},
      {{{"StartOnDemand", "Yes"}}, "Late registration must be enabled for on-demand tournaments"},
      {with(lateReg, {{"StartOnDemand", "Yes"}, {"MinPlayers", "9"}}),
       "Maximum entrants must be greater than Minimum players when Start on demand is enabled"},
      // StartFull in small letters counts as enabled here.
      {with(lateReg, {{"StartOnDemand", "Yes"}, {"StartFull", "no"}}),
       "Start when full and Start on demand settings cannot be enabled at the same time"},
      {{{"StartOnDemand", "Yes"}, {"StartFull", "no"}},
       "Late registration must be enabled for on-demand tournaments"},
      {with(timed, {{"StartFull", "Yes"}}),
       "Start time must be 0000-00-00 00:00 when Start when full or Start on demand are enabled"},
      {{{"StartFull", "Yes"}}, ""},
      // 45-58: counts
      {{{"MinPlayers", "1"}}, "Min Players must be a number from 2 to 1000"},
      {{{"RecurMinutes", "-1"}}, "Recur minutes must be a number from 0 to 999999"},
      {{{"ResetSeconds", "9"}}, "Reset seconds must be a number from 10 to 999999"},
      {{{"MaxRuns", "x"}}, "Maximum runs must be a number from 0 to 999999"},
      {{{"NoShowMinutes", "1000000"}}, "No-show minutes must be a number from 0 to 999999"},
      {{{"RebuyLevels", "1001"}}, "Rebuy levels must be a number from 0 to 1000"},
      {{{"RebuyLevels", "2"}}, "Rebuy levels must be 0 if Max Rebuys and Add-on Chips are both 0"},
      {with(rebuys, {{"Shootout", "Yes"}, {"MaxEntrants", "18"}}),
       "Rebuy levels must be 0 for shootout tournaments"},
      {{{"Threshold", "-5"}}, "Rebuy threshold must be a number from 0 to 999999"},
      {{{"MaxRebuys", "some"}}, "Max rebuys must be a number from -1 to 999999"},
      {{{"MaxRebuys", "1"}}, "Max rebuys must be 0 if Rebuy levels is 0"},
      {with(rebuys, {{"MaxRebuys", "-1"}}), ""},
      {{{"MaxReentries", "101"}}, "Max re-entries must be a number from 0 to 100"},
      {with(rebuys, {{"MaxReentries", "1"}}), "Max re-entries must be 0 when rebuys are enabled"},
      {{{"MaxReentries", "1"}}, "Max re-entries must be 0 when Late Registration is 0"},
      {with(lateReg, {{"MaxReentries", "1"}}), ""},
      // 59-73: money
      {{{"BuyIn", "cheap"}}, "Buy-in value cannot be less than 0"},
      {{{"BuyIn", "1000000000"}, {"PayoutFractions", "Yes"}}, ""},
      {{{"BuyIn", "1000000000.01"}}, "Buy-in value cannot exceed 1 billion"},
      {{{"EntryFee", "-1"}}, "Entry fee cannot be less than 0"},
      {{{"EntryFee", "2000000000"}}, "Entry fee value cannot exceed 1 billion"},
      {{{"Bounty", "-0.01"}}, "Bounty cannot be less than 0"},
      {{{"Bounty", "1500.01"}}, "Bounty cannot exceed the Buy-in value"},
      {with(rebuys, {{"Bounty", "10"}}), "Bounty must be 0 in a rebuy tournament"},
      {{{"Bounty", "10"}, {"Ticket", "T1"}},
       "Bounty must be 0 when tickets are not required and not funded"},
      {{{"Bounty", "10"}, {"Ticket", "T1"}, {"TicketFunded", "Yes"}}, ""},
      {{{"PrizeBonus", "-1"}}, "Prize bonus cannot be less than 0"},
      {{{"PrizeBonus", "1000000001"}}, "Prize bonus cannot exceed 1 billion"},
      {{{"RebuyCost", "-1"}}, "Rebuy cost value cannot be less than 0"},
      {{{"RebuyCost", "1000000001"}}, "Rebuy cost value cannot exceed 1 billion"},
      {{{"RebuyFee", "-1"}}, "Rebuy fee cannot be less than 0"},
      {{{"RebuyFee", "1000000001"}}, "Rebuy fee value cannot exceed 1 billion"},
      {{{"PayoutFractions", "No"}, {"BuyIn", "0.50"}},
       "Payout fractions must be set to \"Yes\" when Buy-in, Entry fee, Rebuy cost, Rebuy fee, "
       "or Prize bonus have fractional values"},
      {{{"PayoutFractions", "No"}, {"Bounty", "0.50"}}, ""},
      {{{"PayoutFractions", "maybe"}, {"BuyIn", "0.50"}}, ""},  // the fallback is Yes
      // 74-82: bring-in and chips
      {with(stud, {{"BringInPercent", "0"}}), "Bring-in percent must be greater than 0"},
      {with(stud, {{"BringInPercent", "100"}}), "Bring-in percent must be less than 100"},
      {{{"BringInPercent", "0"}}, ""},  // only stud games use it
      {{{"StartingChips", "9"}}, "Starting Chips must be from 10 to 100000"},
      {{{"LatePenalty", "x"}}, "Late Penalty value is invalid"},
      {{{"LatePenalty", "-100001"}}, "Late Penalty value is invalid"},
      {{{"LatePenalty", "5"}}, "Late Penalty must be 0 when Late Registration is 0"},
      {with(lateReg, {{"LatePenalty", "750"}}), ""},
      {with(lateReg, {{"LatePenalty", "751"}}),
       "Late penalty cannot exceed half of Starting Chips"},
      {with(lateReg, {{"LatePenalty", "-75"}}), ""},
      {with(lateReg, {{"LatePenalty", "-76"}}),
       "Late penalty times Late registration cannot exceed half of Start Chips"},
      {{{"LatePenalty", "-100000"}, {"LateRegMinutes", "999999"}},
       "Late penalty times Late registration cannot exceed half of Start Chips"},
      {{{"AddOnChips", "200001"}}, "Add-on Chips must be from 0 to 200000"},
      {{{"AddOnChips", "1000"}}, "Add-on Chips must be 0 if Rebuy Levels is 0"},
      // 83-89: clocks
      {{{"TurnClock", "121"}}, "Turn Clock must be from 10 to 120 seconds"},
      {{{"TurnWarning", "30"}}, "Time Warning must less than the Turn Clock value"},
      {{{"TurnWarning", "4"}}, "Time Warning must be at least 5 seconds"},
      {{{"BankClock", "601"}}, "Time Bank must be from 0 to 600 seconds"},
      {{{"DisconBank", "181"}}, "Disconnect Bank must be from 0 to 180 seconds"},
      {{{"BankReset", "-1"}}, "Time Bank Reset must be from 0 to 999999 hands"},
      {{{"LevelDuration", "0"}}, "Level Duration must be from 1 to 1000 minutes"},
      // 90-94: chops
      {{{"PlayerChopMax", "1"}}, "Invalid Player Chop Max value"},
      {{{"PlayerChopMax", "10"}}, "Player Chop Max cannot exceed Seats per Table"},
      {{{"PlayerChopMax", "2"}, {"AutoChop", "Equal"}},
       "Player Chop Max must be 0 when Auto Chop is enabled"},
      {{{"PlayerChopMax", "2"}, {"PayoutTickets", "T1,,T2"}},
       "Cannot have payout tickets when Player Chop Max is enabled"},
      {{{"PayoutTickets", "T1,,T2"}}, ""},
      {{{"PlayerChopMax", "2"}, {"PKOBounty", "Yes"}},
       "Player Chop Max must be 0 when PKO Bounty is enabled"},
      // 95-96: files (strict)
      {{{"TableGraphic", bogusFile}}, "Table graphic file not found"},
      {{{"TableGraphicFinal", bogusFile}}, "Final table graphic file not found"},
      // 97-100: breaks and payout tickets
      {{{"BreakTime", "61"}}, "Break Time must be from 0 to 60 minutes"},
      {{{"BreakSync", "Yes"}, {"BreakInterval", "60"}},
       "Break Interval must be from 0 to 59 when Break Sync is true"},
      {{{"BreakSync", "Yes"}, {"BreakInterval", "0"}}, ""},
      {{{"BreakInterval", "0"}}, "Break Interval must be from 1 to 1000 when Break Sync is false"},
      {{{"PayoutTickets", "T1, bad token"}},
       "Payout tickets contains invalid token (non-alphanumeric or exceeds 15 char limit)"},
  };
  ExpectValidation<TTrnySettings>(cases);
}

// A number too large for the amount type is above every maximum, so the rule's "cannot
// exceed" answers; a text that is no number keeps its -1.00.
TEST_F(TrnySettingsTest, MoneyRulesWithANumberTooLargeAndNoNumber) {
  const std::string tooLarge = "1000000000000000";  // 10^15 units: beyond 64-bit counts
  struct MoneyRule {
    std::string row, tooLarge, notANumber;
  };
  const MoneyRule rules[] = {
      {"BuyIn", "Buy-in value cannot exceed 1 billion", "Buy-in value cannot be less than 0"},
      {"EntryFee", "Entry fee value cannot exceed 1 billion", "Entry fee cannot be less than 0"},
      {"Bounty", "Bounty cannot exceed the Buy-in value", "Bounty cannot be less than 0"},
      {"PrizeBonus", "Prize bonus cannot exceed 1 billion", "Prize bonus cannot be less than 0"},
      {"RebuyCost", "Rebuy cost value cannot exceed 1 billion",
       "Rebuy cost value cannot be less than 0"},
      {"RebuyFee", "Rebuy fee value cannot exceed 1 billion", "Rebuy fee cannot be less than 0"},
  };
  std::vector<ValidateCase> cases;
  for (const MoneyRule& r : rules) {
    cases.push_back({{{r.row, tooLarge}}, r.tooLarge});
    cases.push_back({{{r.row, "abc"}}, r.notANumber});
  }
  // Too large on the negative side is below every minimum.
  cases.push_back({{{"BuyIn", "-" + tooLarge}}, "Buy-in value cannot be less than 0"});
  ExpectValidation<TTrnySettings>(cases);
}

TEST_F(TrnySettingsTest, GraphicFilesAreCheckedOnlyWhenStrict) {
  ExpectGraphicCheckedOnlyWhenStrict<TTrnySettings>(dir_);
}

TEST_F(TrnySettingsTest, RowsRoundTripThroughTheTournament) {
  TTrnySettings s;
  Defaults(s, "Sunday Major");
  const Rows rows = {{"Creator", "Admin"},
                     {"Description", "<b>big</b>"},
                     {"AutoStart", "No"},
                     {"GameType", "Mixed"},
                     {"MixedList", "pot limit omaha, Limit Razz ,Bogus"},
                     {"Seats", "6"},
                     {"MaxEntrants", "60"},
                     {"StartTime", "2030-05-06 19:30"},
                     {"RegMinutes", "-1"},
                     {"LatePenalty", "-10"},
                     {"BuyIn", "12.50"},
                     {"Bounty", "2.25"},
                     {"PKOBounty", "YES"},
                     {"MultiplyBonus", "Min"},
                     {"LevelDuration", "15"},
                     {"MaxRebuys", "-1"},
                     {"AutoChop", "50/50"},
                     {"PayoutTickets", " T1 , T2,"},
                     {"PayoutFractions", "No"},
                     {"TableColorOn", "#FF0000"},
                     {"Note", "n"}};
  ApplyRows(s, rows);
  TTournamentPtr t = TTournament::Create("Sunday Major", "");
  s.SaveTo(*t);
  EXPECT_EQ(t->MixedList(), "Pot Limit Omaha, Limit Razz");
  EXPECT_EQ(t->GameList.Count(), 2);
  EXPECT_EQ(t->BuyIn(), 125000);
  EXPECT_TRUE(t->PKOBounty());
  EXPECT_FALSE(t->AutoStart());
  EXPECT_EQ(t->LevelDuration(), 15u);
  EXPECT_EQ(t->PayoutTickets(), "T1, T2");
  TTrnySettings back;
  back.LoadFrom(*t);
  EXPECT_EQ(back.Status.Value, "Offline");
  EXPECT_EQ(back.MixedList.Value, "Pot Limit Omaha, Limit Razz");
  EXPECT_EQ(back.PKOBounty.Value, "Yes");
  EXPECT_EQ(back.BuyIn.Value, "12.50");
  EXPECT_EQ(back.Bounty.Value, "2.25");
  EXPECT_EQ(back.PayoutTickets.Value, "T1, T2");
  EXPECT_EQ(back.StartNow.Value, "0");
  // Everything else comes back as it went in.
  for (int i = 0; i < s.PropertyList.Count(); ++i) {
    const std::string& name = s.PropertyList.Names(i);
    if (name == "MixedList" || name == "PKOBounty" || name == "PayoutTickets") continue;
    EXPECT_EQ(back.PropertyList.Row(i)->Value, s.PropertyList.Row(i)->Value) << name;
  }
}

TEST_F(TrnySettingsTest, SaveToFallbacksAndWholeNumbersFirst) {
  TTrnySettings s;
  Defaults(s, "T1");
  ApplyRows(s,
            {{"StartFull", "maybe"}, {"Shootout", "maybe"}, {"BuyIn", "lots"}, {"Private", "YES"}});
  TTournamentPtr t = TTournament::Create("T1", "");
  s.SaveTo(*t);
  EXPECT_TRUE(t->StartFull()) << "fallback True";
  EXPECT_FALSE(t->Shootout()) << "fallback False";
  EXPECT_TRUE(t->PrivateGame());
  EXPECT_EQ(t->BuyIn(), 0) << "money that is not an amount";
  // A whole number that is not one stops the copy before anything is written.
  TTrnySettings bad;
  Defaults(bad, "Renamed");
  bad.Creator.Value = "Someone";
  bad.BreakInterval.Value = "six";
  EXPECT_THROW(bad.SaveTo(*t), std::invalid_argument);
  EXPECT_EQ(t->GameID(), "T1");
  EXPECT_EQ(t->Creator(), "");
  t->SetLoadProblem("old");
  s.SaveTo(*t);
  EXPECT_EQ(t->LoadProblem(), "") << "new settings replace a load problem";
}

TEST_F(TrnySettingsTest, StatusTexts) {
  TTournamentPtr t = NewTournament("T1");
  t->SetMaxEntrants(40);
  struct Case {
    TTrnyStatus status;
    bool pre, last;
    std::string text;
  };
  t->Waiting.Add("Ann=No|0");
  t->Waiting.Add("Bob=Yes|1");
  t->SetEntrants(40);
  for (int i = 0; i < 5; ++i) t->PlayerList.push_back(std::make_unique<TTourneyPlayer>());
  const Case cases[] = {
      {tsClosed, false, false, "Offline"},
      {tsClosing, false, false, "Closing..."},
      {tsRegistering, false, false, "Registered: 2 of 40"},
      {tsRegistering, true, false, "Registered: x of 40"},
      {tsStarting, false, false, "Starting: 40"},
      {tsPaused, false, false, "Paused: 5 of 40"},
      {tsSync, false, false, ""},
      {tsBreak, false, false, ""},
      {tsPlaying, false, false, "Playing: 5 of 40"},
      {tsPlaying, false, true, "*Playing: 5 of 40"},
      {tsResetting, false, false, "Resetting"},
  };
  for (const Case& c : cases) {
    t->SetGameStatus(c.status);
    t->SetPreRegPeriod(c.pre);
    t->SetLastGame(c.last);
    TTrnySettings s;
    s.LoadFrom(*t);
    EXPECT_EQ(s.Status.Value, c.text);
    s.ResetDefaults();
    EXPECT_EQ(s.Status.Value, c.text);
  }
}

TEST_F(TrnySettingsTest, AutoStartChecksAndExpiredStartTimes) {
  TTournamentPtr a = NewTournament("Alpha");
  TTournamentPtr b = NewTournament("Beta");
  TTournamentPtr c = NewTournament("Gamma");
  std::vector<std::string> held;
  EXPECT_EQ(ValidateAutoTournaments(held), "");
  b->SetTurnClock(5);
  EXPECT_EQ(ValidateAutoTournaments(held),
            "Error in tournament Beta: Turn Clock must be from 10 to 120 seconds");
  b->SetAutoStart(false);
  EXPECT_EQ(ValidateAutoTournaments(held), "") << "only auto-start tournaments are checked";
  // A graphic file gone since leaves only its tournament offline; with another fault too,
  // the start is refused as before.
  a->SetTableGraphicFinal("/no/such/final.png");
  EXPECT_EQ(ValidateAutoTournaments(held), "");
  EXPECT_EQ(held, std::vector<std::string>{"Alpha"});
  held.clear();
  a->SetTurnClock(5);
  EXPECT_TRUE(ValidateAutoTournaments(held).starts_with("Error in tournament Alpha: "));
  EXPECT_TRUE(held.empty());
  a->SetTurnClock(30);
  a->SetTableGraphicFinal("");
  held.clear();
  c->SetLoadProblem("Seat count must be from 2 to 10");
  EXPECT_EQ(ValidateAutoTournaments(held),
            "Error in tournament Gamma: Seat count must be from 2 to 10");
  EXPECT_TRUE(held.empty());
  EXPECT_EQ(TournamentStartProblem(*c), "Seat count must be from 2 to 10");

  EXPECT_EQ(CountExpiredStartTimes("2030-01-01 12:00"), 0);
  a->SetStartTime("2030-01-01 11:59");
  b->SetStartTime("2029-01-01 11:59");  // not auto-start
  c->SetStartTime("2030-01-01 12:00");  // the current minute is not expired
  EXPECT_EQ(CountExpiredStartTimes("2030-01-01 12:00"), 1);
  EXPECT_EQ(CountExpiredStartTimes("2030-01-01 12:01"), 2);
  c->SetStartTime("2000-01-01 00:00");
  EXPECT_EQ(CountExpiredStartTimes(), 1) << "against the present minute";
}

}  // namespace
}  // namespace zr::test

#include "foundation/GameTypes.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/LangSettings.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "platform/HttpClientTestServer.h"
#include "support/GameNames.h"

namespace zr {
namespace {

constexpr Currency U = kCurrencyUnit;

// Every game in index order with its client-text key and the answers of the tests.
struct GameRow {
  int index;
  const char* name;
  const char* key;
  bool flop, stud, courchevel, sixPlus, omaha5, omaha6, limit, cap, potNo;
};
const GameRow kGames[] = {
    {0, "Limit Hold'em", "GameLimitHoldem", 1, 0, 0, 0, 0, 0, 1, 0, 0},
    {1, "Pot Limit Hold'em", "GamePotLimitHoldem", 1, 0, 0, 0, 0, 0, 0, 0, 1},
    {2, "No Limit Hold'em", "GameNoLimitHoldem", 1, 0, 0, 0, 0, 0, 0, 0, 1},
    {3, "Cap Limit Hold'em", "GameCapLimitHoldem", 1, 0, 0, 0, 0, 0, 0, 1, 0},
    {4, "Pot Limit 6+Hold'em", "GamePotLimitHoldem6", 1, 0, 0, 1, 0, 0, 0, 0, 1},
    {5, "No Limit 6+Hold'em", "GameNoLimitHoldem6", 1, 0, 0, 1, 0, 0, 0, 0, 1},
    {6, "Cap Limit 6+Hold'em", "GameCapLimitHoldem6", 1, 0, 0, 1, 0, 0, 0, 1, 0},
    {7, "Limit Omaha", "GameLimitOmaha", 1, 0, 0, 0, 0, 0, 1, 0, 0},
    {8, "Pot Limit Omaha", "GamePotLimitOmaha", 1, 0, 0, 0, 0, 0, 0, 0, 1},
    {9, "No Limit Omaha", "GameNoLimitOmaha", 1, 0, 0, 0, 0, 0, 0, 0, 1},
    {10, "Cap Limit Omaha", "GameCapLimitOmaha", 1, 0, 0, 0, 0, 0, 0, 1, 0},
    {11, "Limit Omaha Hi-Lo", "GameLimitOmahaHiLo", 1, 0, 0, 0, 0, 0, 1, 0, 0},
    {12, "Pot Limit Omaha Hi-Lo", "GamePotLimitOmahaHiLo", 1, 0, 0, 0, 0, 0, 0, 0, 1},
    {13, "No Limit Omaha Hi-Lo", "GameNoLimitOmahaHiLo", 1, 0, 0, 0, 0, 0, 0, 0, 1},
    {14, "Cap Limit Omaha Hi-Lo", "GameCapLimitOmahaHiLo", 1, 0, 0, 0, 0, 0, 0, 1, 0},
    {15, "Limit Omaha-5", "GameLimitOmaha5", 1, 0, 0, 0, 1, 0, 1, 0, 0},
    {16, "Pot Limit Omaha-5", "GamePotLimitOmaha5", 1, 0, 0, 0, 1, 0, 0, 0, 1},
    {17, "No Limit Omaha-5", "GameNoLimitOmaha5", 1, 0, 0, 0, 1, 0, 0, 0, 1},
    {18, "Cap Limit Omaha-5", "GameCapLimitOmaha5", 1, 0, 0, 0, 1, 0, 0, 1, 0},
    {19, "Limit Omaha-5 Hi-Lo", "GameLimitOmaha5HiLo", 1, 0, 0, 0, 1, 0, 1, 0, 0},
    {20, "Pot Limit Omaha-5 Hi-Lo", "GamePotLimitOmaha5HiLo", 1, 0, 0, 0, 1, 0, 0, 0, 1},
    {21, "No Limit Omaha-5 Hi-Lo", "GameNoLimitOmaha5HiLo", 1, 0, 0, 0, 1, 0, 0, 0, 1},
    {22, "Cap Limit Omaha-5 Hi-Lo", "GameCapLimitOmaha5HiLo", 1, 0, 0, 0, 1, 0, 0, 1, 0},
    {23, "Limit Omaha-6", "GameLimitOmaha6", 1, 0, 0, 0, 0, 1, 1, 0, 0},
    {24, "Pot Limit Omaha-6", "GamePotLimitOmaha6", 1, 0, 0, 0, 0, 1, 0, 0, 1},
    {25, "No Limit Omaha-6", "GameNoLimitOmaha6", 1, 0, 0, 0, 0, 1, 0, 0, 1},
    {26, "Cap Limit Omaha-6", "GameCapLimitOmaha6", 1, 0, 0, 0, 0, 1, 0, 1, 0},
    {27, "Limit Omaha-6 Hi-Lo", "GameLimitOmaha6HiLo", 1, 0, 0, 0, 0, 1, 1, 0, 0},
    {28, "Pot Limit Omaha-6 Hi-Lo", "GamePotLimitOmaha6HiLo", 1, 0, 0, 0, 0, 1, 0, 0, 1},
    {29, "No Limit Omaha-6 Hi-Lo", "GameNoLimitOmaha6HiLo", 1, 0, 0, 0, 0, 1, 0, 0, 1},
    {30, "Cap Limit Omaha-6 Hi-Lo", "GameCapLimitOmaha6HiLo", 1, 0, 0, 0, 0, 1, 0, 1, 0},
    {31, "Limit Courchevel", "GameLimitCourchevel", 1, 0, 1, 0, 0, 0, 1, 0, 0},
    {32, "Pot Limit Courchevel", "GamePotLimitCourchevel", 1, 0, 1, 0, 0, 0, 0, 0, 1},
    {33, "No Limit Courchevel", "GameNoLimitCourchevel", 1, 0, 1, 0, 0, 0, 0, 0, 1},
    {34, "Cap Limit Courchevel", "GameCapLimitCourchevel", 1, 0, 1, 0, 0, 0, 0, 1, 0},
    {35, "Limit Courchevel Hi-Lo", "GameLimitCourchevelHiLo", 1, 0, 1, 0, 0, 0, 1, 0, 0},
    {36, "Pot Limit Courchevel Hi-Lo", "GamePotLimitCourchevelHiLo", 1, 0, 1, 0, 0, 0, 0, 0, 1},
    {37, "No Limit Courchevel Hi-Lo", "GameNoLimitCourchevelHiLo", 1, 0, 1, 0, 0, 0, 0, 0, 1},
    {38, "Cap Limit Courchevel Hi-Lo", "GameCapLimitCourchevelHiLo", 1, 0, 1, 0, 0, 0, 0, 1, 0},
    {39, "Limit Razz", "GameLimitRazz", 0, 1, 0, 0, 0, 0, 1, 0, 0},
    {40, "Limit Stud", "GameLimitStud", 0, 1, 0, 0, 0, 0, 1, 0, 0},
    {41, "Limit Stud Hi-Lo", "GameLimitStudHiLo", 0, 1, 0, 0, 0, 0, 1, 0, 0},
    {42, "Mixed", "GameMixed", 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {43, "Mixed Choice", "GameMixedChoice", 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

TEST(GameTypesTest, AllNamesIndexesKeysAndTests) {
  ASSERT_EQ(std::size(kGames), static_cast<size_t>(kGameTypeCount));
  for (const GameRow& g : kGames) {
    SCOPED_TRACE(g.name);
    EXPECT_EQ(GameTypeName(g.index), g.name);
    EXPECT_EQ(GameTypeKey(g.index), g.key);
    EXPECT_EQ(GameTypeIndex(g.name), g.index);
    const TLangVar* text = FindLangVar(g.key);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(GameTypeText(g.name, 0), text->Value(0));
    EXPECT_EQ(IsFlopGame(g.name), g.flop);
    EXPECT_EQ(IsStudGame(g.name), g.stud);
    EXPECT_EQ(IsCourchevel(g.name), g.courchevel);
    EXPECT_EQ(IsSixPlus(g.name), g.sixPlus);
    EXPECT_EQ(IsSixPlusHoldem(g.name), g.sixPlus);
    EXPECT_EQ(IsOmaha5(g.name), g.omaha5);
    EXPECT_EQ(IsOmaha6(g.name), g.omaha6);
    EXPECT_EQ(IsLimit(g.name), g.limit);
    EXPECT_EQ(IsCapLimit(g.name), g.cap);
    EXPECT_EQ(IsPotOrNoLimit(g.name), g.potNo);
    EXPECT_EQ(IsBigBetGame(g.name), g.cap || g.potNo);
    EXPECT_EQ(AllLimit(g.name), g.limit);
  }
  EXPECT_EQ(GameTypeName(-1), "");
  EXPECT_EQ(GameTypeName(44), "");
  EXPECT_EQ(GameTypeKey(44), "");
}

// Translations reach the game and action names per language slot.
class GameTypesLanguageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (auto& [var, slot, value] : restore_) var->SetValue(slot, value);
  }
  void Translate(std::string_view key, int slot, std::string text) {
    TLangVar* var = FindLangVar(key);
    ASSERT_NE(var, nullptr) << key;
    restore_.emplace_back(var, slot, var->Value(slot, true));
    var->SetValue(slot, std::move(text));
  }
  std::vector<std::tuple<TLangVar*, int, std::string>> restore_;
};

TEST_F(GameTypesLanguageTest, GameNamesPerSlot) {
  Translate("GameNoLimitHoldem6", 2, "NL 6+ Texas");
  Translate("GameMixedChoice", 5, "%blank%");
  EXPECT_EQ(GameTypeText("no limit 6+hold'em", 0), "NL 6+Hold'em");
  EXPECT_EQ(GameTypeText("No Limit 6+Hold'em", 2), "NL 6+ Texas");
  EXPECT_EQ(GameTypeText("No Limit 6+Hold'em", 1), "NL 6+Hold'em");  // untranslated slot
  EXPECT_EQ(GameTypeText("No Limit 6+Hold'em", 9), "NL 6+Hold'em");
  EXPECT_EQ(GameTypeText("Mixed Choice", 5), "");
  EXPECT_EQ(GameTypeText("Limit 6+Hold'em", 0), "?");
  EXPECT_EQ(GameTypeText("", 2), "?");
}

TEST_F(GameTypesLanguageTest, ActionCaptionsAndYesNo) {
  struct Row {
    TPlayerAction action;
    const char* key;
    const char* caption;
  } rows[] = {
      {paAddOn, "PlayerActionAddOn", "Add-on"},
      {paAllIn, "PlayerActionAllIn", "All-in"},
      {paAnte, "PlayerActionAnte", "Post Ante"},
      {paBB, "PlayerActionBB", "Post BB"},
      {paBet, "PlayerActionBet", "Bet"},
      {paBlind, "PlayerActionBlind", "Post Blind"},
      {paBringIn, "PlayerActionBringIn", "Bring in"},
      {paCall, "PlayerActionCall", "Call"},
      {paCheck, "PlayerActionCheck", "Check"},
      {paFold, "PlayerActionFold", "Fold"},
      {paRaise, "PlayerActionRaise", "Raise"},
      {paRebuy, "PlayerActionRebuy", "Rebuy"},
      {paReserved, "PlayerActionReserved", "Reserved"},
      {paSB, "PlayerActionSB", "Post SB"},
      {paSBBB, "PlayerActionSBBB", "Post SB+BB"},
      {paSit, "PlayerActionSit", "Sitting Out"},
      {paStraddle, "PlayerActionStraddle", "Straddle"},
      {paWait, "PlayerActionWait", "Wait for BB"},
  };
  ASSERT_EQ(std::size(rows), static_cast<size_t>(kPlayerActionCount - 1));
  for (const Row& r : rows) {
    EXPECT_EQ(static_cast<int>(r.action), &r - rows + 1);  // the packet numbers
    EXPECT_EQ(PlayerActionText(r.action, 0), r.caption) << r.key;
    Translate(r.key, 3, std::string("T-") + r.key);
    EXPECT_EQ(PlayerActionText(r.action, 3), std::string("T-") + r.key);
  }
  EXPECT_EQ(PlayerActionText(paNone, 0), "");
  EXPECT_EQ(PlayerActionText(static_cast<TPlayerAction>(19), 0), "");

  Translate("GameYes", 1, "Oui");
  EXPECT_EQ(GameYesNoText(true, 0), "Yes");
  EXPECT_EQ(GameYesNoText(false, 0), "No");
  EXPECT_EQ(GameYesNoText(true, 1), "Oui");
  EXPECT_EQ(GameYesNoText(false, 1), "No");
}

// The one reading of a name both table engines use, against the facts written out per
// family; letter case is ignored as the catalogue look-up ignores it.
TEST(GameTypesTest, ParsedNamesGiveFamilyLimitAndWords) {
  const std::vector<test::GameFacts> games = test::AllGames();
  ASSERT_EQ(games.size(), static_cast<size_t>(kGameTypeCount));
  for (const test::GameFacts& g : games) {
    for (const std::string& spelling : {g.name, AsciiLower(g.name)}) {
      SCOPED_TRACE(spelling);
      const TGameRules& n = ParseGameName(spelling);
      EXPECT_EQ(n.Stud(), g.Has('s'));
      EXPECT_EQ(n.Razz(), g.Has('r'));
      EXPECT_EQ(n.HiLo(), g.Has('h'));
      EXPECT_EQ(n.Holdem(), g.Has('H'));
      EXPECT_EQ(n.SixPlus(), g.Has('6'));
      EXPECT_EQ(n.Omaha(), g.Has('o'));
      EXPECT_EQ(n.Courchevel(), g.Has('c'));
      EXPECT_EQ(n.FixedLimit(), g.Has('l'));
      EXPECT_EQ(n.CapLimit(), g.Has('C'));
      EXPECT_EQ(n.HoleCards(), g.holeCards);
      EXPECT_EQ(n.ShortType(), g.shortType);
      EXPECT_EQ(n.ShortLimit(), g.shortLimit);
      const char letter = g.shortType == "error" ? 0
                          : g.Has('s')           ? (g.Has('r') ? 'r' : 's')
                          : g.Has('o')           ? 'o'
                                                 : 'h';
      EXPECT_EQ(n.MixLetter(), letter);
    }
  }
  for (const char* unknown : {"", "Limit Hold'em ", "No Limit Texas Hold'em", "Stud"}) {
    SCOPED_TRACE(unknown);
    const TGameRules& n = ParseGameName(unknown);
    EXPECT_FALSE(n.Stud() || n.Holdem() || n.Omaha() || n.FixedLimit() || n.CapLimit());
    EXPECT_EQ(n.ShortType(), "error");
    EXPECT_EQ(n.ShortLimit(), "");
    EXPECT_EQ(n.MixLetter(), 0);
  }
}

// The record of every catalogue name, written out name by name: the deal pattern's totals,
// what opens the pot, how hands are valued, who may win a low, the limit and the seats the
// deck allows. A mixed game has no rules of its own.
TEST(GameTypesTest, RulesRecordOfEveryCatalogueName) {
  constexpr TLowQualifier lq8 = lqEightOrBetter, lqAny = lqAnyLow;
  struct Row {
    const char* name;
    int streets, down, up, board;
    TForcedBets forced;
    TEvaluator evaluator;
    TLowQualifier low;
    TGameLimit limit;
    int maxSeats;
  } rows[] = {
      {"Limit Hold'em", 4, 2, 0, 5, fbBlinds, evHoldem, lqNone, glFixed, 10},
      {"Pot Limit Hold'em", 4, 2, 0, 5, fbBlinds, evHoldem, lqNone, glPot, 10},
      {"No Limit Hold'em", 4, 2, 0, 5, fbBlinds, evHoldem, lqNone, glNo, 10},
      {"Cap Limit Hold'em", 4, 2, 0, 5, fbBlinds, evHoldem, lqNone, glCap, 10},
      {"Pot Limit 6+Hold'em", 4, 2, 0, 5, fbButtonBlind, evShortDeck, lqNone, glPot, 10},
      {"No Limit 6+Hold'em", 4, 2, 0, 5, fbButtonBlind, evShortDeck, lqNone, glNo, 10},
      {"Cap Limit 6+Hold'em", 4, 2, 0, 5, fbButtonBlind, evShortDeck, lqNone, glCap, 10},
      {"Limit Omaha", 4, 4, 0, 5, fbBlinds, evOmaha, lqNone, glFixed, 10},
      {"Pot Limit Omaha", 4, 4, 0, 5, fbBlinds, evOmaha, lqNone, glPot, 10},
      {"No Limit Omaha", 4, 4, 0, 5, fbBlinds, evOmaha, lqNone, glNo, 10},
      {"Cap Limit Omaha", 4, 4, 0, 5, fbBlinds, evOmaha, lqNone, glCap, 10},
      {"Limit Omaha Hi-Lo", 4, 4, 0, 5, fbBlinds, evOmaha, lq8, glFixed, 10},
      {"Pot Limit Omaha Hi-Lo", 4, 4, 0, 5, fbBlinds, evOmaha, lq8, glPot, 10},
      {"No Limit Omaha Hi-Lo", 4, 4, 0, 5, fbBlinds, evOmaha, lq8, glNo, 10},
      {"Cap Limit Omaha Hi-Lo", 4, 4, 0, 5, fbBlinds, evOmaha, lq8, glCap, 10},
      {"Limit Omaha-5", 4, 5, 0, 5, fbBlinds, evOmaha, lqNone, glFixed, 9},
      {"Pot Limit Omaha-5", 4, 5, 0, 5, fbBlinds, evOmaha, lqNone, glPot, 9},
      {"No Limit Omaha-5", 4, 5, 0, 5, fbBlinds, evOmaha, lqNone, glNo, 9},
      {"Cap Limit Omaha-5", 4, 5, 0, 5, fbBlinds, evOmaha, lqNone, glCap, 9},
      {"Limit Omaha-5 Hi-Lo", 4, 5, 0, 5, fbBlinds, evOmaha, lq8, glFixed, 9},
      {"Pot Limit Omaha-5 Hi-Lo", 4, 5, 0, 5, fbBlinds, evOmaha, lq8, glPot, 9},
      {"No Limit Omaha-5 Hi-Lo", 4, 5, 0, 5, fbBlinds, evOmaha, lq8, glNo, 9},
      {"Cap Limit Omaha-5 Hi-Lo", 4, 5, 0, 5, fbBlinds, evOmaha, lq8, glCap, 9},
      {"Limit Omaha-6", 4, 6, 0, 5, fbBlinds, evOmaha, lqNone, glFixed, 7},
      {"Pot Limit Omaha-6", 4, 6, 0, 5, fbBlinds, evOmaha, lqNone, glPot, 7},
      {"No Limit Omaha-6", 4, 6, 0, 5, fbBlinds, evOmaha, lqNone, glNo, 7},
      {"Cap Limit Omaha-6", 4, 6, 0, 5, fbBlinds, evOmaha, lqNone, glCap, 7},
      {"Limit Omaha-6 Hi-Lo", 4, 6, 0, 5, fbBlinds, evOmaha, lq8, glFixed, 7},
      {"Pot Limit Omaha-6 Hi-Lo", 4, 6, 0, 5, fbBlinds, evOmaha, lq8, glPot, 7},
      {"No Limit Omaha-6 Hi-Lo", 4, 6, 0, 5, fbBlinds, evOmaha, lq8, glNo, 7},
      {"Cap Limit Omaha-6 Hi-Lo", 4, 6, 0, 5, fbBlinds, evOmaha, lq8, glCap, 7},
      {"Limit Courchevel", 4, 5, 0, 5, fbBlinds, evOmaha, lqNone, glFixed, 9},
      {"Pot Limit Courchevel", 4, 5, 0, 5, fbBlinds, evOmaha, lqNone, glPot, 9},
      {"No Limit Courchevel", 4, 5, 0, 5, fbBlinds, evOmaha, lqNone, glNo, 9},
      {"Cap Limit Courchevel", 4, 5, 0, 5, fbBlinds, evOmaha, lqNone, glCap, 9},
      {"Limit Courchevel Hi-Lo", 4, 5, 0, 5, fbBlinds, evOmaha, lq8, glFixed, 9},
      {"Pot Limit Courchevel Hi-Lo", 4, 5, 0, 5, fbBlinds, evOmaha, lq8, glPot, 9},
      {"No Limit Courchevel Hi-Lo", 4, 5, 0, 5, fbBlinds, evOmaha, lq8, glNo, 9},
      {"Cap Limit Courchevel Hi-Lo", 4, 5, 0, 5, fbBlinds, evOmaha, lq8, glCap, 9},
      {"Limit Razz", 5, 3, 4, 0, fbBringIn, evRazz, lqAny, glFixed, 8},
      {"Limit Stud", 5, 3, 4, 0, fbBringIn, evStud, lqNone, glFixed, 8},
      {"Limit Stud Hi-Lo", 5, 3, 4, 0, fbBringIn, evStud, lq8, glFixed, 8},
      {"Mixed", 0, 0, 0, 0, fbNone, evNone, lqNone, glNone, 10},
      {"Mixed Choice", 0, 0, 0, 0, fbNone, evNone, lqNone, glNone, 10},
  };
  ASSERT_EQ(std::size(rows), static_cast<size_t>(kGameTypeCount));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& w = rows[i];
    SCOPED_TRACE(w.name);
    const TGameRules& r = GameRulesAt(static_cast<int>(i));
    EXPECT_EQ(r.Name, w.name);
    EXPECT_EQ(r.Index, static_cast<int>(i));
    EXPECT_EQ(r.Streets, w.streets);
    EXPECT_EQ(r.DownCards(), w.down);
    EXPECT_EQ(r.UpCards(), w.up);
    EXPECT_EQ(r.BoardCards(), w.board);
    EXPECT_EQ(r.ForcedBets, w.forced);
    EXPECT_EQ(r.Evaluator, w.evaluator);
    EXPECT_EQ(r.Low, w.low);
    EXPECT_EQ(r.Limit, w.limit);
    EXPECT_EQ(r.MaxSeats(), w.maxSeats);
    EXPECT_EQ(r.Mixed, std::string_view(w.name).starts_with("Mixed"));
    EXPECT_EQ(&ParseGameName(w.name), &r);
    EXPECT_EQ(&ParseGameName(AsciiUpper(w.name)), &r);
    EXPECT_EQ(ExactGameRules(w.name), &r);
  }
  EXPECT_EQ(GameRulesAt(-1).Index, -1);
  EXPECT_EQ(GameRulesAt(kGameTypeCount).Streets, 0);
}

// Street by street for the three deal patterns: the Courchevel board card comes with the
// hole cards, and stud's last card is dealt face down.
TEST(GameTypesTest, DealPatternStreetByStreet) {
  using Deal = std::vector<std::array<int, 3>>;  // down, up, board
  struct Case {
    const char* name;
    Deal streets;
  } cases[] = {
      {"No Limit Hold'em", {{2, 0, 0}, {0, 0, 3}, {0, 0, 1}, {0, 0, 1}}},
      {"Pot Limit Omaha-6", {{6, 0, 0}, {0, 0, 3}, {0, 0, 1}, {0, 0, 1}}},
      {"Limit Courchevel Hi-Lo", {{5, 0, 1}, {0, 0, 2}, {0, 0, 1}, {0, 0, 1}}},
      {"Limit Razz", {{2, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TGameRules& r = ParseGameName(c.name);
    ASSERT_EQ(r.Streets, static_cast<int>(c.streets.size()));
    for (size_t k = 0; k < c.streets.size(); ++k) {
      const TStreetDeal& d = r.Deal[k];
      EXPECT_EQ((std::array<int, 3>{d.Down, d.Up, d.Board}), c.streets[k]) << "street " << k;
    }
  }
}

// Settings read GameType as exact text: only the catalogue's spelling has a record there,
// while the engines' look-up ignores letter case.
TEST(GameTypesTest, ExactRulesOnlyForTheCatalogueSpelling) {
  for (const char* other : {"no limit hold'em", "LIMIT RAZZ", "Mixed choice", " Limit Stud",
                            "Limit Stud ", "Limit 6+Hold'em", ""}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(ExactGameRules(other), nullptr);
  }
  EXPECT_TRUE(ParseGameName("no limit hold'em").Holdem());
  EXPECT_TRUE(ParseGameName("Mixed choice").Mixed);
}

// A mixed list is answered item by item: trimmed items, letter case ignored, an unknown or
// empty item is no game (so never a limit game), a blank list is all limit.
TEST(GameTypesTest, ListsAnsweredItemByItem) {
  struct Case {
    const char* list;
    TGameFact fact;
    bool any, all;
  } cases[] = {
      {"Limit Razz, No Limit Hold'em", &TGameRules::Stud, true, false},
      {"limit razz , LIMIT STUD", &TGameRules::Stud, true, true},
      {"Limit Razz, Texas Shuffle", &TGameRules::FixedLimit, true, false},
      {"Limit Razz,", &TGameRules::FixedLimit, true, false},
      {"", &TGameRules::FixedLimit, false, true},
      {"Pot Limit 6+Hold'em, Limit Stud", &TGameRules::AnteRequired, true, true},
      {"No Limit Omaha-5, Cap Limit Courchevel", &TGameRules::Omaha5, true, false},
      {"Pot Limit Courchevel", &TGameRules::Omaha5, false, false},
      {"Cap Limit Omaha-6 Hi-Lo, Cap Limit Hold'em", &TGameRules::BigBet, true, true},
      {"Mixed, Mixed Choice", &TGameRules::FlopGame, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(AnyListedGame(c.list, c.fact), c.any);
    EXPECT_EQ(AllListedGames(c.list, c.fact), c.all);
  }
}

TEST(GameTypesTest, IndexIgnoresCaseButNotSpelling) {
  EXPECT_EQ(GameTypeIndex("no limit hold'em"), 2);
  EXPECT_EQ(GameTypeIndex("MIXED CHOICE"), 43);
  EXPECT_EQ(GameTypeIndex("Limit 6+Hold'em"), -1);
  EXPECT_EQ(GameTypeIndex(" Limit Razz"), -1);
  EXPECT_EQ(GameTypeIndex("No Limit Holdem"), -1);
  EXPECT_EQ(GameTypeIndex(""), -1);
}

TEST(GameTypesTest, NormalizeMixedList) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"limit razz,  POT LIMIT OMAHA , Texas Shuffle", "Limit Razz, Pot Limit Omaha"},
      {"Limit Stud,Mixed,Mixed Choice,no limit 6+hold'em", "Limit Stud, No Limit 6+Hold'em"},
      {"Unknown", ""},
      {"", ""},
      {",,", ""},
      {"Limit Stud Hi-Lo", "Limit Stud Hi-Lo"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeMixedList(c.in), c.out) << c.in;
}

TEST(GameTypesTest, TestsOnMixedLists) {
  const std::string mixed = "Pot Limit Omaha, Limit Stud";
  EXPECT_TRUE(IsLimit(mixed));
  EXPECT_TRUE(IsPotOrNoLimit(mixed));
  EXPECT_TRUE(IsFlopGame(mixed));
  EXPECT_TRUE(IsStudGame(mixed));
  EXPECT_FALSE(AllLimit(mixed));
  EXPECT_FALSE(IsLimit("Pot Limit Hold'em"));
  EXPECT_TRUE(IsCapLimit("Limit Razz, Cap Limit Omaha"));
  EXPECT_TRUE(AllLimit("Limit Razz, limit stud , LIMIT Omaha"));
  EXPECT_TRUE(AllLimit(""));
  EXPECT_FALSE(AllLimit("Limit Razz,"));  // an empty item is not a limit game
  EXPECT_FALSE(IsLimit(""));
}

TEST(GameTypesTest, CountCommaItems) {
  EXPECT_EQ(CountCommaItems(""), 0);
  EXPECT_EQ(CountCommaItems("   "), 0);
  EXPECT_EQ(CountCommaItems("Limit Razz"), 1);
  EXPECT_EQ(CountCommaItems("a, b,c"), 3);
  EXPECT_EQ(CountCommaItems(",,"), 3);
}

TEST(GameTypesTest, BlindStructures) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"10/20/0", true},
      {"10/20/0, 15/30/0", true},
      {" 10/20/0 , 15/30/5 ", true},  // each level is trimmed
      {"10/20/0,15/30/0", false},     // comma without a blank
      {"", false},
      {" ", false},
      {"10/20", false},
      {"10/20/0/0", false},
      {"10/20/-5", false},
      {"10/20/x", false},
      {"10/20/1.5", false},
      {"10//0", false},
      {"10/20/0, ", false},
      {"0/0/0", true},
      {"10/20/99999999999", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ValidBlindStructure(c.text), c.valid) << c.text;
  EXPECT_TRUE(ValidBlindStructure(DefaultBlindLevels()));
}

TEST(GameTypesTest, DefaultStructures) {
  // 30 levels, 11 entrant ranges, each valid.
  EXPECT_EQ(CountCommaItems(DefaultBlindLevels()), 30);
  EXPECT_EQ(DefaultBlindLevels().substr(0, 17), "10/20/0, 15/30/0,");
  EXPECT_EQ(DefaultBlindLevels().substr(DefaultBlindLevels().size() - 19), "125000/250000/12500");
  size_t bars = 0;
  for (char c : DefaultPayoutStructure()) bars += c == '|';
  EXPECT_EQ(bars, 10u);
  EXPECT_EQ(DefaultPayoutStructure().substr(0, 30), "2-4, 100.00|5-7, 65.00, 35.00|");
  EXPECT_TRUE(ValidPayoutStructure(DefaultPayoutStructure()));
}

TEST(GameTypesTest, PayoutStructures) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"2-4, 100.00", true},
      {"2-4, 100|5-10, 60, 40", true},
      {"2-4, 70.00, 0.50x20", true},
      {"", false},
      {"2-4", false},                  // no percentage
      {"2-4, 100.00|", false},         // empty entry
      {"4-2, 100", false},             // range backwards
      {"0-4, 100", false},             // no entrants
      {"2-10, 100|5-20, 100", false},  // ranges overlap
      {"2-4, abc", false},
      {"2-4, -5", false},
      {"2-4, 101", false},
      {"2-4, 1.00x", false},
      {"2-4, 1.00x0", false},
      {"2-4 100", false},
      {"two-four, 100", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ValidPayoutStructure(c.text), c.valid) << c.text;
}

TEST(GameTypesTest, RakeArrayTextAndBack) {
  struct Case {
    TRakeArray rake;
    const char* text;
  } cases[] = {
      {{5 * U, 5 * U, 3 * U, 3 * U, 3 * U, 3 * U, 3 * U, 3 * U, 3 * U}, "5,5,3"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0}, "0"},
      {{1 * U, 2 * U, 3 * U, 4 * U, 5 * U, 6 * U, 7 * U, 8 * U, 9 * U}, "1,2,3,4,5,6,7,8,9"},
      {{U / 2, 25 * U / 100, 25 * U / 100, 25 * U / 100, 25 * U / 100, 25 * U / 100, 25 * U / 100,
        25 * U / 100, 3 * U},
       "0.50,0.25,0.25,0.25,0.25,0.25,0.25,0.25,3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RakeArrayText(c.rake), c.text);
    TRakeArray back;
    back.fill(-99);
    ParseRakeArray(c.text, back);
    EXPECT_EQ(back, c.rake) << c.text;
  }
}

TEST(GameTypesTest, ParseRakeArrayFillsAndRefuses) {
  struct Case {
    const char* text;
    TRakeArray want;
  } cases[] = {
      {"", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"1,x", {U, -U, -U, -U, -U, -U, -U, -U, -U}},
      {" 2 , 3", {2 * U, 3 * U, 3 * U, 3 * U, 3 * U, 3 * U, 3 * U, 3 * U, 3 * U}},
      {"1,2,3,4,5,6,7,8,9,10,11", {U, 2 * U, 3 * U, 4 * U, 5 * U, 6 * U, 7 * U, 8 * U, 9 * U}},
      {"1;2", {-U, -U, -U, -U, -U, -U, -U, -U, -U}},
      {"1,", {U, -U, -U, -U, -U, -U, -U, -U, -U}},  // the empty last item fills the rest
      {"0.125",
       {1200, 1200, 1200, 1200, 1200, 1200, 1200, 1200, 1200}},  // whole cents, half to even
  };
  for (const Case& c : cases) {
    TRakeArray got;
    ParseRakeArray(c.text, got);
    EXPECT_EQ(got, c.want) << c.text;
  }
  TRakeArray zero{};
  EXPECT_TRUE(RakeArrayIsZero(zero));
  zero[8] = 1;
  EXPECT_FALSE(RakeArrayIsZero(zero));
}

TEST(GameTypesTest, ReplayToJSONGolden) {
  TReplayRec r;
  r.Hand = "x";
  r.Rabbit[2] = true;
  r.Seat[0] = 7;
  ClearReplay(r);
  EXPECT_EQ(ReplayToJSON(r, 0),
            "{\"Hand\":\"\",\"Game\":\"\",\"Board\":\"\",\"Board2\":\"\","
            "\"Rabbit\":[false,false,false,false,false],\"Dealer\":0,\"BringIn\":0,\"Pots\":0,"
            "\"Total\":0,\"Rake\":0,\"Seat\":[0,0,0,0,0,0,0,0,0,0],"
            "\"Name\":[\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"],"
            "\"Stack\":[0,0,0,0,0,0,0,0,0,0],\"Avatar\":[0,0,0,0,0,0,0,0,0,0],"
            "\"AvatarCrc\":[\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"],"
            "\"Cards\":[\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"],"
            "\"Action\":[\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"]}");

  r.Hand = "1234-5";
  r.Game[0] = "NL Hold'em";
  r.Game[2] = "NL \"Texas\"";
  r.Board = "AhKd2c";
  r.Board2 = "AhKd2c7s9s";
  r.Rabbit = {false, false, false, true, true};
  r.Dealer = 3;
  r.Pots = 2;
  r.Total = 1250 * U / 10;
  r.Rake = 25 * U / 10;
  for (int i = 0; i < 6; ++i) r.Seat[i] = i + 1;
  r.Name[0] = "Al/Bo";
  r.Name[2] = "Cy";
  r.Stack[0] = 100 * U;
  r.Stack[2] = -U / 2;
  r.Avatar[0] = 12;
  r.AvatarCrc[2] = "DEADBEEF";
  r.Cards[0] = "AsAc";
  r.Action[0][0] = "(+62.50) wins";
  r.Action[2][0] = "(+62.50) gagne";
  r.Action[2][2] = "(-10) perd";
  const std::string tail10 = ",\"\",\"\",\"\",\"\",\"\",\"\",\"\"]";
  EXPECT_EQ(ReplayToJSON(r, 2),
            "{\"Hand\":\"1234-5\",\"Game\":\"NL \\\"Texas\\\"\",\"Board\":\"AhKd2c\","
            "\"Board2\":\"AhKd2c7s9s\",\"Rabbit\":[false,false,false,true,true],\"Dealer\":3,"
            "\"BringIn\":0,\"Pots\":2,\"Total\":125,\"Rake\":2.50,"
            "\"Seat\":[1,2,3,4,5,6,0,0,0,0],"
            "\"Name\":[\"Al\\/Bo\",\"\",\"Cy\"" +
                tail10 +
                ","
                "\"Stack\":[100,0,-0.50,0,0,0,0,0,0,0],\"Avatar\":[12,0,0,0,0,0,0,0,0,0],"
                "\"AvatarCrc\":[\"\",\"\",\"DEADBEEF\"" +
                tail10 +
                ","
                "\"Cards\":[\"AsAc\",\"\",\"\"" +
                tail10 +
                ","
                "\"Action\":[\"(+62.50) gagne\",\"\",\"(-10) perd\"" +
                tail10 + "}");
  // The object reads back as JSON, and a slot out of range falls back to slot 0.
  TStringList back = ParseJSONObject(ReplayToJSON(r, 9));
  EXPECT_EQ(back.Values("Game"), "NL Hold'em");
  EXPECT_EQ(back.Values("Hand"), "1234-5");
}

TEST(GameTypesTest, SplitTourneyTable) {
  struct Case {
    const char* name;
    const char* tournament;
    int table;
  } cases[] = {
      {"Sunday Special - Table 12", "Sunday Special", 12},
      {"Sit-n-Go 5 - Table 3", "Sit-n-Go 5", 3},
      {"Big Game - Table 123456", "Big Game", 1234},  // at most four digits
      {"Big Game - Table X", "Big Game", 0},
      {"Sunday Special", "Sunday Special", 0},  // blank but no "-"
      {"Solo", "Solo", 0},
      {"Main-Event Table 2", "Mai", 2},  // the character before "-" is dropped
      {"-x 7", "", 7},
  };
  for (const Case& c : cases) {
    std::string t = "old";
    int n = -1;
    SplitTourneyTable(c.name, t, n);
    EXPECT_EQ(t, c.tournament) << c.name;
    EXPECT_EQ(n, c.table) << c.name;
  }
}

TEST(GameTypesTest, SmallTextHelpers) {
  EXPECT_EQ(StripBrackets("[Ah Kd] [2c]"), "AhKd2c");
  EXPECT_EQ(StripBrackets(""), "");
  EXPECT_EQ(TextBeforeColon("Skype:Your Skype name"), "Skype");
  EXPECT_EQ(TextBeforeColon("a:b:c"), "a");
  EXPECT_EQ(TextBeforeColon("no colon"), "");
  EXPECT_EQ(PropTypeName(ptStr), "ptStr");
  EXPECT_EQ(PropTypeName(ptPayout), "ptPayout");
  EXPECT_EQ(PropTypeName(ptAP), "ptAP");
  EXPECT_EQ(PropTypeName(14), "?");
  EXPECT_EQ(PropTypeName(-1), "?");
}

TEST(GameTypesTest, CountsThroughBoundRegistries) {
  int a = 9, b = 9;
  CountRingGames(a, b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  struct Fixed final : TNullGameCounter {
    int no, with;
    Fixed(int n, int w) : no(n), with(w) {}
    void Count(int& noPassword, int& withPassword) override {
      noPassword += no;
      withPassword += with;
    }
  } ring(3, 1), trny(0, 2);
  ScopedRingGameCounter ringBound(ring);
  ScopedTournamentCounter trnyBound(trny);
  a = b = 9;  // the counts start from zero
  CountRingGames(a, b);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 1);
  CountTournaments(a, b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 2);
}

TEST(GameTypesTest, PrepareInternetURLWithFixedSalt) {
  std::vector<std::pair<TSysVar*, std::string>> saved;
  for (TSysVar* v : AllSysVars()) saved.emplace_back(v, v->sValue());
  struct FixedSalt final : TNullSaltSource {
    std::vector<int> requests;
    std::string salt;
    std::string RandomHex(int bytes) override {
      requests.push_back(bytes);
      return salt;
    }
  } fixed;
  std::vector<int>& saltRequests = fixed.requests;
  std::string& salt = fixed.salt;
  std::optional<ScopedSaltSource> bound(fixed);

  struct Case {
    const char* internetURL;
    const char* ssl;
    const char* httpPort;
    const char* httpsPort;
    const char* appendPort;
    const char* password;
    const char* salt;
    const char* dec;
    const char* crc;
    const char* enc;
  } cases[] = {
      {"203.0.113.5", "No", "80", "443", "Yes", "", "", "http://203.0.113.5", "", ""},
      {"203.0.113.5", "No", "8000", "443", "Yes", "", "", "http://203.0.113.5:8000", "", ""},
      {"203.0.113.5", "No", "8000", "443", "No", "", "", "http://203.0.113.5", "", ""},
      {"HTTPS://poker.example.com", "No", "81", "443", "Yes", "", "",
       "HTTPS://poker.example.com:81", "", ""},
      {"poker.example.com", "Yes", "81", "443", "Yes", "", "", "https://poker.example.com", "", ""},
      {"poker.example.com", "Yes", "80", "8443", "Yes", "secret", "0A1B2C3D",
       "https://poker.example.com:8443", "081C972F",
       "DDAAD098CA1EC0596DBD3EB2FF1C7B318A1C15DCC2ECA9FB31AF48EC5417"},
      // A character above 255 takes four digits; the key restarts after 32 characters.
      {"http://\xCF\x80oker.ex", "No", "80", "443", "Yes", "p\xC3\xA4sswort", "DEADBEEF",
       "http://\xCF\x80oker.ex", "5F733E02", "0AC3A464252A220396BC2BB5EACF7C24"},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "No", "80", "443", "Yes", "x", "00000000",
       "http://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "B9576F48",
       "15F5A37FA0AA274DFBD1C15806C9D746A4D98B4C7DDA063F9B57D86D4EA04C2D1CE0B66EFBE4694DFBD1C1"
       "5806C9D7"},
      // Clearing the password clears the scrambled values again.
      {"203.0.113.5", "No", "80", "443", "Yes", "", "", "http://203.0.113.5", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.internetURL);
    SysVar(vtInternetURL).BindValue(c.internetURL);
    SysVar(vtSSL).BindValue(c.ssl);
    SysVar(vtHTTPPort).BindValue(c.httpPort);
    SysVar(vtHTTPSPort).BindValue(c.httpsPort);
    SysVar(vtAppendPort).BindValue(c.appendPort);
    SysVar(vtSitePassword).BindValue(c.password);
    salt = c.salt;
    saltRequests.clear();
    PrepareInternetURL();
    EXPECT_EQ(Globals().URLDec(), c.dec);
    EXPECT_EQ(Globals().URLCRC(), c.crc);
    EXPECT_EQ(Globals().URLSalt(), c.salt);
    EXPECT_EQ(Globals().URLEnc(), c.enc);
    EXPECT_EQ(saltRequests, *c.password ? std::vector<int>{4} : std::vector<int>{});
  }

  // Unbound, the salt still comes as 8 upper-case hexadecimal digits.
  bound.reset();
  SysVar(vtSitePassword).BindValue("secret");
  PrepareInternetURL();
  const std::string unboundSalt = Globals().URLSalt();
  EXPECT_EQ(unboundSalt.size(), 8u);
  EXPECT_EQ(unboundSalt.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(Globals().URLEnc().size(), 2 * Globals().URLDec().size());

  for (auto& [v, value] : saved) v->BindValue(value);
  Globals().SetURLDec("");
  Globals().SetURLCRC("");
  Globals().SetURLSalt("");
  Globals().SetURLEnc("");
}

TEST(GameTypesTest, LookupPublicIPAgainstLoopbackService) {
  using test::LoopbackHttpServer;
  SetPublicIPService("");
  EXPECT_EQ(LookupPublicIP(), "No public address service configured");

  LoopbackHttpServer server;
  SetPublicIPService(server.Url("/"));
  struct Case {
    LoopbackHttpServer::Reply reply;
    std::string answer;
  } cases[] = {
      {LoopbackHttpServer::Text(200, "OK", "IP=203.0.113.9"), "203.0.113.9"},
      {LoopbackHttpServer::Text(200, "OK", "IP=203.0.113.9\r\n"), "203.0.113.9"},
      {LoopbackHttpServer::Text(200, "OK", "IP=" + std::string(150, '1')), std::string(99, '1')},
      {LoopbackHttpServer::Text(200, "OK", "Unknown command"), "Unknown command"},
      {LoopbackHttpServer::Text(503, "Service Unavailable", "busy"),
       "HTTP/1.1 503 Service Unavailable"},
  };
  for (const Case& c : cases) {
    server.SetReply(c.reply);
    EXPECT_EQ(LookupPublicIP(), c.answer);
  }
  auto reqs = server.Requests();
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].target, "/poker.php?Command=GetIP");
  EXPECT_EQ(reqs[0].Header("User-Agent"), "Mozilla/5.0 (compatible; ZR Server)");

  // A failed request answers the failure's text, never an address.
  LoopbackHttpServer::Reply dropped;
  dropped.closeWithoutReply = true;
  server.SetReply(dropped);
  const std::string failure = LookupPublicIP();
  EXPECT_FALSE(failure.empty());
  EXPECT_EQ(failure.find("IP="), std::string::npos);
  SetPublicIPService("");
}

// Only an address reaches InternetURL; any other answer is why there is none, on one line
// of bounded length.
TEST(GameTypesTest, LookupPublicAddressTakesOnlyAnAddress) {
  using test::LoopbackHttpServer;
  SetPublicIPService("");
  TPublicAddress found = LookupPublicAddress();
  EXPECT_EQ(found.address, "");
  EXPECT_EQ(found.error,
            "the public address look-up gave no address (No public address service configured)");

  LoopbackHttpServer server;
  SetPublicIPService(server.Url("/"));
  const std::string cut = std::string(100, 'a') + "\xE2\x80\xA6";
  const struct {
    std::string body, address, reason;
  } cases[] = {
      {"IP=203.0.113.9", "203.0.113.9", ""},
      {"IP=2001:db8::5", "[2001:db8::5]", ""},
      {"IP=[2001:db8::5]", "[2001:db8::5]", ""},
      {"IP=host.example.com", "", "host.example.com"},
      {"IP=", "", ""},
      {"Database busy", "", "Database busy"},
      {"line one\r\nline two", "", "line one??line two"},
      {std::string(150, 'a'), "", cut},
  };
  for (const auto& c : cases) {
    server.SetReply(LoopbackHttpServer::Text(200, "OK", c.body));
    found = LookupPublicAddress();
    EXPECT_EQ(found.address, c.address) << c.body;
    EXPECT_EQ(found.error, c.address.empty()
                               ? "the public address look-up gave no address (" + c.reason + ")"
                               : "")
        << c.body;
  }
  SetPublicIPService("");
}

}  // namespace
}  // namespace zr

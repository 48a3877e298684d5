#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <set>
#include <thread>

#include "foundation/LangSettings.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"

namespace zr {
namespace {

// The table's shape is fixed: the console, Language.db, the export file and the
// session-start packet all rely on it.
TEST(LangTableTest, GroupsTextsAndOrder) {
  const int groupSizes[] = {7,  1,  7,  7,  54, 17, 8,  4,  8,  20, 26, 11, 4,  93, 6,  19, 41, 153,
                            10, 65, 23, 28, 29, 29, 37, 9,  52, 11, 3,  3,  18, 3,  10, 5,  3,  6,
                            7,  4,  5,  8,  6,  20, 7,  26, 23, 8,  15, 10, 13, 8,  13, 18, 14};
  static_assert(std::size(groupSizes) == LangGroupCount);
  const TLangVarList& list = LangVarList();
  ASSERT_EQ(list.Count(), 1088);
  EXPECT_EQ(LangTextCount, 1035);

  std::vector<int> sizes;
  int textIndex = 0;
  for (TLangVar* v : list) {
    if (v->IsHeader()) {
      sizes.push_back(0);
      EXPECT_FALSE(v->Send());
      EXPECT_EQ(v->Value(0), "");
      EXPECT_FALSE(v->Desc().empty());
      EXPECT_FALSE(v->Help().empty());
      continue;
    }
    ASSERT_FALSE(sizes.empty()) << "a text before the first group header";
    ++sizes.back();
    // The handles follow the list order.
    EXPECT_EQ(&LangVar(static_cast<TLangKey>(textIndex)), v) << v->Key();
    ++textIndex;
  }
  EXPECT_EQ(sizes, std::vector<int>(std::begin(groupSizes), std::end(groupSizes)));
  EXPECT_EQ(list[0].Desc(), "Language Dialog");
  EXPECT_EQ(list[1].Key(), "LanguageTitle");
  EXPECT_EQ(list[1088 - 15].Desc(), "Validation Code Dialog");
  EXPECT_EQ(list[1087].Key(), "ValCodeSent2");
}

TEST(LangTableTest, KeysLabelsAndSendFlags) {
  std::set<std::string> folded;
  const std::regex keyForm("[A-Za-z0-9]{5,28}");
  int sent = 0;
  for (int i = 0; i < LangTextCount; ++i) {
    const TLangVar& v = LangVar(static_cast<TLangKey>(i));
    EXPECT_TRUE(std::regex_match(v.Key(), keyForm)) << v.Key();
    EXPECT_TRUE(folded.insert(UpperCase(v.Key())).second) << "duplicate key " << v.Key();
    EXPECT_FALSE(v.Desc().empty()) << v.Key() << " has no console label";
    EXPECT_LE(Utf16Length(v.Value(0)), 231u) << v.Key();
    sent += v.Send();
  }
  EXPECT_EQ(sent, 530);
  // Neither sent nor composed by the server, but listed like the others.
  for (const char* key : {"AccountRealNameLength", "AccountLocationLength", "DealerGamePausedCode",
                          "DealerGameRestartedCode", "GameBBet", "GameBBlind", "GameSBet",
                          "GameSBlind", "MessageLoginsTab", "MessageMaxConnections",
                          "MessageSessionError", "PauseCodeDisabled", "PauseCodeIncorrect"}) {
    ASSERT_NE(FindLangVar(key), nullptr) << key;
    EXPECT_FALSE(FindLangVar(key)->Send()) << key;
  }
}

TEST(LangTableTest, DefaultsAndPlaceholders) {
  const std::set<std::string> helpSet = {
      "The %1% variable will be replaced with a value at runtime.",
      "The %n% variables will be replaced with values at runtime.",
      "The %1% variable will be replaced with a player name at runtime.",
      "The %1% variable will be replaced with the player's name at runtime.",
      "The %1% variable will be replaced with a chip value at runtime.",
      "The %n% variables will be replaced with chip values at runtime.",
      "The %1% variable will be replaced with a chip count at runtime.",
      "The %1% variable will be replaced with a card value at runtime.",
      "The %1% variable will be replaced with card values at runtime.",
      "The %n% variables will be replaced with card values at runtime.",
      "The %1% variable will be replaced with an email address at runtime.",
      "The %1% variable will be replaced with a start time at runtime.",
      "The %1% variable will be replaced with a hand number at runtime.",
      "The %1% variable will be replaced with the site name at runtime.",
      "The <br> tags are used to force line breaks in the message and the %n% variables will "
      "be replaced with values at runtime."};
  const std::string customHelp =
      "The default value is specified on System tab -> Account Settings.";
  const std::regex placeholder("%([0-9])%");
  int withPlaceholders = 0;
  for (int i = 0; i < LangTextCount; ++i) {
    const TLangVar& v = LangVar(static_cast<TLangKey>(i));
    const std::string def = v.Value(0);
    std::set<int> numbers;
    for (std::sregex_iterator it(def.begin(), def.end(), placeholder), end; it != end; ++it)
      numbers.insert(std::stoi((*it)[1]));
    const bool custom = StartsText("AccountCustom", v.Key());
    EXPECT_EQ(def.empty(), custom) << v.Key();
    if (numbers.empty()) {
      EXPECT_EQ(v.Help(), custom ? customHelp : "") << v.Key();
      continue;
    }
    ++withPlaceholders;
    // Numbered from 1 without gaps, so FillPlaceholders' list lines up.
    EXPECT_EQ(*numbers.rbegin(), static_cast<int>(numbers.size())) << v.Key();
    if (numbers.count(7)) {
      EXPECT_EQ(v.Key(), "HHSummaryStats");
    }
    EXPECT_TRUE(helpSet.count(v.Help())) << v.Key() << ": " << v.Help();
  }
  EXPECT_EQ(withPlaceholders, 201);

  // Defaults copied exactly, doubled and leading blanks and quotes included.
  EXPECT_EQ(LangVar(lkDealerNewBlindsAnte).Value(0), "New Blinds: %1%  Ante: %2%");
  EXPECT_EQ(LangVar(lkGameRakePlayers).Value(0), "  %1% players:");
  EXPECT_EQ(LangVar(lkGameRakePercent).Value(0), "%1%% (%2% cap)");
  EXPECT_EQ(LangVar(lkHHSummaryStats).Value(0),
            "Board: %1%, Rabbit: %2%, Players: %3%, Pots: %4%, Total: %5%, Rake: %6%, End: %7%");
  EXPECT_NE(LangVar(lkAccountNoVal).Value(0).find("\"Resend Validation Code\" button."),
            std::string::npos);
  EXPECT_NE(LangVar(lkSuspendText).Value(0).find("<b>"), std::string::npos);
  EXPECT_EQ(LangVar(lkLanguageTitle).Desc(), "Dialog caption");
  EXPECT_EQ(LangVar(lkCardsAce).Desc(), "Ace");
}

TEST(LangTableTest, LookupIgnoresCase) {
  ASSERT_NE(FindLangVar("dealerwins"), nullptr);
  EXPECT_EQ(FindLangVar("DEALERWINS"), &LangVar(lkDealerWins));
  EXPECT_EQ(FindLangVar("NoSuchText"), nullptr);
  EXPECT_EQ(FindLangVar(""), nullptr);
  EXPECT_EQ(LangVarList().Find("gamerE"), &LangVar(lkGameRE));
  EXPECT_TRUE(LangVarList().Find("")->IsHeader());
}

// A text of its own so that the table's shared texts stay untouched.
class LangVarValueTest : public ::testing::Test {
 protected:
  TLangVar var{"TestText", "Default", "label", "", true};
};

TEST_F(LangVarValueTest, ValueSemantics) {
  struct Case {
    int slot;
    const char* stored;  // into that slot (nothing for slots outside 1..5)
    bool exact;
    const char* expected;
  } cases[] = {
      {0, nullptr, false, "Default"},   {0, nullptr, true, "Default"},
      {9, nullptr, true, "Default"},    {-1, nullptr, false, "Default"},
      {1, "", false, "Default"},        {1, "", true, ""},
      {2, "   ", false, "Default"},     {2, "   ", true, "   "},
      {3, "\t\r\n", false, "Default"},  {3, "%blank%", false, ""},
      {3, "  %blank% ", false, ""},     {3, "  %blank% ", true, "  %blank% "},
      {4, "%BLANK%", false, "%BLANK%"}, {4, " Hola ", false, " Hola "},
      {5, "Bonjour", false, "Bonjour"}, {5, "Bonjour", true, "Bonjour"},
  };
  for (const auto& c : cases) {
    if (c.stored) var.SetValue(c.slot, c.stored);
    EXPECT_EQ(var.Value(c.slot, c.exact), c.expected)
        << "slot " << c.slot << " stored '" << (c.stored ? c.stored : "") << "' exact " << c.exact;
  }
}

TEST_F(LangVarValueTest, SetValueIgnoresSlotsOutOfRange) {
  for (int slot : {-1, 6, 100}) var.SetValue(slot, "changed");
  for (int slot = 0; slot < LanguageSlotCount; ++slot)
    EXPECT_EQ(var.Value(slot, false), "Default") << slot;
  var.SetValue(0, "New default");
  EXPECT_EQ(var.Value(3, false), "New default");  // an empty translation follows slot 0
}

// Replaced texts are kept for good, so setting the text a slot already holds keeps nothing new.
TEST_F(LangVarValueTest, SettingTheSameTextKeepsTheStoredOne) {
  for (int slot : {0, 2}) {
    var.SetValue(slot, "Caption");
    const std::string* first = &var.ValueRef(slot, true);
    var.SetValue(slot, "Caption");
    EXPECT_EQ(&var.ValueRef(slot, true), first) << slot;
    var.SetValue(slot, "Other");
    EXPECT_EQ(var.Value(slot, true), "Other") << slot;
  }
}

TEST_F(LangVarValueTest, FillSlots) {
  var.SetValue(2, "Zwei");
  var.SetValue(4, "%blank%");
  LanguageTexts texts;
  FillLanguageSlotsFromVar(texts, var);
  EXPECT_EQ(texts, (LanguageTexts{"Default", "Default", "Zwei", "Default", "", "Default"}));
  FillLanguageSlots(texts, "Bob");
  EXPECT_EQ(texts, (LanguageTexts{"Bob", "Bob", "Bob", "Bob", "Bob", "Bob"}));
}

class LanguageSlotTest : public ::testing::Test {
 protected:
  void TearDown() override { RestoreSysVarDefaults(); }
  static void SetLanguages(const char* on) {  // on: "10100" = Language1 and Language3
    const TVarType vars[] = {vtLanguage1, vtLanguage2, vtLanguage3, vtLanguage4, vtLanguage5};
    for (int i = 0; i < 5; ++i) SysVar(vars[i]).BindValue(on[i] == '1' ? "Yes" : "No");
  }
};

TEST_F(LanguageSlotTest, SlotPolicy) {
  struct Case {
    const char* on;
    int count;
    const char* enabled;  // slots 0..5
    int def;
    const char* error;
  } cases[] = {
      {"00000", 0, "100000", 0, ""},
      {"10000", 1, "010000", 1, ""},
      {"11000", 2, "011000", 1, ""},
      {"11111", 5, "011111", 1, ""},
      // Possible while the game server is stopped: the default falls back to the built-in
      // texts although slot 0 is not enabled.
      {"01000", 1, "001000", 0, "You cannot enable Language 2 unless Language 1 is also enabled."},
      {"11010", 3, "011010", 1, "You cannot enable Language 4 unless Language 3 is also enabled."},
      {"10101", 3, "010101", 1, "You cannot enable Language 5 unless Language 4 is also enabled."},
      {"00100", 1, "000100", 0, "You cannot enable Language 3 unless Language 2 is also enabled."},
  };
  for (const auto& c : cases) {
    SetLanguages(c.on);
    EXPECT_EQ(LanguageCount(), c.count) << c.on;
    for (int slot = 0; slot < 6; ++slot)
      EXPECT_EQ(LanguageEnabled(slot), c.enabled[slot] == '1') << c.on << " slot " << slot;
    EXPECT_FALSE(LanguageEnabled(-1));
    EXPECT_FALSE(LanguageEnabled(6));
    EXPECT_EQ(DefaultLanguage(), c.def) << c.on;
    EXPECT_EQ(LanguageSlotsError(), c.error) << c.on;
  }
}

TEST_F(LanguageSlotTest, SessionSlot) {
  struct Case {
    const char* on;
    int requested;
    int slot;
  } cases[] = {
      {"00000", 0, 0}, {"00000", 1, 0}, {"00000", 7, 0}, {"00000", -1, 0},
      {"11000", 0, 1}, {"11000", 2, 2}, {"11000", 3, 1}, {"11000", 7, 1},
      {"01000", 0, 0}, {"01000", 2, 2}, {"01000", 1, 0},
  };
  for (const auto& c : cases) {
    SetLanguages(c.on);
    EXPECT_EQ(SessionLanguage(c.requested), c.slot) << c.on << " asks " << c.requested;
  }
}

// Session threads read a text while a console thread changes its slots.
TEST(LangVarConcurrencyTest, ReadersSeeWholeValues) {
  TLangVar var{"TestText", "Default", "label", "", true};
  const std::string a(200, 'a'), b(300, 'b');
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&] {
      while (!stop) {
        std::string v = var.Value(2, false);
        if (v != a && v != b && v != "Default") ++torn;
        LanguageTexts texts;
        FillLanguageSlotsFromVar(texts, var);
      }
    });
  for (int i = 0; i < 2000; ++i) var.SetValue(2, i % 2 ? a : b);
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn.load(), 0);
}

TEST(LangPlaceholderTest, FillsFirstOccurrenceOnly) {
  struct Case {
    const char* text;
    std::vector<std::string> values;
    const char* expected;
  } cases[] = {
      {"%1% wins %2% (%3%)", {"Bob", "120", "a Flush"}, "Bob wins 120 (a Flush)"},
      {"%2% before %1%", {"one", "two"}, "two before one"},
      {"%1% and %1%", {"x"}, "x and %1%"},
      {"%1%% (%2% cap)", {"5", "3"}, "5% (3 cap)"},
      {"%1%% (no cap)", {"2.5"}, "2.5% (no cap)"},
      {"missing %3%", {"a", "b"}, "missing %3%"},
      {"no placeholders", {"a"}, "no placeholders"},
      // Inserted values are never searched again: a name holding "%2%" stays as typed.
      {"%1% calls %2%", {"evil%2%", "10"}, "evil%2% calls 10"},
      {"%1%%2%", {"a", "b"}, "ab"},
      {"trailing %", {"a"}, "trailing %"},
      {"%7%", {"1", "2", "3", "4", "5", "6", "seven"}, "seven"},
  };
  for (const auto& c : cases) EXPECT_EQ(FillPlaceholders(c.text, c.values), c.expected) << c.text;

  EXPECT_EQ(FillPlaceholders("Seat %1%: %2%", {"3", "Ann"}), "Seat 3: Ann");
  EXPECT_EQ(FillPlaceholderEverywhere("(%1%) or %1%", 1, "Omaha"), "(Omaha) or Omaha");
  EXPECT_EQ(FillPlaceholderEverywhere("%1%", 0, "x"), "%1%");

  LanguageTexts texts{"%1% folds", "%1% passe", "", "%1%", "x", "%1%%1%"};
  FillPlaceholders(texts, {"Ann"});
  EXPECT_EQ(texts, (LanguageTexts{"Ann folds", "Ann passe", "", "Ann", "x", "Ann%1%"}));
  // Slots sharing a text are filled once and still each get the result.
  LanguageTexts shared{"%1% wins", "%1% gagne", "%1% wins", "%1% gagne", "", "%1% wins"};
  FillPlaceholders(shared, {"Bo"});
  EXPECT_EQ(shared, (LanguageTexts{"Bo wins", "Bo gagne", "Bo wins", "Bo gagne", "", "Bo wins"}));
  TLangVar var("K", "%1% wins", "", "", true);
  var.SetValue(2, "%1% gagne");
  var.SetValue(3, "%blank%");
  LanguageTexts fromVar;
  FillLanguageSlotsFromVar(fromVar, var, {"Cy"});
  EXPECT_EQ(fromVar, (LanguageTexts{"Cy wins", "Cy wins", "Cy gagne", "", "Cy wins", "Cy wins"}));
}

// Slots that read every text alike share what is made from the texts; a text of a slot's
// own sets it apart at once, and clearing it joins the slot again.
TEST(LanguageTwinTest, FollowsEveryTextChange) {
  TLangVar& wins = LangVar(lkDealerWins);
  TLangVar& fold = LangVar(lkHHFolds);
  auto twins = [] {
    std::vector<int> out;
    for (int slot = 0; slot < LanguageSlotCount; ++slot) out.push_back(LanguageTwin(slot));
    return out;
  };
  EXPECT_EQ(twins(), (std::vector<int>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(LanguageTwin(-1), -1);
  EXPECT_EQ(LanguageTwin(LanguageSlotCount), LanguageSlotCount);
  struct Step {
    TLangVar* var;
    int slot;
    const char* text;
    std::vector<int> twins;
  } steps[] = {
      {&wins, 3, "%1% gewinnt %2% (%3%)", {0, 0, 0, 3, 0, 0}},
      {&wins, 5, "%1% gewinnt %2% (%3%)", {0, 0, 0, 3, 0, 3}},
      // Alike in one text is not enough.
      {&fold, 5, "%1% passt", {0, 0, 0, 3, 0, 5}},
      {&fold, 3, "%1% passt", {0, 0, 0, 3, 0, 3}},
      // "%blank%" reads as the empty text, a blank slot as the default.
      {&fold, 4, "%blank%", {0, 0, 0, 3, 4, 3}},
      {&fold, 1, "  ", {0, 0, 0, 3, 4, 3}},
      {&fold, 4, "", {0, 0, 0, 3, 0, 3}},
      {&wins, 3, "", {0, 0, 0, 3, 0, 5}},
      {&wins, 5, "", {0, 0, 0, 3, 0, 3}},
      {&fold, 3, "", {0, 0, 0, 0, 0, 5}},
      {&fold, 5, "", {0, 0, 0, 0, 0, 0}},
      {&fold, 1, "", {0, 0, 0, 0, 0, 0}},
  };
  for (const Step& s : steps) {
    s.var->SetValue(s.slot, s.text);
    EXPECT_EQ(twins(), s.twins) << s.var->Key() << " slot " << s.slot << " '" << s.text << "'";
  }
}

}  // namespace
}  // namespace zr

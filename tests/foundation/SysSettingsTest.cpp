#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>

#include "foundation/SysSettings.h"
#include "foundation/SystemDB.h"
#include "foundation/Text.h"

namespace zr {
namespace {

TEST(SysSettingsCatalogueTest, ListShapeAndGroups) {
  const auto& list = SysVarList();
  ASSERT_EQ(list.size(), 275u);
  ASSERT_EQ(AllSysVars().size(), 262u);
  const std::map<std::string, int> expected = {
      {"Site Information", 13}, {"Manager Settings", 15}, {"Server Settings", 18},
      {"API Settings", 4},      {"Chip Settings", 13},    {"Account Settings", 19},
      {"Client Settings", 38},  {"Client Media", 46},     {"Player Settings", 20},
      {"SMTP Server", 6},       {"Database Settings", 3}, {"Log Settings", 27},
      {"Web Settings", 11},     {"Callback Events", 28}};
  std::vector<std::string> order;
  std::map<std::string, int> counts;
  std::string group;
  ASSERT_TRUE(list.front()->IsHeader());
  for (TSysVar* v : list) {
    if (v->IsHeader()) {
      EXPECT_EQ(v->Key(), "");
      EXPECT_EQ(v->EditType(), etNone);
      EXPECT_EQ(v->Default(), "");
      EXPECT_FALSE(v->Help().empty());
      group = v->Desc();
      order.push_back(group);
      counts[group];
    } else {
      ++counts[group];
      EXPECT_NE(v->VarType(), vtSiteNewsDate);
    }
  }
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(order.front(), "Site Information");
  EXPECT_EQ(order.back(), "Callback Events");
  EXPECT_EQ(list[1]->Key(), "SiteName");
  EXPECT_EQ(list.back()->Key(), "CallbackLobbyChatRegEx");
  EXPECT_EQ(AllSysVars().back()->Key(), "SiteNewsDate");
}

TEST(SysSettingsCatalogueTest, KeysAndIdentifiersAgree) {
  std::set<std::string, TextLess> keys;
  std::vector<std::string> byType;
  for (int vt = 1; vt <= kSysVarCount; ++vt) {
    TSysVar& v = SysVar(static_cast<TVarType>(vt));
    EXPECT_EQ(v.VarType(), vt);
    EXPECT_TRUE(keys.insert(v.Key()).second) << "duplicate key ignoring case: " << v.Key();
    byType.push_back(v.Key());
  }
  // Identifiers follow the keys' alphabetical order, from vtAdminHash to vtWSSPort.
  EXPECT_TRUE(std::is_sorted(
      byType.begin(), byType.end(),
      [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; }));
  EXPECT_EQ(SysVar(vtAdminHash).Key(), "AdminHash");
  EXPECT_EQ(SysVar(vtWSSPort).Key(), "WSSPort");
  EXPECT_EQ(SysVar(vtLogErrorDupes).Key(), "LogErrorDupes");
  EXPECT_THROW(SysVar(vtHeader), std::invalid_argument);
  EXPECT_THROW(SysVar(static_cast<TVarType>(kSysVarCount + 1)), std::invalid_argument);
}

TEST(SysSettingsCatalogueTest, EditKinds) {
  const std::map<TEditType, int> expected = {
      {etBool, 114}, {etText, 90}, {etColor, 18}, {etMemo, 13},    {etGraphic, 11},
      {etPick, 8},   {etFile, 3},  {etHash, 2},   {etCurrency, 2}, {etLookup, 1}};
  std::map<TEditType, int> counts;
  const std::regex color("#[0-9A-F]{6}");
  for (TSysVar* v : AllSysVars()) {
    ++counts[v->EditType()];
    switch (v->EditType()) {
      case etBool:
        EXPECT_TRUE(v->Default() == "Yes" || v->Default() == "No") << v->Key();
        break;
      case etColor:
        EXPECT_TRUE(std::regex_match(v->Default(), color)) << v->Key();
        break;
      case etPick: {
        const auto& p = v->PickList();
        EXPECT_NE(std::find(p.begin(), p.end(), v->Default()), p.end()) << v->Key();
        break;
      }
      default:
        break;
    }
    if (v->EditType() != etPick) {
      EXPECT_TRUE(v->PickList().empty()) << v->Key();
    }
    if (v->VarType() != vtSiteNewsDate) {
      EXPECT_FALSE(v->Desc().empty()) << v->Key();
      EXPECT_FALSE(v->Help().empty()) << v->Key();
    }
  }
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(EditTypeName(etBool), "Bool");
  EXPECT_EQ(EditTypeName(etNone), "None");
  EXPECT_EQ(EditTypeName(etText), "Text");
}

TEST(SysSettingsCatalogueTest, SpotValues) {
  EXPECT_EQ(SysVar(vtChatEmoticons).Default(),
            "2639=:(\r\n1F604=:D\r\n1F609=;)\r\n1F60A=:)\r\n1F60E=8)\r\n1F610=:|\r\n1F616=:?"
            "\r\n1F61D=:P\r\n"
            "1F620=:x\r\n1F632=:o\r\n");
  const std::vector<std::string> pre = {"Min", "2½bb", "3bb", "3½bb", "4bb", "4½bb",
                                        "5bb", "5½bb", "6bb", "Pot",  "Max"};
  EXPECT_EQ(SysVar(vtPSPreFlopButton1).PickList(), pre);
  EXPECT_EQ(SysVar(vtPSPostFlopButton3).PickList().size(), 18u);
  struct Case {
    TVarType vt;
    const char* def;
    const char* desc;
  } cases[] = {
      {vtPSPreFlopButton1, "3bb", "Pre Flop Button 1"},
      {vtPSPreFlopButton4, "Pot", "Pre Flop Button 4"},
      {vtPSPostFlopButton2, "50%", "Post flop button 2"},
      {vtCustomField3, "", "Custom field #3"},
      {vtLanguage5, "No", "Enable custom language 5"},
      {vtCardGraphic4, "", "Card deck #4"},
      {vtFontFamily, "Arial, sans-serif", "Font family"},
      {vtFontFamily2, "", "Font family 2"},
      {vtLocalIP, "All", "Local IP address"},
      {vtFormatPrimary, "%1%", "Primary currency format"},
      {vtLogErrorDupes, "60", "Log Error Dupes"},
      {vtPSRules6Holdem, "Yes", "Show 6+Hold'em rules"},
      {vtClientColorBackground, "#C9BBA1", "Background color"},
      {vtSiteNewsDate, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SysVar(c.vt).Default(), c.def) << SysVar(c.vt).Key();
    EXPECT_EQ(SysVar(c.vt).Desc(), c.desc) << SysVar(c.vt).Key();
  }
  const TSysVar* web = nullptr;
  for (TSysVar* v : SysVarList())
    if (v->IsHeader() && v->Desc() == "Web Settings") {
      web = v;
    }
  ASSERT_NE(web, nullptr);
  EXPECT_NE(web->Help().find("place them in the \"WebRoot\" subfolder of your data folder."),
            std::string::npos);
}

TEST(SysSettingsCatalogueTest, FindByKey) {
  struct Case {
    const char* key;
    const TSysVar* found;
  } cases[] = {
      {"SiteName", &SysVar(vtSiteName)},
      {"sitename", &SysVar(vtSiteName)},
      {"LOGERRORDUPES", &SysVar(vtLogErrorDupes)},
      {"SiteNewsDate", nullptr},
      {"", nullptr},
      {"NoSuchSetting", nullptr},
      {"vtSiteName", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(FindSysVar(c.key), c.found) << c.key;
}

class SysSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SystemDB().Close();
    RestoreSysVarDefaults();
  }
  void TearDown() override { RestoreSysVarDefaults(); }
};

TEST_F(SysSettingsTest, DefaultsFromProgramLoad) {
  EXPECT_EQ(SysVar(vtLogErrorDupes).iValue(), 60);
  EXPECT_TRUE(SysVar(vtLogAccount).bValue());
  EXPECT_FALSE(SysVar(vtAutoStart).bValue());
  EXPECT_EQ(SysVar(vtFormatPrimary).sValue(), "%1%");
  EXPECT_EQ(SysVar(vtBalanceStarting).cValue(), 0);
}

TEST_F(SysSettingsTest, TypedReads) {
  struct Case {
    const char* value;
    bool b;
    int i;
    Currency c;
  } cases[] = {
      {"Yes", true, 0, 0},
      {"YES", true, 0, 0},
      {"yes", true, 0, 0},
      {"Y", false, 0, 0},
      {"1", false, 1, 10000},
      {"true", false, 0, 0},
      {"", false, 0, 0},
      {" Yes", false, 0, 0},
      {"42", false, 42, 420000},
      {"-7", false, -7, -70000},
      {"12abc", false, 0, 0},
      {"1.5", false, 0, 15000},
      {"99999999999", false, 0, 999999999990000},
      {"abc", false, 0, 0},
      {"0.125", false, 0, 1200},
  };
  TSysVar& v = SysVar(vtSiteName);
  for (const auto& c : cases) {
    v.BindValue(c.value);
    EXPECT_EQ(v.bValue(), c.b) << '"' << c.value << '"';
    EXPECT_EQ(v.iValue(), c.i) << '"' << c.value << '"';
    EXPECT_EQ(v.cValue(), c.c) << '"' << c.value << '"';
    EXPECT_EQ(v.sValue(), c.value);
  }
}

TEST_F(SysSettingsTest, TypedWritesStoreText) {
  TSysVar& v = SysVar(vtBalanceStarting);
  struct Case {
    std::function<bool()> write;
    const char* text;
  } cases[] = {
      {[&] { return v.SetbValue(true); }, "Yes"},
      {[&] { return v.SetbValue(false); }, "No"},
      {[&] { return v.SetcValue(15000); }, "1.50"},
      {[&] { return v.SetcValue(120000); }, "12"},
      {[&] { return v.SetcValue(-1234567); }, "-123.46"},
      {[&] { return v.SetiValue(-5); }, "-5"},
      {[&] { return v.SetsValue("a=b\r\nc"); }, "a=b\r\nc"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.write()) << "nothing is saved before System.db loads";
    EXPECT_EQ(v.sValue(), c.text);
  }
  EXPECT_EQ(v.Default(), "0");
}

}  // namespace
}  // namespace zr

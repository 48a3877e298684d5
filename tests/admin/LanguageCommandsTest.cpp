// The language columns: refusals, the language file's form and its round trip.
#include <fstream>
#include <sstream>

#include "admin/AdminCommandsInternal.h"
#include "admin/AdminTestSupport.h"
#include "foundation/LangSettings.h"

namespace zr::test {
namespace {

class LanguageCommandsTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    wasRunning_ = Globals().Running();
    for (TLangVar* v : LangVarList())
      for (int slot = 1; slot <= 5; ++slot) saved_.emplace_back(v, slot, v->Value(slot, true));
  }
  void TearDown() override {
    for (auto& [v, slot, text] : saved_) v->SetValue(slot, text);
    Globals().SetRunning(wasRunning_);
    AdminTest::TearDown();
  }
  TLangVar* First(int n) {  // the n-th text with a key
    for (TLangVar* v : LangVarList())
      if (!v->IsHeader() && n-- == 0) return v;
    return nullptr;
  }
  std::vector<std::tuple<TLangVar*, int, std::string>> saved_;
  bool wasRunning_ = false;
};

TEST_F(LanguageCommandsTest, Refusals) {
  AddProfileAccount("Lee", "Lang", "{\"lang1\":\"ReadWrite\",\"lang2\":\"ReadOnly\"}");
  Console c;
  LoginAccount(c, "Lee");
  c.Queued();
  Globals().SetRunning(false);
  struct Case {
    const char* command;
    const char* fields;
    const char* text;
  } cases[] = {
      {"LanguageCopy", "\"Source\":6,\"Destination\":1,\"Keys\":[\"*\"]",
       "Only items in the Default or Language columns can be copied"},
      {"LanguageCopy", "\"Source\":\"x\",\"Destination\":1,\"Keys\":[\"*\"]",
       "Only items in the Default or Language columns can be copied"},
      {"LanguageCopy", "\"Source\":2,\"Destination\":2,\"Keys\":[\"*\"]",
       "Destination column must be different than source column"},
      {"LanguageCopy", "\"Source\":3,\"Destination\":1,\"Keys\":[\"*\"]",
       "You do not have access rights to Language 3 column"},
      {"LanguageCopy", "\"Source\":1,\"Destination\":2,\"Keys\":[\"*\"]",
       "You do not have write access to Language 2 column"},
      {"LanguageDelete", "\"Language\":0,\"Keys\":[\"*\"]",
       "Only items in the Language columns can be deleted"},
      {"LanguageDelete", "\"Language\":2,\"Keys\":[\"*\"]",
       "You do not have write access to Language 2 column"},
      {"LanguageExport", "\"File\":\"x.xml\",\"Language\":1",
       "You do not have write access to Export function"},
      {"LanguageImport", "\"File\":\"x.xml\",\"Language\":1",
       "You do not have write access to Import function"},
  };
  for (const Case& k : cases) {
    c.Cmd(k.command, k.fields);
    EXPECT_EQ(Lines(c.Last()), k.text) << k.command << " " << k.fields;
  }
  const std::string key = First(0)->Key();
  c.Cmd("LanguageEdit", "\"Key\":\"" + key + "\",\"Value\":\"x\",\"Language\":2");
  EXPECT_EQ(Lines(c.Last()), "You do not have write access to Language 2 column");
  c.Cmd("LanguageEdit", "\"Key\":\"" + key + "\",\"Value\":\"Neu\",\"Language\":1");
  EXPECT_EQ(First(0)->Value(1, true), "Neu");
  const std::string push = c.Last();
  EXPECT_EQ(Field(push, "Command"), "LanguageUpdate");
  EXPECT_EQ(Field(push, "Language"), "1");
  c.Cmd("LanguageInit");
  const std::string init = c.Last();
  EXPECT_EQ(Field(init, "Count"), std::to_string(LangVarList().Count()));
  EXPECT_EQ(ParseJSONArray(Field(init, "Value3"))[1], "?");
}

TEST_F(LanguageCommandsTest, FileRoundTripAndDelete) {
  TLangVar *a = First(0), *b = First(1), *e = First(2);
  a->SetValue(2, "Fish & <Chips>");
  b->SetValue(2, "line one\r\nline two \"quoted\" it's");
  e->SetValue(2, "");
  Console c;
  LoginAdministrator(c);
  c.Cmd("LanguageExport", "\"File\":\"lang2.xml\",\"Language\":2");
  EXPECT_EQ(Lines(c.Last()), "Language 2 settings saved to lang2.xml");
  const std::string path = dir_ + "Export/lang2.xml";
  const std::string file = ReadAll(path);
  EXPECT_EQ(
      file.rfind("\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<Poker_Corvane_Language_Settings>\r\n  "
                 "<Version>7.29</Version>\r\n",
                 0),
      0u);
  EXPECT_NE(file.find("<" + a->Key() + ">Fish &amp; &lt;Chips&gt;</" + a->Key() + ">"),
            std::string::npos);
  EXPECT_NE(file.find("line one&#13;&#10;line two &quot;quoted&quot; it's"), std::string::npos);
  EXPECT_NE(file.find("  <" + e->Key() + "></" + e->Key() + ">\r\n"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  c.Cmd("LanguageExport", "\"File\":\"lang2.xml\",\"Language\":2,\"Overwrite\":\"yes\"");
  EXPECT_EQ(Lines(c.Last()), "You did not give permission to overwrite existing file");

  e->SetValue(3, "kept?");
  c.Cmd("LanguageImport", "\"File\":\"lang2.xml\",\"Language\":3");
  EXPECT_EQ(Lines(c.Last()), "Language 3 settings imported");
  EXPECT_EQ(a->Value(3, true), "Fish & <Chips>");
  EXPECT_EQ(b->Value(3, true), "line one\r\nline two \"quoted\" it's");
  EXPECT_EQ(e->Value(3, true), "");  // an empty element clears the slot

  c.Cmd("LanguageImport", "\"File\":\"lang2.xml\",\"Language\":0");
  EXPECT_TRUE(c.Queued().empty());

  // Another version imports with a warning; letter case of element names does not matter.
  std::ofstream(dir_ + "Export/old.xml")
      << "<?xml version=\"1.0\"?>\n<poker_corvane_language_settings>\n"
      << "<Version>7.01</Version>\n<" << LowerCase(a->Key()) << ">Old</" << LowerCase(a->Key())
      << ">\n</poker_corvane_language_settings>\n";
  c.Cmd("LanguageImport", "\"File\":\"old.xml\",\"Language\":4");
  EXPECT_EQ(Lines(c.Last()),
            "Language 4 settings imported|Warning: version 7.01 file was imported");
  EXPECT_EQ(a->Value(4, true), "Old");
  std::ofstream(dir_ + "Export/bad.xml") << "<other><Version>7.29</Version></other>";
  c.Cmd("LanguageImport", "\"File\":\"bad.xml\",\"Language\":4");
  EXPECT_EQ(Lines(c.Last()), "Selected file is not a valid Poker Corvane language settings file");
  c.Cmd("LanguageImport", "\"File\":\"missing.xml\",\"Language\":4");
  EXPECT_NE(Lines(c.Last()), "Language 4 settings imported");

  c.Cmd("LanguageDelete", "\"Language\":3,\"Keys\":[\"" + a->Key() + "\",\"NoSuchKey\"]");
  EXPECT_EQ(Lines(c.Last()), "Items deleted: 2");
  EXPECT_EQ(a->Value(3, true), "");
  c.Cmd("LanguageCopy", "\"Source\":2,\"Destination\":3,\"Keys\":[\"" + a->Key() + "\"]");
  EXPECT_EQ(a->Value(3, true), "Fish & <Chips>");
}

}  // namespace
}  // namespace zr::test

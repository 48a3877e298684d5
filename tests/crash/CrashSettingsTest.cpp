#include <stdexcept>

#include <gtest/gtest.h>

#include "crash/CrashSettings.h"
#include "crash/ReportFields.h"
#include "crash/SystemFacts.h"

namespace zr {
namespace {

TEST(CrashSettingsTest, ThisSystemsValuesThenBuiltInThenNothing) {
  TIVXSettings s;
  struct Case {
    const char* key;
    bool b;
    int32_t i;
    const char* text;
  } cases[] = {
      {"Enabled", true, 0, ""},
      {"AutoContinue", true, 0, ""},
      {"FreezeTimeout", false, 60000, ""},
      {"SmtpPort", false, 25, ""},   // the first entry wins
      {"AutoDelay", false, 60, ""},  // only in the built-in table
      {"BugRepFile", false, 0, "bugreport.txt"},
      {"BugRepFileSize", false, 100000, ""},
      {"PrepAttMsg", false, 0, "Preparing attachments..."},
      {"Plugins", false, 0, ""},
      {"MinDebugInfo", false, 0, ""},  // in neither table
      {"enabled", true, 0, ""},        // keys compare without case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(s.GetBool(c.key), c.b);
    EXPECT_EQ(s.GetInt(c.key), c.i);
    EXPECT_EQ(s.GetText(c.key), c.text);
  }
  EXPECT_TRUE(s.LinkInMapFile());
  EXPECT_TRUE(s.LinkInSettings());
  EXPECT_EQ(s.DupExceptDef(), ddCrashStackIdentical);
  EXPECT_EQ(s.DupFreezeDef(), ddAllStacksIdentical);
  EXPECT_EQ(s.GetAssistant(1), "SaveAssistant|Save Assistant|ContactForm|DetailsForm");
  EXPECT_EQ(s.GetAssistant(3), "");
}

TEST(CrashSettingsTest, SettersKeepTheirKindAndOwnRecordsStayOwn) {
  TIVXSettings own(true);
  EXPECT_FALSE(own.SetInt("Enabled", 3));  // a bool key
  EXPECT_TRUE(own.SetBool("PlWaitBox", true));
  EXPECT_TRUE(own.ShowPleaseWaitBox());
  EXPECT_FALSE(TIVXSettings().ShowPleaseWaitBox());  // the process-wide record is untouched
  EXPECT_TRUE(own.SetText("TestOnlyKey", "x"));      // a key nobody holds takes the kind given
  EXPECT_FALSE(own.SetBool("TestOnlyKey", true));
  EXPECT_EQ(own.GetText("TestOnlyKey"), "x");
}

TEST(ReportFieldsTest, ContentRulesAndInsertionPoint) {
  TIVXFields f;
  f.SetContent("a", "1");
  EXPECT_EQ(f.GetItemCount(), 0);  // ignored before AcceptData
  f.AcceptData();
  int changes = 0;
  f.SetParent([&] { ++changes; });
  f.SetContent("a", "  1 \r\n");
  f.SetContent("b", "2");
  f.SetContent("c", "3");
  EXPECT_EQ(f.GetContent("a"), "1");
  EXPECT_EQ(changes, 3);
  f.SetContent("A", "1");  // new spelling replaces
  EXPECT_EQ(f.GetItem(0), "A");
  f.SetContent("A", "1");  // equal: no change
  EXPECT_EQ(changes, 4);
  f.SetContent("b", "   ");  // blanks remove
  EXPECT_EQ(f.FindItem("b"), -1);
  f.SetContent("b", "2");
  f.SetContent("d", "4");  // a, c, b, d
  f.SetAddIndex(3);
  f.SetContent("e", "5");
  EXPECT_EQ(f.GetItem(3), "e");
  EXPECT_EQ(f.AddIndex(), 4);
  f.Insert(2, "A", "1");  // moves instead of doubling
  EXPECT_EQ(f.GetItemCount(), 5);
  EXPECT_EQ(f.GetItem(1), "A");
  EXPECT_EQ(f.GetItem(-1), "");
}

TEST(ReportFieldsTest, AttachmentDefaults) {
  TIVXAttachments a;
  a.Add("");
  a.Add("/tmp/x/log.txt");
  TAttachment out;
  ASSERT_TRUE(a.GetItem(0, out));
  EXPECT_EQ(out.sendAsName, "log.txt");
  EXPECT_EQ(out.fieldName, "log");
  EXPECT_FALSE(a.GetItem(-1, out));
  EXPECT_EQ(a.SettingsText(), "/tmp/x/log.txt>log.txt>>log");
  EXPECT_TRUE(a.Delete("/TMP/x/LOG.txt"));
  EXPECT_EQ(a.GetItemCount(), 0);
}

TEST(SystemFactsTest, DurationsAndFacts) {
  struct {
    int64_t s;
    const char* text;
  } cases[] = {{90061, "1 day 1 hour "},
               {3725, "1 hour 2 minutes "},
               {59, "59 seconds "},
               {0, ""},
               {86400, "1 day "},
               {3600, "1 hour "},
               {61, "1 minute 1 second "},
               {-5, ""},
               {172800 + 7200, "2 days 2 hours "}};
  for (const auto& c : cases) EXPECT_EQ(DurationText(c.s), c.text) << c.s;
  EXPECT_NE(OsVersionText().find(" build "), std::string::npos);
  EXPECT_NE(MemoryStatusText().find(" MB (free/total)"), std::string::npos);
  EXPECT_FALSE(ComputerNameText().empty());
  EXPECT_FALSE(LargestFreeBlockText().empty());
  EXPECT_GE(ProcessorCount(), 1);
  RecordProgramStart();
  EXPECT_NE(ProgramUpTimeText().find("milliseconds"), std::string::npos);
}

}  // namespace
}  // namespace zr

#include "crash/BugReport.h"
#include "crash/CrashPresent.h"

namespace zr {
namespace {

struct EDBEditError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

TEST(CrashPresentTest, NothingIsShownAndThereIsNoScreen) {
  TIVXException e(etNormal, nullptr, 0, esManual, 0);
  EXPECT_EQ(ExceptionShowSetting(e), ssNothing);  // the general row
  TIVXException listed(etNormal, std::make_exception_ptr(EDBEditError("x")), 0, esManual, 0);
  EXPECT_EQ(ExceptionShowSetting(listed), ssNothing);  // filter 1 row
  TScreenShot shot;
  std::string why;
  EXPECT_FALSE(CaptureVirtualScreen(false, shot, why));
  EXPECT_EQ(why, "there is no screen");
}

}  // namespace
}  // namespace zr

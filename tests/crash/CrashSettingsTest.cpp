#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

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

// A list built from its settings writes every change back as one settings text, until its
// parent is cleared.
TEST(ReportFieldsTest, ListsWriteThemselvesBackIntoTheirSettings) {
  TIVXSettings s(true);
  s.SetText("AddFields", "Site=Test room|Build=7");
  auto fields = AdditionalFieldsOf(s);
  ASSERT_EQ(fields->GetItemCount(), 2);
  EXPECT_EQ(fields->GetContent("Build"), "7");
  struct FieldStep {
    const char* what;
    std::function<void(TIVXFields&)> change;
    const char* text;
  } fieldSteps[] = {
      {"add", [](TIVXFields& f) { f.SetContent("Room", "Main"); },
       "Site=Test room|Build=7|Room=Main"},
      {"blank content removes", [](TIVXFields& f) { f.SetContent("build", " "); },
       "Site=Test room|Room=Main"},
      {"insert moves", [](TIVXFields& f) { f.Insert(0, "Room", "Main"); },
       "Room=Main|Site=Test room"},
      {"rename", [](TIVXFields& f) { f.SetItem(1, "Venue"); }, "Room=Main|Venue=Test room"},
      {"delete", [](TIVXFields& f) { f.Delete("room"); }, "Venue=Test room"},
  };
  for (const FieldStep& step : fieldSteps) {
    step.change(*fields);
    EXPECT_EQ(s.GetText("AddFields"), step.text) << step.what;
  }
  fields->ClearMesParent();
  fields->SetContent("Late", "1");
  EXPECT_EQ(s.GetText("AddFields"), "Venue=Test room") << "no parent, no write";

  s.SetText("AddAttachs", "/var/log/a.log>app.log>logs.zip>Log");
  auto attachments = AdditionalAttachmentsOf(s);
  TAttachment a;
  ASSERT_TRUE(attachments->GetItem(0, a));
  EXPECT_EQ(a.zipArchive, "logs.zip");
  EXPECT_EQ(a.fieldName, "Log");
  attachments->Add("/tmp/b.txt");
  EXPECT_EQ(s.GetText("AddAttachs"), "/var/log/a.log>app.log>logs.zip>Log|/tmp/b.txt>b.txt>>b");
  EXPECT_TRUE(attachments->Delete("/VAR/log/A.LOG"));
  EXPECT_EQ(s.GetText("AddAttachs"), "/tmp/b.txt>b.txt>>b");
  EXPECT_FALSE(attachments->Delete("/tmp/none"));
  attachments->Clear();
  EXPECT_EQ(s.GetText("AddAttachs"), "");
  s.SetText("AddAttachs", "kept");
  attachments->Clear();  // already empty: no change to write
  EXPECT_EQ(s.GetText("AddAttachs"), "kept");
  attachments->ClearParent();
  attachments->Add("/tmp/c.txt");
  EXPECT_EQ(s.GetText("AddAttachs"), "kept");
}

// A clone holds the same entries, takes data, and tells neither the original's report nor
// its settings of its own changes.
TEST(ReportFieldsTest, ClonesAreEqualAndIndependent) {
  TIVXSettings s(true);
  s.SetText("AddFields", "a=1|b=2");
  auto fields = AdditionalFieldsOf(s);
  int reportChanges = 0;
  fields->SetParent([&] { ++reportChanges; });
  fields->SetAddIndex(1);
  fields->SetContent("c", "3");  // a, c, b
  const int before = reportChanges;
  auto copy = fields->Clone();
  EXPECT_EQ(copy->Items(), fields->Items());
  EXPECT_EQ(copy->AddIndex(), 0);
  copy->SetContent("d", "4");
  copy->Delete("a");
  EXPECT_EQ(copy->SettingsText(), "c=3|b=2|d=4");
  EXPECT_EQ(fields->SettingsText(), "a=1|c=3|b=2");
  EXPECT_EQ(s.GetText("AddFields"), "a=1|c=3|b=2");
  EXPECT_EQ(reportChanges, before);

  s.SetText("AddAttachs", "/tmp/x.log>x.txt>logs.zip>Log|/tmp/y.log");
  auto attachments = AdditionalAttachmentsOf(s);
  auto copied = attachments->Clone();
  EXPECT_EQ(copied->SettingsText(), "/tmp/x.log>x.txt>logs.zip>Log|/tmp/y.log>y.log>>y")
      << "zip archive and field name as they were";
  copied->Clear();
  EXPECT_EQ(attachments->GetItemCount(), 2);
  EXPECT_EQ(s.GetText("AddAttachs"), "/tmp/x.log>x.txt>logs.zip>Log|/tmp/y.log");
}

// Lock ... Unlock keeps a series of changes together: a reader on another thread sees the
// attachment list before the series or after it, never half of it; the locking thread
// itself may enter again.
TEST(ReportFieldsConcurrencyTest, ALockedSeriesIsSeenWholeOrNotAtAll) {
  TIVXAttachments list;
  std::atomic<bool> locked{false}, done{false};
  std::atomic<int> halfSeen{0}, reads{0};
  std::thread reader([&] {
    while (!locked) std::this_thread::yield();
    while (!done) {
      const int n = list.GetItemCount();
      if (n != 0 && n != 50) ++halfSeen;
      ++reads;
    }
  });
  {
    TListGuard<TIVXAttachments> guard(list);
    locked = true;
    for (int k = 0; k < 50; ++k) {
      list.Add("/tmp/f" + std::to_string(k));
      if (k == 25) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  while (reads.load() < 10) std::this_thread::yield();
  done = true;
  reader.join();
  EXPECT_EQ(halfSeen.load(), 0);
  EXPECT_EQ(list.GetItemCount(), 50);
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

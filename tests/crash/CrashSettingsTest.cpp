#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "crash/BugReport.h"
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

// The "|"-separated plug-in list: items compare without case; switching one off removes
// every occurrence, the last leaves an empty list, and switching on an empty list stores
// the name alone.
TEST(CrashSettingsTest, PluginListEdits) {
  struct Case {
    const char* list;
    const char* name;
    bool on;
    const char* after;
  } cases[] = {
      {"", "modules", true, "modules"},
      {"modules", "hardware", true, "modules|hardware"},
      {"modules|hardware", "HARDWARE", true, "modules|hardware"},  // already on
      {"modules|hardware", "Modules", false, "hardware"},
      {"modules|hardware|modules", "modules", false, "hardware"},
      {"modules", "modules", false, ""},
      {"modules|hardware", "processes", false, "modules|hardware"},  // already off
      {"modules|hardware", "odules", false, "modules|hardware"},     // whole items only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " " + c.name);
    TIVXSettings s(true);
    ASSERT_TRUE(s.SetText("Plugins", c.list));
    EXPECT_TRUE(s.SetPluginEnabled(c.name, c.on));
    EXPECT_EQ(s.GetText("Plugins"), c.after);
    EXPECT_EQ(s.GetPluginEnabled(c.name), c.on);
  }
  EXPECT_FALSE(TIVXSettings().GetPluginEnabled("modules")) << "this system's list is empty";
  TIVXSettings s(true);
  ASSERT_TRUE(s.SetText("Plugins", "modules|hardware"));
  EXPECT_FALSE(s.GetPluginEnabled("module"));
  EXPECT_FALSE(s.GetPluginEnabled(""));
}

TEST(CrashSettingsTest, GuardedMemorySide) {
  struct Case {
    bool buffer, underrun, overrunOut, underrunOut;
  } cases[] = {{false, false, false, false},
               {false, true, false, false},
               {true, false, true, false},
               {true, true, false, true}};
  for (const Case& c : cases) {
    TIVXSettings s(true);
    ASSERT_TRUE(s.SetBool("CrashOnBuffer", c.buffer));
    ASSERT_TRUE(s.SetBool("CrashOnUnderrun", c.underrun));
    EXPECT_EQ(s.CrashOnOverrun(), c.overrunOut) << c.buffer << c.underrun;
    EXPECT_EQ(s.CrashOnUnderrun(), c.underrunOut) << c.buffer << c.underrun;
  }
  EXPECT_FALSE(TIVXSettings().CrashOnOverrun());
  EXPECT_FALSE(TIVXSettings().CrashOnUnderrun());
}

std::vector<std::string> FormNames(const TNVAssistantData& a) {
  std::vector<std::string> names;
  for (const TNVFormData& f : a.forms) names.push_back(f.name);
  return names;
}

// Assistants by name from "Assistant1", "Assistant2", ... up to the first empty entry; the
// screenshot form only when a screenshot is taken.
TEST(CrashSettingsTest, AssistantsByName) {
  TIVXSettings s(true);
  std::optional<TNVAssistantData> send = s.GetAssistant("sendassistant");
  ASSERT_TRUE(send.has_value());
  EXPECT_EQ(send->title, "Send Assistant");
  EXPECT_EQ(FormNames(*send),
            (std::vector<std::string>{"ContactForm", "DetailsForm", "ScrShotForm"}))
      << "this system's ScrShotDepth is 8";
  ASSERT_TRUE(s.SetInt("ScrShotDepth", 0));
  EXPECT_EQ(FormNames(*s.GetAssistant("SendAssistant")),
            (std::vector<std::string>{"ContactForm", "DetailsForm"}));
  EXPECT_EQ(FormNames(*s.GetAssistant("PrintAssistant")),
            (std::vector<std::string>{"ContactForm", "DetailsForm"}));
  // A report object whose filter row takes no screenshot leaves the form out.
  {
    TIVXSettings global;
    const bool was = global.GetBool("GnNoScrShot");
    ASSERT_TRUE(global.SetBool("GnNoScrShot", false));
    TIVXException shot(etNormal, nullptr, 0, esManual, CurrentThreadId());
    ASSERT_TRUE(global.SetBool("GnNoScrShot", true));
    TIVXException noShot(etNormal, nullptr, 0, esManual, CurrentThreadId());
    global.SetBool("GnNoScrShot", was);
    ASSERT_TRUE(shot.GetCreateScreenShot());
    ASSERT_FALSE(noShot.GetCreateScreenShot());
    EXPECT_EQ(FormNames(*shot.GetAssistant("SendAssistant")),
              (std::vector<std::string>{"ContactForm", "DetailsForm", "ScrShotForm"}));
    EXPECT_EQ(FormNames(*noShot.GetAssistant("SendAssistant")),
              (std::vector<std::string>{"ContactForm", "DetailsForm"}));
  }
  EXPECT_FALSE(s.GetAssistant("NoSuchAssistant").has_value());
  EXPECT_FALSE(s.GetAssistant("").has_value());

  // An entry of name and title alone has no forms; an empty entry ends the list.
  ASSERT_TRUE(s.SetText("Assistant4", "Bare|Bare title"));
  ASSERT_TRUE(s.SetText("Assistant6", "Beyond|Beyond title|ContactForm"));
  std::optional<TNVAssistantData> bare = s.GetAssistant("bare");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->title, "Bare title");
  EXPECT_TRUE(bare->forms.empty());
  EXPECT_FALSE(s.GetAssistant("Beyond").has_value()) << "Assistant5 is empty";
  // Each form holds the three standard buttons first.
  ASSERT_EQ(send->forms[0].items.size(), 3u);
  EXPECT_EQ(send->forms[0].items[0].name, "ContinueBtn");
}

// What a user entered in forms closed with OK comes back into the next assistant (and its
// copies'); a form filled in whole gets its continue button as the active control.
TEST(CrashSettingsTest, FormCacheRestoresWhatWasEntered) {
  TIVXSettings s(true);
  TNVAssistantData a = *s.GetAssistant("SaveAssistant");
  ASSERT_EQ(a.forms.size(), 2u);
  auto add = [](TNVFormData& f, TNVItemKind kind, const char* name) -> TNVItemData& {
    TNVItemData item;
    item.kind = kind;
    item.name = name;
    f.items.push_back(item);
    return f.items.back();
  };
  add(a.forms[0], ikEdit, "ContactEmail").text = "ann@room.example";
  add(a.forms[0], ikCheckBox, "ContactAgain").checked = true;
  a.forms[0].modalResult = nvmOk;
  add(a.forms[1], ikEdit, "Details").text = "skipped form";
  a.forms[1].modalResult = nvmSkip;
  s.ReadFormCache(a);  // no cache yet: nothing changes
  EXPECT_EQ(a.forms[0].activeControl, "");
  s.FillFormCache(a);

  TNVAssistantData next = *TIVXSettings(s).GetAssistant("SaveAssistant");  // nothing entered
  ASSERT_EQ(next.forms.size(), 2u);
  add(next.forms[0], ikEdit, "ContactEmail");
  add(next.forms[0], ikCheckBox, "ContactAgain");
  add(next.forms[1], ikEdit, "Details").text = "kept";
  add(next.forms[1], ikEdit, "ContactEmail");
  TIVXSettings(s).ReadFormCache(next);
  EXPECT_EQ(next.forms[0].items[3].text, "ann@room.example");
  EXPECT_TRUE(next.forms[0].items[4].checked);
  EXPECT_EQ(next.forms[0].activeControl, "ContinueBtn");
  EXPECT_EQ(next.forms[1].items[3].text, "kept") << "a skipped form is not cached";
  EXPECT_EQ(next.forms[1].items[4].text, "ann@room.example");
  EXPECT_EQ(next.forms[1].activeControl, "") << "one item was missing from the cache";

  // A cleared check box is cached as such; a disabled continue button is not made active.
  next.forms[0].items[4].checked = false;
  next.forms[0].modalResult = nvmOk;
  s.FillFormCache(next);
  TNVAssistantData third = *s.GetAssistant("SaveAssistant");
  add(third.forms[0], ikCheckBox, "ContactAgain").checked = true;
  third.forms[0].items[0].enabled = false;
  s.ReadFormCache(third);
  EXPECT_FALSE(third.forms[0].items[3].checked);
  EXPECT_EQ(third.forms[0].activeControl, "");
  EXPECT_FALSE(TIVXSettings(true).GetAssistant("SaveAssistant")->forms.empty());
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

#include <gtest/gtest.h>

#include "crash/AssistantForms.h"
#include "crash/BugReport.h"

namespace zr {
namespace {

// Stream writer for the tests: objects with typed properties.
std::string Short(const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; }
std::string Prop(const std::string& name, int type, const std::string& data) {
  return Short(name) + std::string(1, static_cast<char>(type)) + data;
}
std::string Str(const std::string& s) { return Short(s); }
std::string Int16(int v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

std::string ContactFormStream() {
  std::string s = "TPF0" + Short("TVXContactForm") + Short("ContactForm");
  s += Prop("Message", 6, Str("Contact Information")) +
       Prop("OnAction", 7, Short("vexExcept.HandleContactForm")) +
       Prop("Timer", 2, std::string(1, '\0'));
  s += '\0';
  s += Short("TNVButton") + Short("SkipBtn") + Prop("Caption", 6, Str("Skip")) +
       Prop("Enabled", 8, "") + '\0' + '\0';
  s += Short("TNVLabel") + Short("Label1") + Prop("Caption", 6, Str("your name:")) + '\0' + '\0';
  s += Short("TNVEdit") + Short("NameEdit") + Prop("Lines", 2, "\x01") +
       Prop("OutputName", 6, Str("contact name")) + Prop("OutputType", 7, Short("nvoHeader")) +
       '\0' + '\0';
  s += Short("TNVEdit") + Short("DetailsMemo") + Prop("Lines", 3, Int16(9)) +
       Prop("OutputName", 6, Str("error details")) + Prop("OutputType", 7, Short("nvoOwnSection")) +
       Prop("Text", 20, std::string("\x08\0\0\0a%LF%b\xC3\xA9", 12)) + '\0' + '\0';
  s += Short("TNVCheckBox") + Short("MemCheck") +
       Prop("Caption", 18, std::string("\x02\0\0\0h\0i\0", 8)) + Prop("Checked", 9, "") +
       Prop("OutputName", 6, Str("remember")) + '\0' + '\0';
  s += '\0';
  return s;
}

TEST(AssistantFormsTest, FormStreamsBuildTheirItems) {
  TFormObject o;
  std::string error;
  ASSERT_TRUE(ReadFormStream(ContactFormStream(), o, &error)) << error;
  EXPECT_EQ(o.className, "TVXContactForm");
  EXPECT_EQ(o.Property("Timer"), "0");
  ASSERT_EQ(o.children.size(), 5u);
  EXPECT_EQ(o.children[1].Property("Enabled"), "");
  EXPECT_EQ(o.children[0].Property("Enabled"), "0");

  const TNVFormData f = BuildForm(ContactFormStream());
  EXPECT_EQ(f.message, "Contact Information");
  EXPECT_EQ(f.onAction, "vexExcept.HandleContactForm");
  ASSERT_EQ(f.items.size(), 7u);
  EXPECT_EQ(f.items[1].name, "SkipBtn");
  EXPECT_FALSE(f.items[1].enabled) << "the standard button takes the stream's values in its place";
  EXPECT_EQ(f.items[5].text, "a\r\nb\xC3\xA9");
  EXPECT_EQ(f.items[5].lines, 9);
  EXPECT_EQ(f.items[5].outputType, otOwnSection);
  EXPECT_EQ(f.items[6].caption, "hi");
  EXPECT_TRUE(f.items[6].checked);

  // An unknown value type stops the reading with the assistant's message; the rest stays.
  std::string bad = ContactFormStream();
  bad.insert(bad.find("Timer") - 1, Prop("Odd", 0x11, ""));
  EXPECT_FALSE(ReadFormStream(bad, o, &error));
  EXPECT_EQ(error, "Internal error: Invalid assistant resource ($11).");
  EXPECT_EQ(o.Property("Message"), "Contact Information");
  EXPECT_FALSE(ReadFormStream(ContactFormStream().substr(0, 40), o, &error));
  EXPECT_EQ(BuildForm("not a stream").items.size(), 3u) << "the three standard buttons only";
}

TEST(AssistantFormsTest, EnteredValuesGoIntoTheReport) {
  std::vector<TNVFormData> forms = {BuildForm(ContactFormStream()), BuildForm(ContactFormStream())};
  forms[0].modalResult = nvmOk;
  forms[0].items[4].text = "Ann Smith";
  forms[1].modalResult = nvmCancel;
  forms[1].items[4].text = "Not taken";
  TIVXException report(etNormal, nullptr, 0, esManual, 0);
  report.SetSampleTimeoutMs(100);
  ApplyAssistantToReport(forms, report);
  EXPECT_EQ(report.GetBugReportHeader().GetContent("contact name"), "Ann Smith");
  EXPECT_EQ(report.GetBugReportHeader().GetContent("remember"), "yes");
  EXPECT_EQ(report.GetBugReportSections().GetContent("error details"), "a\r\nb\xC3\xA9");
}

TEST(AssistantFormsTest, MailAddressCheck) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {{"a@b.c", true},
               {"first.last+tag@room.example", true},
               {"o'neil@x.example", true},
               {"a@bc", false},
               {"a@.bc", false},
               {".a@b.c", false},
               {"a@b.c.", false},
               {"a b@c.d", false},
               {"a@b@c.d", false},
               {"@b.c", false},
               {" a@b.c", false},
               {"a@b.c\n", false},
               {"", false},
               {"\xC3\xA9@b.c", false}};
  for (const Case& c : cases) EXPECT_EQ(IsValidMailAddress(c.text), c.valid) << c.text;
  EXPECT_EQ(ContactSenderText("Ann Smith", "ann@room.example"), "Ann Smith <ann@room.example>");
  EXPECT_EQ(ContactSenderText("", "ann@room.example"), "ann@room.example");
  EXPECT_EQ(ContactSenderText("Ann", ""), "");
}

}  // namespace
}  // namespace zr

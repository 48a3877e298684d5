#include <stdlib.h>

#include <regex>

#include <gtest/gtest.h>

#include "CrashTestSupport.h"
#include "crash/BugReport.h"
#include "crash/BugReportFile.h"
#include "crash/CrashText.h"
#include "crash/ReportPlaceholders.h"
#include "crash/SystemFacts.h"

namespace zr {
namespace {

using crashtest::TempDir;

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  void Set(const char* name, const char* value) {
    const char* old = getenv(name);
    saved_.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had)
        setenv(it->name, it->value.c_str(), 1);
      else
        unsetenv(it->name);
    }
  }

 private:
  struct Saved {
    const char* name;
    std::string value;
    bool had;
  };
  std::vector<Saved> saved_;
};

std::string Expand(const std::string& text) {
  return ExpandReportPlaceholders("/opt/room/libtables.so", text, "std::runtime_error",
                                  "pot 7 short", "the report", "boom.");
}

TEST(ReportPlaceholdersTest, EveryPlaceholderHasItsValue) {
  TempDir dir;
  SetBugReportFolder(dir.Path());
  SetReportVersionText("7.29");
  ScopedEnv env;
  env.Set("HOME", "/home/room");
  for (const char* v : {"XDG_DESKTOP_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
    env.Set(v, nullptr);
  const std::string program = crash::FileNameOnly(ProgramPath());
  struct Case {
    const char* text;
    std::string expected;  // a regular expression
  } cases[] = {
      {"%appname%", program},
      {"%modname%", "libtables\\.so"},
      {"%appversion% %MODVERSION%", "7\\.29 7\\.29"},
      {"%exceptClass%: %exceptmsg%", "std::runtime_error: boom\\."},
      {"%bugReport%", "the report"},
      {"a%LF%b", "a\r\nb"},
      {"%date%", "\\d{4}-\\d{2}-\\d{2}"},
      {"%time%", "\\d{2}:\\d{2}:\\d{2}, \\d{1,3}ms"},
      {"%datetime%", "\\d{4}-\\d{2}-\\d{2}, \\d{2}:\\d{2}:\\d{2}, \\d{1,3}ms"},
      {"%computerName%", ComputerNameText()},
      {"%os%", std::regex_replace(OsVersionText(), std::regex("[.()+]"), "\\$&")},
      {"%errorDetails%", "pot 7 short"},
      {"%desktop%", "/home/room/Desktop"},
      {"%userappdata%", "/home/room/\\.local/share"},
      {"%localappdata%", "/home/room/\\.local/state"},
      {"%commonappdata%", dir.Path()},
      // Unknown names and lone signs stay; a value is not searched again.
      {"100% %unknown% %%appname%", "100% %unknown% %" + program},
      {"%bugReport%", "the report"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string out = Expand(c.text);
    EXPECT_TRUE(std::regex_match(out, std::regex(c.expected))) << out;
  }
  EXPECT_EQ(ExpandReportPlaceholders("", "%bugReport%", "", "", "%appname% 100%", ""),
            "%appname% 100%");
  EXPECT_EQ(ExpandReportPlaceholders("", "%exceptMsg%", "", "", "", ""), "Unknown");
  SetReportVersionText("");
  EXPECT_EQ(Expand("%appversion%"), "?");
  SetBugReportFolder("");
}

TEST(ReportPlaceholdersTest, FoldersFollowXdgAndAreNeverEmpty) {
  ScopedEnv env;
  env.Set("HOME", "/home/room");
  env.Set("XDG_DESKTOP_DIR", "/srv/desk");
  env.Set("XDG_DATA_HOME", "/srv/data");
  env.Set("XDG_STATE_HOME", "/srv/state");
  EXPECT_EQ(Expand("%desktop%|%userappdata%|%localappdata%"), "/srv/desk|/srv/data|/srv/state");

  // Without HOME, the password database's home; the desktop from user-dirs.dirs.
  TempDir dir;
  dir.Write("user-dirs.dirs",
            "# made by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  env.Set("XDG_DESKTOP_DIR", nullptr);
  env.Set("XDG_CONFIG_HOME", dir.Path().c_str());
  env.Set("HOME", nullptr);
  for (const char* p : {"%desktop%", "%userappdata%", "%localappdata%", "%commonappdata%"}) {
    const std::string folder = Expand(p);
    EXPECT_FALSE(folder.empty()) << p;
    EXPECT_EQ(folder[0], '/') << p << ": " << folder;
  }
  EXPECT_TRUE(std::regex_match(Expand("%desktop%"), std::regex(".*/Schreibtisch")))
      << Expand("%desktop%");
}

// Settings texts come filled; a plain settings object keeps the report's own placeholders,
// the report object fills them with its class and message.
TEST(ReportPlaceholdersTest, SettingsTextsAreFilled) {
  TIVXSettings s(true);
  const std::string program = crash::FileNameOnly(ProgramPath());
  s.SetText("MailSubj", "%appname%: %exceptClass% %exceptMsg% %errorDetails% %bugReport%");
  EXPECT_EQ(s.GetText("MailSubj"),
            program + ": %exceptClass% %exceptMsg% %errorDetails% %bugReport%");
  s.SetText("FrozenMsg", "%appname% froze");
  EXPECT_EQ(s.GetText("FrozenMsg"), "%appname% froze")
      << "the frozen message is filled where it is shown";

  TIVXException report(etNormal, std::make_exception_ptr(std::runtime_error("boom")), 0, esManual,
                       0);
  EXPECT_EQ(report.GetText("BugTrTitle"), program + ", boom.");
  EXPECT_EQ(report.GetText("BugTrDescr"), "error details: \r\n%errorDetails%")
      << "no sections made yet";
  report.GetBugReportSections();
  EXPECT_EQ(report.GetText("BugTrDescr"), "error details: \r\n");
}

}  // namespace
}  // namespace zr

#include "crash/CrashPresent.h"

#include <unistd.h>

#include <cstdint>

#include "crash/BugReport.h"
#include "crash/CrashText.h"
#include "crash/ReportPlaceholders.h"
#include "crash/SystemFacts.h"

namespace zr {

using namespace crash;  // the text helpers

int ExceptionShowSetting(TIVXException& e) { return e.GetShowSetting(); }

void PresentException(TIVXException& e) {
  if (ExceptionShowSetting(e) == ssNothing) return;
  // The message template comes with its placeholders filled; the frozen message is filled here.
  std::string text =
      e.GetExceptType() == etFrozen
          ? ExpandReportPlaceholders(ProgramPath(), e.FrozenMsg(), e.GetExceptClass(), "",
                                     "%bugReport%", e.GetExceptMessage())
          : e.GetText("ExceptMsg");
  ReplaceText(text, "\r\n", " ", true, true);  // one line
  text += "\n";
  ssize_t r = write(2, text.data(), text.size());
  (void)r;
}

bool CaptureVirtualScreen(bool, TScreenShot& out, std::string& failure) {
  out = TScreenShot();
  failure = "there is no screen";
  return false;
}

}  // namespace zr

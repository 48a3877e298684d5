#include "crash/CrashPresent.h"

#include <unistd.h>

#include <cstdint>

#include "crash/BugReport.h"
#include "crash/CrashText.h"
#include "crash/SystemFacts.h"

namespace zr {

using namespace crash;  // the text helpers

namespace {

bool ClassListed(TIVXException& e, const std::string& list) {
  const size_t n = list.empty() ? 0 : CountParts(list, ',');
  for (size_t k = 1; k <= n; ++k) {
    const std::string name = TrimText(NthPart(list, k, ','));
    if (!name.empty() && SameText(name, e.GetExceptClass())) return true;
  }
  return false;
}

}  // namespace

int ExceptionShowSetting(TIVXException& e) {
  if (ClassListed(e, e.GetText("F1Classes"))) return e.GetInt("F1ShowCfg");
  if (ClassListed(e, e.GetText("F2Classes"))) return e.GetInt("F2ShowCfg");
  return e.GetInt("GnShowCfg");
}

void PresentException(TIVXException& e) {
  if (ExceptionShowSetting(e) == ssNothing) return;
  std::string text = e.GetExceptType() == etFrozen ? e.FrozenMsg() : e.GetText("ExceptMsg");
  ReplaceText(text, "%appname%", FileNameOnly(ProgramPath()), false, true);
  ReplaceText(text, "%exceptClass%", e.GetExceptClass(), false, true);
  ReplaceText(text, "%exceptMsg%", e.GetExceptMessage(), false, true);
  ReplaceText(text, "%LF%", " ", false, true);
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

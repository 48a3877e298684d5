#include "foundation/StackTraceLog.h"

#include "crash/CrashServices.h"
#include "foundation/EventLog.h"
#include "foundation/Text.h"
#include "foundation/Version.h"

namespace zr {

std::string StackTraceLine(std::string_view routine) {
  std::string line(routine);
  line += " stack trace ";
  line += ServerVersion;
  line += ": ";
  line += StringReplace(CurrentThreadStackText(), "\r\n", " - ");
  return line;
}

void LogStackTrace(std::string_view routine) noexcept {
  try {
    LogData().AddError(StackTraceLine(routine));
  } catch (...) {
    // Out of memory inside a handler: the failure's own line is already in the log.
  }
}

}  // namespace zr

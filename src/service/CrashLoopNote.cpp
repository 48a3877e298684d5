#include "service/CrashLoopNote.h"

#include <mutex>

#include "crash/CrashCapture.h"
#include "crash/CrashHandlers.h"
#include "foundation/EventLog.h"

namespace zr {

void NoteCrashLoopStops() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterActionHandler(
        [](TExceptAction action, TIVXException& report, bool&) {
          if (action != eaCloseApplication) return;
          if (const int seconds = StopForGoodSeconds(report))
            LogData().AddError(StopForGoodText(seconds));
        },
        stDontSync);
  });
}

}  // namespace zr

#pragma once
// A second receiver of each error-log line (after its duplicate filter), apart from the
// consoles' broadcast: the program binds standard error, so a terminal or a service
// journal sees every error the log keeps. Unbound (tests, tools) nothing is echoed.
#include "foundation/EventLog.h"

namespace zr {

void SetErrorLogEcho(LogLineHook hook);

}  // namespace zr

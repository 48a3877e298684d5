#pragma once
// The error-log line that follows a caught failure's own line: the routine's name,
// " stack trace ", the server's version, ": " and the calling thread's call stack on one
// line. Call it inside the handler, so the stack still starts where the failure was raised.
// Any thread.
#include <string>
#include <string_view>

namespace zr {

// routine + " stack trace " + ServerVersion + ": " + the stack, each CR LF made " - ".
std::string StackTraceLine(std::string_view routine);
// Adds StackTraceLine(routine) to the error log.
void LogStackTrace(std::string_view routine) noexcept;

}  // namespace zr

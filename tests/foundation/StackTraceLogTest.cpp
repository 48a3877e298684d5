// The stack-trace line every caught failure writes after its own line: one log line headed
// by the routine and the server's version, whatever the stack's length.
#include "foundation/StackTraceLog.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "crash/CrashServices.h"
#include "foundation/EventLog.h"
#include "foundation/Version.h"

namespace zr {
namespace {

[[gnu::noinline]] void Fail() { throw std::runtime_error("boom"); }

TEST(StackTraceLogTest, TheStackFollowsTheHeadOnOneLine) {
  std::string line, raw;
  try {
    Fail();
  } catch (const std::exception&) {
    raw = CurrentThreadStackText();
    line = StackTraceLine("KillInactiveSessions");
  }
  const std::string head = "KillInactiveSessions stack trace " + std::string(ServerVersion) + ": ";
  ASSERT_EQ(line.rfind(head, 0), 0u) << line;
  const std::string stack = line.substr(head.size());
  EXPECT_EQ(stack.find_first_of("\r\n"), std::string::npos) << stack;
  if (raw.find("\r\n") != std::string::npos) {
    EXPECT_NE(stack.find(" - "), std::string::npos) << "frames keep a separator: " << stack;
  }
  EXPECT_EQ(stack.empty(), raw.empty());
}

TEST(StackTraceLogTest, LogStackTraceAddsTheLineToTheErrorLog) {
  LogData().ClearErrorLog();
  try {
    Fail();
  } catch (const std::exception&) {
    LogStackTrace("Tournament table close");
  }
  ASSERT_EQ(LogData().ErrorCount(), 1);
  EXPECT_NE(LogData().GetError(0).find("|Tournament table close stack trace 7.29: "),
            std::string::npos)
      << LogData().GetError(0);
  LogData().ClearErrorLog();
}

}  // namespace
}  // namespace zr

#include <gtest/gtest.h>

#include "accounts/PWHack.h"
#include "foundation/SysSettings.h"
#include "platform/Clock.h"

namespace zr {
namespace {

class InvalidLoginsTest : public ::testing::Test {
 protected:
  void SetUp() override { SysVar(vtBadPasswordMax).SetiValue(3); }
  void TearDown() override { SysVar(vtBadPasswordMax).SetiValue(0); }
  VirtualClock clock_;
  ScopedClock scoped_{clock_};
  TInvalidLogins guard_;
};

TEST_F(InvalidLoginsTest, BlocksAtTheMaximumUntilFailuresAgeOut) {
  const char* ip = "10.0.0.5";
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(guard_.IsBlocked(ip)) << i;
    guard_.AddIP(ip);
    clock_.Advance(1000);
  }
  EXPECT_TRUE(guard_.IsBlocked(ip));
  EXPECT_FALSE(guard_.IsBlocked("10.0.0.6"));
  // The first failure is 300 s old at the cut-off itself: it still counts.
  clock_.Advance(300000 - 3000);
  EXPECT_TRUE(guard_.IsBlocked(ip));
  clock_.Advance(1);
  EXPECT_FALSE(guard_.IsBlocked(ip));
  guard_.AddIP(ip);  // two recent ones plus this make three again
  EXPECT_TRUE(guard_.IsBlocked(ip));
}

TEST_F(InvalidLoginsTest, AddressesAreExactTexts) {
  for (int i = 0; i < 3; ++i) guard_.AddIP("::1");
  EXPECT_TRUE(guard_.IsBlocked("::1"));
  EXPECT_FALSE(guard_.IsBlocked("0:0:0:0:0:0:0:1"));
}

TEST_F(InvalidLoginsTest, SwitchedOffRecordsNothing) {
  SysVar(vtBadPasswordMax).SetiValue(0);
  for (int i = 0; i < 5; ++i) guard_.AddIP("1.2.3.4");
  EXPECT_FALSE(guard_.IsBlocked("1.2.3.4"));
  SysVar(vtBadPasswordMax).SetiValue(3);
  EXPECT_FALSE(guard_.IsBlocked("1.2.3.4"));  // earlier failures do not come back
  SysVar(vtBadPasswordMax).SetiValue(-1);
  guard_.AddIP("1.2.3.4");
  EXPECT_FALSE(guard_.IsBlocked("1.2.3.4"));
}

TEST_F(InvalidLoginsTest, OneListForEveryDoor) {
  // The console, the API and player logins share the process-wide guard.
  for (int i = 0; i < 3; ++i) InvalidLogins().AddIP("192.0.2.9");
  EXPECT_TRUE(InvalidLogins().IsBlocked("192.0.2.9"));
  clock_.Advance(TInvalidLogins::kWindowMs + 1);
  EXPECT_FALSE(InvalidLogins().IsBlocked("192.0.2.9"));
}

}  // namespace
}  // namespace zr

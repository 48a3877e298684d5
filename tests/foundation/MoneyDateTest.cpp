#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include <cstdlib>
#include <ctime>

#include "foundation/DateText.h"
#include "foundation/Money.h"
#include "platform/Clock.h"

namespace zr {
namespace {

TEST(MoneyTest, FormatAmountTable) {
  struct Case {
    Currency v;
    const char* text;
  } cases[] = {
      {0, "0"},
      {10000, "1"},
      {10100, "1.01"},
      {1, "0.00"},
      {125000, "12.50"},
      {120000, "12"},
      {-5000, "-0.50"},
      {9999, "1.00"},
      {-10000, "-1"},
      {INT64_MIN, "-922337203685477.58"},
      // Digits go two at a time: odd and even digit counts, zeros inside.
      {90000, "9"},
      {990000, "99"},
      {1000000, "100"},
      {10050000, "1005"},
      {1234567890000, "123456789"},
      {10500, "1.05"},
      {1009900, "100.99"},
      {INT64_MAX, "922337203685477.58"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatAmount(c.v), c.text) << c.v;
    std::string line = "Chips=";
    AppendAmount(line, c.v);
    EXPECT_EQ(line, std::string("Chips=") + c.text) << c.v;
    const TAmountText held(c.v), copy = held;
    EXPECT_EQ(std::string_view(copy), c.text) << c.v;
  }
}

TEST(MoneyTest, FormatAmountShortAndThousands) {
  struct Case {
    Currency v;
    const char* shortText;
    const char* thousands;
  } cases[] = {
      {15000LL * 10000, "15K", "15,000.00"},
      {12340LL * 10000, "12.34K", "12,340.00"},
      {2500000LL * 10000, "2.50M", "2,500,000.00"},
      {9999LL * 10000, "9999", "9,999.00"},
      {10000LL * 10000, "10K", "10,000.00"},
      {999999LL * 10000, "1000.00K", "999,999.00"},
      {1000000LL * 10000, "1M", "1,000,000.00"},
      {3000000000LL * 10000, "3B", "3,000,000,000.00"},
      {-20000LL * 10000, "-20000", "-20,000.00"},
      {12345, "1.23", "1.23"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatAmountShort(c.v), c.shortText) << c.v;
    EXPECT_EQ(FormatAmountThousands(c.v), c.thousands) << c.v;
  }
}

TEST(MoneyTest, ParseAmountRoundsHalfEvenOnTheExactDecimal) {
  struct Case {
    const char* text;
    Currency def;
    Currency want;
  } cases[] = {
      {"12.345", 0, 123400},  // exactly half: to the even cent
      {"12.355", 0, 123600},
      {"12.3450001", 0, 123500},
      {"12.344", 0, 123400},
      {"7", 0, 70000},
      {"-2.5", 0, -25000},
      {"  3.10 ", 0, 31000},
      {"1,234.50", 99, 100},  // not a number: default rounded to cents (0.0099 -> 0.01)
      {"abc", -10000, -10000},
      {"", 12345, 12300},
      {"1e2", 0, 1000000},
      {".5", 0, 5000},
      {"5.", 0, 50000},
      {"-", 7, 0},
      {"999999999999999999", 42, 42},  // too large for the amount type
      {"922337203685477.58", 0, 9223372036854775800},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseAmount(c.text, c.def), c.want) << c.text;
}

TEST(MoneyTest, CurrencyMaskFirstPlaceOnly) {
  EXPECT_EQ(ApplyCurrencyMaskText("12.50", "$%1%"), "$12.50");
  EXPECT_EQ(ApplyCurrencyMaskText("5", "%1% and %1%"), "5 and %1%");
  EXPECT_EQ(ApplyCurrencyMaskText("5", "no mask"), "5");
}

class DateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    if (tz) saved_ = tz, hadTZ_ = true;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTZ_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::string saved_;
  bool hadTZ_ = false;
};

TEST_F(DateTest, FormatAndReadBack) {
  EXPECT_EQ(FormatDateTimeText(10, 0), "1899-12-30");
  TDateTime v = EncodeDateTime(2026, 3, 7, 9, 5, 3, 45);
  EXPECT_EQ(FormatDateTimeText(19, v), "2026-03-07 09:05:03");
  EXPECT_EQ(FormatDateTimeText(23, v), "2026-03-07 09:05:03.045");
  EXPECT_EQ(FormatDateTimeText(16, v), "2026-03-07 09:05");
  // 23:59:59.9996 rounds to the next day, never ":60".
  TDateTime late = EncodeDateTime(2026, 12, 31) + (86399999.6 / 86400000.0);
  EXPECT_EQ(FormatDateTimeText(23, late), "2027-01-01 00:00:00.000");
  EXPECT_EQ(TextToDateTime("2026-03-07 09:05:03"), EncodeDateTime(2026, 3, 7, 9, 5, 3));
  EXPECT_EQ(TextToDateTime("0000-00-00 00:00"), 0);
  EXPECT_EQ(TextToDateTime("2026-02-30 00:00"), 0);
  EXPECT_EQ(TextToDateTime("2026-02-03"), EncodeDateTime(2026, 2, 3));
}

TEST_F(DateTest, LocalToUTCAcrossDaylightSaving) {
  struct Case {
    const char* local;
    int n;
    const char* utc;
  } cases[] = {
      {"2026-01-15 12:00:00", 19, "2026-01-15 11:00:00"},
      {"2026-07-15 12:00:00", 19, "2026-07-15 10:00:00"},
      {"2026-03-29 02:30:00", 19, "0000-00-00 00:00:00"},  // gap: does not exist
      {"2026-10-25 02:30:00", 19, "2026-10-25 01:30:00"},  // fold: standard time
      {"0000-00-00 00:00:00", 16, "0000-00-00 00:00"},
      {"2026-13-01 00:00", 16, "0000-00-00 00:00"},
      {"2026-07-15 12:00", 16, "2026-07-15 10:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(LocalToUTCText(c.local, c.n), c.utc) << c.local;
}

TEST_F(DateTest, NowFollowsTheProcessClock) {
  VirtualClock vc(1767225600000LL);  // 2026-01-01 00:00 UTC
  ScopedClock scope(vc);
  EXPECT_EQ(FormatDateTimeText(19, Now()), "2026-01-01 01:00:00");
  EXPECT_EQ(FormatDateTimeText(19, UTCNow()), "2026-01-01 00:00:00");
  vc.Advance(90 * 60 * 1000);
  EXPECT_EQ(FormatDateTimeText(16, Now()), "2026-01-01 02:30");
}

TEST_F(DateTest, NowAgreesWithAFreshConversionAcrossZoneChanges) {
  // Now() converts once a minute per thread; it must read as a full conversion would at
  // every instant, in zones whose offsets or daylight shifts are not whole hours, and in
  // one whose offset has seconds.
  struct Case {
    const char* tz;
    int64_t fromMs;  // UTC; the zone changes within the next six hours
  } cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1774738800000LL},        // 2026-03-28 23:00
      {"NST3:30NDT,M3.2.0,M11.1.0", 1772935200000LL},         // 2026-03-08 02:00
      {"LHST-10:30LHDT-11,M10.1.0,M4.1.0", 1775304000000LL},  // 2026-04-04 12:00
      {"LHST-10:30LHDT-11,M10.1.0,M4.1.0", 1791028800000LL},  // 2026-10-03 12:00
      {"MMT0:44:30", 1767225600000LL},
  };
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
    tzset();
    VirtualClock vc(c.fromMs);
    ScopedClock scope(vc);
    for (int i = 0; i < 600; ++i, vc.Advance(36017)) {
      const TDateTime now = Now(), fresh = UnixMsToLocal(vc.UnixMs());
      ASSERT_EQ(now, fresh) << c.tz << " at " << vc.UnixMs() << ": " << FormatDateTimeText(23, now)
                            << " against " << FormatDateTimeText(23, fresh);
    }
  }
}

TEST(DateTextTest, ValidDateTimeTextTable) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"0000-00-00 00:00", true},
      {"2024-13-01 10:00", false},
      // Days that do not exist would convert into the next month.
      {"2025-02-31 10:00", false},
      {"2025-02-29 10:00", false},
      {"2024-02-29 10:00", true},
      {"1900-02-29 10:00", false},
      {"2000-02-29 10:00", true},
      {"2025-04-31 10:00", false},
      {"2025-12-31 23:59", true},
      {"2025-00-31 10:00", true},
      {"2025-02-00 10:00", true},
      {"2024-01-01 24:00", false},
      {"2024-01-01 10:60", false},
      {"2024-01-01 10:00:00", false},
      {"2024/01/01 10:00", false},
      {"2024-01-01T10:00", false},
      {"20x4-01-01 10:00", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ValidDateTimeText(c.text), c.ok) << c.text;
}

TEST(DateTextTest, SmallNumberTexts) {
  EXPECT_EQ(FormatMinSec(125), "2:05");
  EXPECT_EQ(FormatMinSec(3600), "60:00");
  EXPECT_EQ(FormatThousandths(1234), "1.234");
  EXPECT_EQ(FormatThousandths(5), "0.005");
  EXPECT_EQ(FormatThousandths(0), "0.000");
  EXPECT_EQ(FormatFloatDecimals(1, 12.46), "12.5");
  EXPECT_EQ(FormatFloatDecimals(1, 0.46), "0.5");
  EXPECT_EQ(FormatFloatDecimals(0, 2.5), "2");
  EXPECT_EQ(FormatFloatDecimals(2, 0), "0.00");
  // Edges: the smallest 64-bit integer, values no 64-bit integer holds, negatives.
  EXPECT_EQ(FormatThousandths(INT64_MIN), "-9223372036854775.808");
  EXPECT_EQ(FormatThousandths(-5), "-0.005");
  EXPECT_EQ(FormatFloatDecimals(1, 1e300).substr(0, 4), "1000");
  EXPECT_EQ(FormatFloatDecimals(1, 1e300).substr(301), ".0");
  EXPECT_EQ(FormatFloatDecimals(2, 1e17), "100000000000000000.00");
  EXPECT_EQ(FormatFloatDecimals(1, -0.46), "-0.5");
  EXPECT_EQ(FormatFloatDecimals(1, -0.04), "0.0");
  EXPECT_EQ(FormatFloatDecimals(1, std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(ZeroPad2(7), "07");
  EXPECT_EQ(ZeroPad3(7), "007");
  EXPECT_EQ(ZeroPad3(42), "042");
  EXPECT_EQ(ZeroPad3(123), "123");
}

}  // namespace
}  // namespace zr

#include "foundation/SysSettings.h"

namespace zr {
namespace {

TEST(MoneyTest, FormatCurrencyUsesTheSiteMasks) {
  TSysVar& primary = SysVar(vtFormatPrimary);
  TSysVar& secondary = SysVar(vtFormatSecondary);
  std::string p = primary.sValue(), s = secondary.sValue();
  primary.BindValue("$%1%");
  secondary.BindValue("%1% chips");
  EXPECT_EQ(FormatCurrency(true, 125000), "$12.50");
  EXPECT_EQ(FormatCurrency(false, 120000), "12 chips");
  primary.BindValue(p);
  secondary.BindValue(s);
}

}  // namespace
}  // namespace zr

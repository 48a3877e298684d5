#include "foundation/DateText.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/Clock.h"

namespace zr {

namespace {

constexpr int64_t kMsPerDay = 86400000;
// Days from 1899-12-30 to 1970-01-01.
constexpr int64_t kUnixEpochDays = 25569;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return kDays[m - 1];
}

// Reads digits at [pos, pos+len) (0-based); missing or non-numeric gives 0.
int FieldAt(std::string_view s, size_t pos, size_t len) {
  if (pos + len > s.size()) return 0;
  int v = 0;
  for (size_t i = pos; i < pos + len; ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

int64_t RoundMs(TDateTime v) { return static_cast<int64_t>(std::llround(v * kMsPerDay)); }

}  // namespace

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms,
                       TDateTime& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59 || ms < 0 || ms > 999)
    return false;
  int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                 kUnixEpochDays;
  int64_t msOfDay = ((hour * 60 + minute) * 60 + second) * 1000LL + ms;
  out = static_cast<double>(days) + static_cast<double>(msOfDay) / kMsPerDay;
  return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms) {
  TDateTime v = 0;
  TryEncodeDateTime(year, month, day, hour, minute, second, ms, v);
  return v;
}

DateTimeParts DecodeDateTime(TDateTime v) {
  int64_t total = RoundMs(v);
  int64_t days = total / kMsPerDay;
  int64_t msOfDay = total % kMsPerDay;
  if (msOfDay < 0) {
    msOfDay += kMsPerDay;
    --days;
  }
  DateTimeParts p{};
  CivilFromDays(days - kUnixEpochDays, p.year, p.month, p.day);
  p.ms = static_cast<int>(msOfDay % 1000);
  int64_t secs = msOfDay / 1000;
  p.second = static_cast<int>(secs % 60);
  p.minute = static_cast<int>((secs / 60) % 60);
  p.hour = static_cast<int>(secs / 3600);
  return p;
}

TDateTime UnixMsToDateTime(int64_t unixMs) {
  return static_cast<double>(kUnixEpochDays) + static_cast<double>(unixMs) / kMsPerDay;
}

int64_t DateTimeToUnixMs(TDateTime v) { return RoundMs(v - static_cast<double>(kUnixEpochDays)); }

TDateTime UnixMsToLocal(int64_t unixMs) {
  time_t secs = static_cast<time_t>(unixMs >= 0 ? unixMs / 1000 : (unixMs - 999) / 1000);
  int ms = static_cast<int>(unixMs - static_cast<int64_t>(secs) * 1000);
  tm lt{};
  localtime_r(&secs, &lt);
  return EncodeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min,
                        lt.tm_sec, ms);
}

int64_t LocalToUnixMs(TDateTime local) {
  DateTimeParts p = DecodeDateTime(local);
  tm t{};
  t.tm_year = p.year - 1900;
  t.tm_mon = p.month - 1;
  t.tm_mday = p.day;
  t.tm_hour = p.hour;
  t.tm_min = p.minute;
  t.tm_sec = p.second;
  t.tm_isdst = -1;
  time_t secs = mktime(&t);
  return static_cast<int64_t>(secs) * 1000 + p.ms;
}

TDateTime Now() {
  // Every table asks many times a hand, and localtime_r takes the C library's one zone lock
  // on each call. A zone's offset only changes at a whole UTC minute (offsets with seconds
  // are historic), so each thread converts the start of the current minute once and adds
  // the seconds. A minute whose start is not a whole local minute converts every time. The
  // zone's offset is part of the key, so a zone changed with tzset() converts afresh.
  struct Minute {
    int64_t startMs = INT64_MIN;
    long zone = 0;
    int dst = 0;
    bool whole = false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  };
  thread_local Minute m;
  const int64_t unixMs = Clock().UnixMs();
  const int64_t startMs = unixMs - ((unixMs % 60000) + 60000) % 60000;
  if (startMs != m.startMs || timezone != m.zone || daylight != m.dst) {
    const time_t secs = static_cast<time_t>(startMs / 1000);
    tm lt{};
    localtime_r(&secs, &lt);
    m = {startMs,       timezone,   daylight,   lt.tm_sec == 0, lt.tm_year + 1900,
         lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min};
  }
  if (!m.whole) return UnixMsToLocal(unixMs);
  const int inMinute = static_cast<int>(unixMs - startMs);
  return EncodeDateTime(m.year, m.month, m.day, m.hour, m.minute, inMinute / 1000, inMinute % 1000);
}

TDateTime Date() { return std::floor(Now()); }

TDateTime UTCNow() { return UnixMsToDateTime(Clock().UnixMs()); }

std::string FormatDateTimeText(int n, TDateTime value) {
  DateTimeParts p = DecodeDateTime(value);
  if (n < 0) n = 0;
  // Every log line starts with one: the usual fields are written digit by digit.
  if (p.year >= 0 && p.year <= 9999 && p.month >= 0 && p.month <= 99 && p.day >= 0 && p.day <= 99 &&
      p.hour >= 0 && p.hour <= 99 && p.minute >= 0 && p.minute <= 99 && p.second >= 0 &&
      p.second <= 99 && p.ms >= 0 && p.ms <= 999) {
    char buf[23];
    auto put = [&](int at, int v, int digits) {
      for (int i = digits - 1; i >= 0; --i, v /= 10) buf[at + i] = static_cast<char>('0' + v % 10);
    };
    put(0, p.year, 4);
    buf[4] = '-';
    put(5, p.month, 2);
    buf[7] = '-';
    put(8, p.day, 2);
    buf[10] = ' ';
    put(11, p.hour, 2);
    buf[13] = ':';
    put(14, p.minute, 2);
    buf[16] = ':';
    put(17, p.second, 2);
    buf[19] = '.';
    put(20, p.ms, 3);
    return std::string(buf, static_cast<size_t>(std::min(n, 23)));
  }
  char buf[48];
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour,
           p.minute, p.second, p.ms);
  std::string s = buf;
  return s.substr(0, static_cast<size_t>(n));
}

TDateTime TextToDateTime(std::string_view text) noexcept {
  int y = FieldAt(text, 0, 4), m = FieldAt(text, 5, 2), d = FieldAt(text, 8, 2);
  int h = FieldAt(text, 11, 2), n = FieldAt(text, 14, 2), s = FieldAt(text, 17, 2);
  TDateTime v = 0;
  if (!TryEncodeDateTime(y, m, d, h, n, s, 0, v)) return 0;
  return v;
}

std::string LocalToUTCText(std::string_view text, int n) {
  const std::string zero =
      std::string("0000-00-00 00:00:00").substr(0, static_cast<size_t>(n < 0 ? 0 : n));
  int y = FieldAt(text, 0, 4), m = FieldAt(text, 5, 2), d = FieldAt(text, 8, 2);
  int h = FieldAt(text, 11, 2), mi = FieldAt(text, 14, 2), s = FieldAt(text, 17, 2);
  TDateTime check;
  if (!TryEncodeDateTime(y, m, d, h, mi, s, 0, check)) return zero;
  // Try the local time as standard and as daylight time; keep the readings that map back
  // to the same wall-clock time. Both fit in the repeated hour: take standard time. A
  // standard reading that fits ends the search: in a zone without daylight time, asking
  // for a daylight reading makes the C library probe some hundreds of times.
  time_t found = static_cast<time_t>(-1);
  bool have = false;
  for (int dst : {0, 1}) {
    tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = dst;
    time_t secs = mktime(&t);
    if (secs == static_cast<time_t>(-1)) continue;
    tm back{};
    localtime_r(&secs, &back);
    if (back.tm_year == y - 1900 && back.tm_mon == m - 1 && back.tm_mday == d &&
        back.tm_hour == h && back.tm_min == mi && back.tm_sec == s && back.tm_isdst == dst) {
      found = secs;
      have = true;
      break;
    }
  }
  if (!have) return zero;  // skipped by a daylight-saving change
  TDateTime utc = UnixMsToDateTime(static_cast<int64_t>(found) * 1000);
  if (utc == 0) return zero;
  return FormatDateTimeText(n, utc);
}

bool ValidDateTimeText(std::string_view t) noexcept {
  if (t.size() != 16 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':') return false;
  auto digits = [&](size_t pos, size_t len, int& v) {
    v = 0;
    for (size_t i = pos; i < pos + len; ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      v = v * 10 + (t[i] - '0');
    }
    return true;
  };
  int y, m, d, h, n;
  if (!digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d) || !digits(11, 2, h) ||
      !digits(14, 2, n))
    return false;
  if (m > 12 || d > 31 || h > 23 || n > 59) return false;
  // Month or day 0 is the empty date; any other day must exist in its month, or the
  // conversion would silently move it into the next month.
  if (m == 0 || d == 0) return true;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
  return d <= kDays[m - 1] && (m != 2 || d <= 28 || leap);
}

std::string FormatMinSec(int64_t s) { return std::to_string(s / 60) + ":" + ZeroPad2(s % 60); }

std::string FormatThousandths(int64_t n) {
  const bool neg = n < 0;
  // The magnitude as unsigned: the smallest int64 has no positive counterpart.
  std::string d = std::to_string(neg ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n));
  while (d.size() < 4) d.insert(d.begin(), '0');
  d.insert(d.end() - 3, '.');
  return neg ? "-" + d : d;
}

std::string FormatFloatDecimals(int n, double x) {
  n = std::max(n, 0);
  const double scaled = std::nearbyint(std::fabs(x) * std::pow(10.0, n));  // ties to even
  if (!(scaled < 9.0e18)) {
    // Beyond a 64-bit integer (or not a number): printf's exact decimal rounding.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", std::min(n, 100), x);
    return buf;
  }
  std::string d = std::to_string(static_cast<int64_t>(scaled));
  while (static_cast<int>(d.size()) < n + 1) d.insert(d.begin(), '0');
  if (n > 0) d.insert(d.end() - n, '.');
  return (x < 0 && scaled != 0 ? "-" : "") + d;
}

std::string ZeroPad2(int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string ZeroPad3(int64_t n) { return (n < 10 ? "00" : n < 100 ? "0" : "") + std::to_string(n); }

}  // namespace zr

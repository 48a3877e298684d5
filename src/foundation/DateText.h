#pragma once
// Date-time values and their fixed-position texts: "yyyy-mm-dd hh:nn:ss.zzz" cut to the
// length in use (10 in file names and daily keys, 16 for settings, 19 in logs and packets).
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/Types.h"

namespace zr {

TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int ms = 0);
// False when a part is out of range (the date must exist; year 1..9999).
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms,
                       TDateTime& out);
struct DateTimeParts {
  int year, month, day, hour, minute, second, ms;
};
// Rounds to whole milliseconds first, so no part ever reads 60.
DateTimeParts DecodeDateTime(TDateTime v);

TDateTime UnixMsToDateTime(int64_t unixMs);  // UTC in, UTC out (no zone applied)
int64_t DateTimeToUnixMs(TDateTime v);
// Local time from the process clock.
TDateTime Now();
TDateTime Date();  // today at 00:00 local
// UTC now, to the millisecond.
TDateTime UTCNow();
// A UTC instant as local date-time, and back (local times in a DST gap or fold resolve as
// the platform's mktime does).
TDateTime UnixMsToLocal(int64_t unixMs);
int64_t LocalToUnixMs(TDateTime local);

std::string FormatDateTimeText(int n, TDateTime value);
std::string LocalToUTCText(std::string_view text, int n);
TDateTime TextToDateTime(std::string_view text) noexcept;
bool ValidDateTimeText(std::string_view text) noexcept;

std::string FormatMinSec(int64_t seconds);
std::string FormatThousandths(int64_t n);
std::string FormatFloatDecimals(int n, double x);
std::string ZeroPad2(int64_t n);
std::string ZeroPad3(int64_t n);

}  // namespace zr

#pragma once
#include <cstdint>

namespace zr {

// Money and chips: a signed count of 1/10000 units. Never binary floating point.
using Currency = int64_t;
constexpr Currency kCurrencyUnit = 10000;

// Days since 1899-12-30 00:00 local time, the fraction being the time of day; 0 = no date.
using TDateTime = double;

}  // namespace zr

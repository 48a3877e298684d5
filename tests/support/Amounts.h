#pragma once
// Amounts in tests, written in whole currency units or in cents.
#include <cstdint>

#include "foundation/Types.h"

namespace zr::test {

constexpr Currency C(int64_t units) { return units * kCurrencyUnit; }
constexpr Currency Cents(int64_t cents) { return cents * (kCurrencyUnit / 100); }

}  // namespace zr::test

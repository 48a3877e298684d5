#pragma once
// Amount text. Amounts are Currency counts of 1/10000 units; their text never depends on
// the machine's regional settings ("." decimal point, "," only in FormatAmountThousands).
#include <string>
#include <string_view>

#include "foundation/Types.h"

namespace zr {

// Two decimals when the amount has a fraction of a unit (rounded to cents), none otherwise.
std::string FormatAmount(Currency amount);
// FormatAmount's text added to the end of out, without a string of its own.
void AppendAmount(std::string& out, Currency amount);
// FormatAmount's text held on the stack, for texts that show an amount more than once.
class TAmountText {
 public:
  explicit TAmountText(Currency amount);
  operator std::string_view() const {  // NOLINT: used as a text
    return {buf_ + start_, sizeof buf_ - start_};
  }

 private:
  char buf_[24];
  size_t start_;
};
// Stakes banner text: "15K", "12.34K", "2.50M", "3B"; negative amounts are never scaled.
std::string FormatAmountShort(Currency amount);
// Always two decimals with "," between groups of three digits: 12,345.00.
std::string FormatAmountThousands(Currency amount);
// The mask with its first "%1%" replaced by the text; a mask without "%1%" counts as "%1%".
std::string ApplyCurrencyMaskText(std::string_view text, std::string_view mask);
// The primary (FormatPrimary) or secondary (FormatSecondary) currency mask applied.
std::string ApplyCurrencyMask(std::string_view text, bool primary);
std::string FormatCurrency(bool primary, Currency amount);
// Reads a decimal number exactly and rounds it to whole cents, a half to the even
// neighbour. Text that is not a number gives def rounded to cents; overflow gives def.
Currency ParseAmount(std::string_view text, Currency def) noexcept;
// Strict form for validation: true when the text is a decimal number that fits.
bool TryParseAmount(std::string_view text, Currency& out) noexcept;

// Whole chips: rounds an amount down to a multiple of the chip (chip <= 0: unchanged).
Currency RoundDownToChip(Currency amount, Currency chip);

}  // namespace zr

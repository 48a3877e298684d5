#pragma once
// The answer of a call that may refuse: success, or the reason it gave (the text a console,
// an API reply or the error log shows). [[nodiscard]] on the type: a dropped answer would
// drop an error, so a caller that means to ignore one says so with (void).
#include <string>
#include <utility>

namespace zr {

struct [[nodiscard]] TResult {
  std::string error;  // the refusal text; empty on success

  bool Ok() const { return error.empty(); }
  static TResult Success() { return {}; }
  static TResult Refused(std::string why) { return {std::move(why)}; }
};

}  // namespace zr

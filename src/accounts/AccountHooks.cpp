#include "accounts/AccountHooks.h"

namespace zr {

TAccountHooks& AccountHooks() {
  static TAccountHooks hooks;
  return hooks;
}

}  // namespace zr

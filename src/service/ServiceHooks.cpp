#include "service/ServiceHooks.h"

namespace zr {

TServiceHooks& ServiceHooks() {
  static TServiceHooks hooks;
  return hooks;
}

}  // namespace zr

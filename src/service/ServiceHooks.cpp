#include "service/ServiceHooks.h"

namespace zr {

TServiceHooks::TServiceHooks() = default;
TServiceHooks::~TServiceHooks() = default;
TServiceHooks::TServiceHooks(const TServiceHooks&) = default;
TServiceHooks& TServiceHooks::operator=(const TServiceHooks&) = default;

TServiceHooks& ServiceHooks() {
  static TServiceHooks hooks;
  return hooks;
}

}  // namespace zr

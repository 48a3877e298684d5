#include "foundation/StoreErrors.h"

#include <cstdio>

namespace zr {

void TNullStoreErrors::Report(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
}

ZR_DEFINE_SEAM(IStoreErrors, TNullStoreErrors, StoreErrors, BindStoreErrors);

}  // namespace zr

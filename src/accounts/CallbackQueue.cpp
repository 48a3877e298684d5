#include "accounts/CallbackQueue.h"

namespace zr {

ZR_DEFINE_SEAM(ICallbackQueue, TNullCallbackQueue, CallbackQueue, BindCallbackQueue);

}  // namespace zr

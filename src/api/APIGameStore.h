#pragma once
// The API's answer to storing a ring-table or tournament definition.
#include <string>
#include <string_view>

#include "admin/GameFamilies.h"
#include "api/APIDispatch.h"

namespace zr {

// True when the definition was stored (nothing answered yet); otherwise reply holds the
// refusal: takenText for a name another definition holds, the store's error else.
inline bool APIGameStored(TGameStoreResult result, std::string_view takenText,
                          const std::string& error, bool json, std::string& reply) {
  if (result == gsStored) return true;
  reply = APIError(json, result == gsNameTaken ? takenText : std::string_view(error));
  return false;
}

}  // namespace zr

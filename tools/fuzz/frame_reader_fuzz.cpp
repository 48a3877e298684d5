// libFuzzer target: client bytes through the WebSocket message reader until they run out.
// Every outcome but a frame, a refusal or the end of the bytes is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/Connection.h"
#include "platform/net/NetErrors.h"
#include "platform/net/WebSocketFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zr::TNetConnection connection(
      zr::MakeMemoryTransport(std::string(reinterpret_cast<const char*>(data), size)),
      {"192.0.2.1", 1}, {"192.0.2.2", 2});
  try {
    for (int frames = 0; frames < 1000; ++frames) {
      bool close = false;
      uint16_t code = 0;
      std::string text;
      zr::ReadWSFrame(connection, close, text, &code);
      // A message is whole, within the limit and UTF-8, or refused with a code.
      if (text.size() > zr::kMaxWSPayload || !zr::IsValidWSText(text) || close != (code != 0))
        __builtin_trap();
      if (close) break;
    }
  } catch (const zr::ENetError&) {
    // The bytes ended inside a frame, or before one.
  }
  return 0;
}

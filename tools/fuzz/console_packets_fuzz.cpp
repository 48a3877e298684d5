// libFuzzer target: client bytes through the console's session loop (the frame codec it
// shares with the players, the packet parser, the login gate and the login commands), in
// the started program, until the bytes run out or the loop closes the connection.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzProgram.h"
#include "accounts/ConnectionLog.h"
#include "admin/AdminCommands.h"
#include "admin/AdminLink.h"
#include "platform/net/NetErrors.h"

namespace {

// A console connection whose input is the fuzzer's bytes; what the server writes is dropped.
class TFuzzLink final : public zr::TAdminLink, public zr::TConnContext {
 public:
  TFuzzLink(const uint8_t* data, size_t size) : in_(data), size_(size) {}
  ~TFuzzLink() override { ReleaseConnectRec(); }
  zr::TConnContext& Context() override { return *this; }
  bool DataWaiting() override { return pos_ < size_; }
  void ReadExact(uint8_t* buffer, size_t n) override {
    if (size_ - pos_ < n) {
      pos_ = size_;
      throw zr::EConnClosed();
    }
    std::copy(in_ + pos_, in_ + pos_ + n, buffer);
    pos_ += n;
  }
  void Write(std::string_view) override {}
  void Close() noexcept override { closed_ = true; }
  void CloseConnection() noexcept override { closed_ = true; }

  bool Open() const { return !closed_ && pos_ < size_; }

 private:
  const uint8_t* in_;
  size_t size_;
  size_t pos_ = 0;
  bool closed_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zr::fuzz::StartProgram();
  TFuzzLink link(data, size);
  zr::AdminConnect(link, "192.0.2.9", "");
  try {
    for (int steps = 0; steps < 1000 && link.Open(); ++steps) zr::AdminExecute(link);
  } catch (const zr::ENetError&) {
    // The bytes ended inside a frame.
  } catch (const std::exception&) {
    // Logged by the loop; the listener ends the connection.
  }
  zr::AdminDisconnect(link);
  return 0;
}

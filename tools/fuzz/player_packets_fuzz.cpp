// libFuzzer target: client packets through the player session loop and the request
// handlers behind it, in the started program. Each input line is one frame's text; "@ID"
// stands for the session ID the server gave and "@PNUM" for the next packet number, so
// inputs reach the handlers that need a session.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "FuzzProgram.h"
#include "accounts/ConnectionLog.h"
#include "foundation/Json.h"
#include "players/PlayerConnection.h"
#include "players/SessionEnd.h"
#include "players/Sessions.h"

namespace {

struct TEnded : std::runtime_error {
  TEnded() : std::runtime_error("connection ended") {}
};

// A connection whose frames come from the input and whose answers are dropped (the
// session's ID is noted).
class TFuzzConnection final : public zr::TPlayerConnection, public zr::TConnContext {
 public:
  ~TFuzzConnection() override { ReleaseConnectRec(); }
  zr::TConnContext& Context() override { return *this; }
  bool ReadFrame(std::string& text, bool& close) override {
    close = false;
    if (closed_) throw TEnded();
    if (in_.empty()) return false;
    text = Substitute(in_.front());
    in_.pop_front();
    return true;
  }
  void WriteText(std::string_view text) override {
    if (closed_) throw TEnded();
    Note(text);
  }
  void SendClose(uint16_t) noexcept override {}
  void CloseSocket() noexcept override { closed_ = true; }
  void CloseConnection() noexcept override { closed_ = true; }
  bool Connected() const noexcept override { return !closed_; }
  std::string PeerIP() const override { return "192.0.2.7"; }
  void Wake() noexcept override {}
  bool IsNetworkError(const std::exception& e) const noexcept override {
    return dynamic_cast<const TEnded*>(&e) != nullptr;
  }

  void Push(std::string line) { in_.push_back(std::move(line)); }
  bool Pending() const { return !in_.empty() && !closed_; }

 private:
  void Note(std::string_view text) {
    if (text.find("\"Session\"") == std::string_view::npos) return;
    const zr::TStringList packet = zr::ParseJSONObject(text);
    if (packet.Values("Command") == "Session" && !packet.Values("ID").empty())
      id_ = packet.Values("ID");
  }
  std::string Substitute(std::string text) {
    for (size_t at; (at = text.find("@ID")) != std::string::npos;) text.replace(at, 3, id_);
    for (size_t at; (at = text.find("@PNUM")) != std::string::npos;)
      text.replace(at, 5, std::to_string(++pnum_));
    return text;
  }

  std::deque<std::string> in_;
  bool closed_ = false;
  std::string id_;
  int pnum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zr::fuzz::StartProgram();
  auto connection = std::make_shared<TFuzzConnection>();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0, lines = 0; start < input.size() && lines < 200; ++lines) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    connection->Push(std::string(input.substr(start, end - start)));
    start = end + 1;
  }
  zr::PlayerConnect(connection, "192.0.2.7", "");
  try {
    while (connection->Pending()) zr::PlayerExecute(connection);
  } catch (const TEnded&) {
    // The session loop closed the connection.
  } catch (const std::exception&) {
    // The loop logged it and ends the connection, as the listener would.
  }
  zr::PlayerDisconnect(connection);
  zr::LogoutAllSessions();  // one input's session never meets the next input
  return 0;
}

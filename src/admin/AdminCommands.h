#pragma once
// The console's message loop: WebSocket frames in and out, the login gate and the one
// table of console commands.
//
// The network layer calls AdminConnect once, AdminExecute repeatedly and AdminDisconnect
// once, all on the connection's own thread. Commands are dispatched by name (ASCII letter
// case ignored) through one closed table; names outside it are logged and ignored.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "admin/AdminLink.h"
#include "admin/AdminSession.h"
#include "foundation/StringList.h"

namespace zr {

// Inbound payloads above this are refused (the connection closes after a pause).
inline constexpr uint64_t kAdminMaxPayload = 65536;
// Frames written per step; an idle console is pinged after this many milliseconds.
inline constexpr int kAdminFramesPerStep = 100;
inline constexpr uint32_t kAdminPingMs = 20000;

using TAdminCommandHandler = void (*)(TAdminSession& session, const TStringList& packet);

enum TAdminAccess : uint8_t { aaNone, aaRead, aaWrite };

// A right a command needs before its handler runs. In key and refusal a '*' stands for
// the request's "Action". actions names the "Action"s it applies to, '|' between them,
// or with a leading '!' every action but those; empty: every request.
struct TAdminRight {
  TAdminAccess access = aaNone;
  std::string_view key;
  std::string_view refusal;
  std::string_view actions;
};
constexpr TAdminRight ReadRight(std::string_view key, std::string_view refusal,
                                std::string_view actions = {}) {
  return {aaRead, key, refusal, actions};
}
constexpr TAdminRight WriteRight(std::string_view key, std::string_view refusal,
                                 std::string_view actions = {}) {
  return {aaWrite, key, refusal, actions};
}

// A handler keeps only the checks that depend on more than its request's action (a
// setting's own key, a language column, a creator).
struct TAdminCommand {
  std::string_view name;
  TAdminCommandHandler handler;
  TAdminRight right = {};
  TAdminRight right2 = {};  // checked after right
};
// Every console command, in name order.
std::span<const TAdminCommand> AdminCommands();
const TAdminCommand* FindAdminCommand(std::string_view name);
// Whether the session holds the command's rights for this request; the first refusal
// is answered.
bool AdminRightsAllow(const TAdminCommand& command, TAdminSession& session,
                      const TStringList& packet);

// One message from the client, read by the players' frame reader with kAdminMaxPayload:
// no text and no code when nothing waits; a close code when the frames broke the rules.
// Raises ENetError when the connection fails mid-frame.
TWSRead ReadPacket(TAdminLink& link);
// Writes the next queued text, or a ping when the queue is empty and the last frame is
// older than kAdminPingMs. False when nothing was written or the write failed.
bool ReleasePacket(TAdminSession& session, TAdminLink& link);
// Dispatches one parsed message: the gate, the table, the log line, the last action.
void ProcessPacket(TAdminSession& session, const TStringList& packet);

void AdminConnect(TAdminLink& link, const std::string& ip, const std::string& proxyIP);
void AdminExecute(TAdminLink& link);
void AdminDisconnect(TAdminLink& link);

}  // namespace zr

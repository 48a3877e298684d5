#pragma once
// What a client that has not logged in can make the server log. Such a client chooses the
// names in its requests and can send them as fast as it likes, so its lines are bounded:
// each connection and each address gets a few lines a minute, names in them are cut, and
// once a minute has passed one line counts what was held back.
#include <cstdint>
#include <string>
#include <string_view>

namespace zr {

inline constexpr int kClientLogLinesPerConnection = 5;  // per minute
inline constexpr int kClientLogLinesPerAddress = 10;    // per minute, all its connections
inline constexpr size_t kClientLogNameBytes = 64;

// The name as it may appear in such a line: at most kClientLogNameBytes bytes (never
// splitting a UTF-8 sequence), "..." appended when cut.
std::string ClientLogName(std::string_view name);

// Writes the error line when the connection and the address still have lines left this
// minute; otherwise counts it. connection: any text naming the connection (a session ID);
// address: the client's address.
void AddClientError(std::string_view connection, std::string_view address, std::string_view text);

// Writes the count lines of the minutes that have passed (the once-a-minute sweep; the
// next gated line does it too).
void ReportClientLogGate();
// Forgets every count (tests).
void ResetClientLogGate();

}  // namespace zr

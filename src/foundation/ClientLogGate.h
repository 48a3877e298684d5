#pragma once
// What a client that has not logged in can make the server log. Such a client chooses the
// names in its requests and can send them as fast as it likes, so its lines are bounded:
// each connection and each address gets a few lines a minute, names in them are cut, and
// once a minute has passed one line counts what was held back. Any client's text that a
// log line copies (logged in or not) goes through ClientLogText.
#include <cstdint>
#include <string>
#include <string_view>

namespace zr {

inline constexpr int kClientLogLinesPerConnection = 5;  // per minute
inline constexpr int kClientLogLinesPerAddress = 10;    // per minute, all its connections
inline constexpr size_t kClientLogTextChars = 100;

// A client's text as a log line may copy it: its first kClientLogTextChars characters,
// an ellipsis (U+2026) appended when cut, and each control character (a line break
// included) or byte that is not UTF-8 shown as "?", so that one line stays one line of
// bounded length whatever the client sends.
std::string ClientLogText(std::string_view text);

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

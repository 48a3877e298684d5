#pragma once
// The HTTP API's front door: the access checks of every request, the closed table of
// command names, and the reply helpers every command handler builds its answer with.
//
// A request is a list of Name=Value lines (looked up ignoring case; the first occurrence
// counts). Handlers run on the connection's thread; many run at once. Parameters are never
// written to a log: they carry the API password.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/StringList.h"

namespace zr {

// The one signature of every command: request parameters, caller text (client address,
// with " (proxy ...)" when one is known), JSON flag, reply text (out).
using APIHandler = void (*)(const TStringList& params, const std::string& caller, bool json,
                            std::string& reply);

struct TAPICommand {
  std::string_view name;
  APIHandler handler;
};

// Runs the checks in order (API enabled, address not blocked, whitelist, Command present,
// Password present, password accepted, command known), then the handler. Every refusal is
// an error-log line "Failed API attempt from <caller> (<reason>)" and an APIError reply in
// the requested form. A wrong password is recorded against the client address and the
// reply waits one second. Raises only what a handler raises.
std::string ProcessAPI(const TStringList& params, const std::string& clientIP,
                       const std::string& proxyIP);

// The 75 command names, sorted ignoring case. Fixed at program load.
std::span<const TAPICommand> APICommands();
// The handler of a name (ignoring case), or nullptr when unknown.
APIHandler FindAPICommand(std::string_view name);

// True when the APIHash setting ("salt-hash") accepts the password; an empty setting
// refuses every password.
bool CheckAPIPassword(std::string_view password);
// The stored form of a new API password: 8 random upper-case hexadecimal digits of salt,
// "-", and the double SHA-256 of password + salt.
std::string MakeAPIHash(std::string_view password);

// True when the client address may use the API under the APIWhitelist setting: an empty
// list or a loopback address (any IPv4 127/8 address, ::1, and their mapped forms) always
// may; otherwise the first matching entry of the list (", " separates entries) admits it.
bool APIWhitelisted(const std::string& clientIP);

// The reply forms. Text: "Result=Error" CR LF "Error=<message>" (no final line break);
// "Result=Ok" alone, or followed by CR LF and each field line ending in CR LF. JSON:
// {"Result":"Error","Error":"..."} and {"Result":"Ok",<"name":value>...}. In the text form
// a line break inside a value becomes a blank, so no value can add a field.
std::string APIError(bool json, std::string_view message);
// A command's refusal at some states of its object (a definition's status, a result): the
// states as bits (StateBits) and the text.
struct TStateRefusal {
  uint32_t states;
  const char* text;
};
template <class... S>
constexpr uint32_t StateBits(S... states) {
  return ((uint32_t{1} << states) | ...);
}
// Refuses with the text of the first entry that holds state: true (reply set), else false.
template <class S>
bool APIRefused(S state, std::span<const TStateRefusal> refusals, bool json, std::string& reply) {
  for (const TStateRefusal& r : refusals) {
    if ((r.states >> state & 1) == 0) continue;
    reply = APIError(json, r.text);
    return true;
  }
  return false;
}
std::string APIOk(bool json);
std::string APIOk(bool json, const TStringList& fields);
// Appends name=value; quote makes the value a JSON string first (set it for texts in a
// JSON reply; numbers, amounts and ready-made arrays go in bare).
void APIAddField(std::string_view name, std::string_view value, bool quote, TStringList& fields);

// The "Fields" convention of the list commands.
// True when the list's field name is chosen by the request's Fields text.
bool APIFieldChosen(std::string_view fieldsParam, std::string_view name);
// One value of one listed item (item counted from 1). JSON: appended (quoted when asked) to
// that field's comma-joined accumulator; text: the line name + item + "=" + value.
void APIListValue(bool json, std::string_view name, int item, std::string_view value, bool quote,
                  std::string& accumulator, TStringList& fields);
// JSON: adds the field name=[accumulator]; text: nothing (the lines are already there).
void APIListEnd(bool json, std::string_view name, const std::string& accumulator,
                TStringList& fields);
// The reply fields of a list command: countName=count, then per chosen field its JSON
// array (from the accumulators) or, in the text form, the item lines in walking order.
TStringList APIListFields(bool json, std::string_view countName, int count,
                          const std::vector<std::string>& names,
                          const std::vector<std::string>& accumulators, const TStringList& lines);

// The "API" event of a completed command: Command + " from " + caller, with " (" + Log + ")"
// when the trimmed Log parameter is not empty; nothing when Log is "no" and LogAPIExempt is on.
void LogAPICall(const TStringList& params, const std::string& caller);

// The first value of a parameter, "" when absent; HasAPIParam tells absent from empty.
std::string APIParam(const TStringList& params, std::string_view name);
bool HasAPIParam(const TStringList& params, std::string_view name);

}  // namespace zr

#include "api/APIDispatch.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "accounts/PWHack.h"
#include "api/APIAccounts.h"
#include "api/APIConnections.h"
#include "api/APILogs.h"
#include "api/APIRingGames.h"
#include "api/APISystem.h"
#include "api/APITournaments.h"
#include "cards/PRNG.h"
#include "foundation/ClientLogGate.h"
#include "foundation/EventLog.h"
#include "foundation/Json.h"
#include "foundation/Secrets.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "platform/Clock.h"

namespace zr {

namespace {

// Sorted ignoring case, every name with its handler (both checked by a test).
constexpr std::array<TAPICommand, 75> kCommands = {{
    {"AccountsAdd", &APIAccountsAdd},
    {"AccountsDecBalance", &APIAccountsDecBalance},
    {"AccountsDecBalance2", &APIAccountsDecBalance2},
    {"AccountsDelete", &APIAccountsDelete},
    {"AccountsEdit", &APIAccountsEdit},
    {"AccountsGet", &APIAccountsGet},
    {"AccountsIncBalance", &APIAccountsIncBalance},
    {"AccountsIncBalance2", &APIAccountsIncBalance2},
    {"AccountsList", &APIAccountsList},
    {"AccountsNotes", &APIAccountsNotes},
    {"AccountsPassword", &APIAccountsPassword},
    {"AccountsPermission", &APIAccountsPermission},
    {"AccountsSearch", &APIAccountsSearch},
    {"AccountsSessionKey", &APIAccountsSessionKey},
    {"AccountsTicket", &APIAccountsTicket},
    {"AccountsTransactions", &APIAccountsTransactions},
    {"AccountsVerifyKey", &APIAccountsVerifyKey},
    {"BlacklistAdd", &APIBlacklistAdd},
    {"BlacklistDelete", &APIBlacklistDelete},
    {"BlacklistEdit", &APIBlacklistEdit},
    {"BlacklistGet", &APIBlacklistGet},
    {"BlacklistList", &APIBlacklistList},
    {"ConnectionsGet", &APIConnectionsGet},
    {"ConnectionsList", &APIConnectionsList},
    {"ConnectionsMessage", &APIConnectionsMessage},
    {"ConnectionsTerminate", &APIConnectionsTerminate},
    {"LogsAddEvent", &APILogsAddEvent},
    {"LogsCallback", &APILogsCallback},
    {"LogsError", &APILogsError},
    {"LogsEvent", &APILogsEvent},
    {"LogsHandHistory", &APILogsHandHistory},
    {"LogsLobbyChat", &APILogsLobbyChat},
    {"RingGamesAdd", &APIRingGamesAdd},
    {"RingGamesDelete", &APIRingGamesDelete},
    {"RingGamesEdit", &APIRingGamesEdit},
    {"RingGamesEject", &APIRingGamesEject},
    {"RingGamesGet", &APIRingGamesGet},
    {"RingGamesList", &APIRingGamesList},
    {"RingGamesMessage", &APIRingGamesMessage},
    {"RingGamesOffline", &APIRingGamesOffline},
    {"RingGamesOnline", &APIRingGamesOnline},
    {"RingGamesOpen", &APIRingGamesOpen},
    {"RingGamesPause", &APIRingGamesPause},
    {"RingGamesPlaying", &APIRingGamesPlaying},
    {"RingGamesResume", &APIRingGamesResume},
    {"RingGamesStart", &APIRingGamesStart},
    {"RingGamesWaiting", &APIRingGamesWaiting},
    {"SystemAccount", &APISystemAccount},
    {"SystemAccount2", &APISystemAccount2},
    {"SystemBalance", &APISystemBalance},
    {"SystemBalance2", &APISystemBalance2},
    {"SystemGet", &APISystemGet},
    {"SystemLobbyMessage", &APISystemLobbyMessage},
    {"SystemReboot", &APISystemReboot},
    {"SystemSet", &APISystemSet},
    {"SystemStats", &APISystemStats},
    {"TournamentsAdd", &APITournamentsAdd},
    {"TournamentsDelete", &APITournamentsDelete},
    {"TournamentsEdit", &APITournamentsEdit},
    {"TournamentsGet", &APITournamentsGet},
    {"TournamentsList", &APITournamentsList},
    {"TournamentsMessage", &APITournamentsMessage},
    {"TournamentsOffline", &APITournamentsOffline},
    {"TournamentsOnline", &APITournamentsOnline},
    {"TournamentsOpen", &APITournamentsOpen},
    {"TournamentsPause", &APITournamentsPause},
    {"TournamentsPlaying", &APITournamentsPlaying},
    {"TournamentsRegister", &APITournamentsRegister},
    {"TournamentsRemoveNoShows", &APITournamentsRemoveNoShows},
    {"TournamentsResults", &APITournamentsResults},
    {"TournamentsResume", &APITournamentsResume},
    {"TournamentsStart", &APITournamentsStart},
    {"TournamentsStats", &APITournamentsStats},
    {"TournamentsUnregister", &APITournamentsUnregister},
    {"TournamentsWaiting", &APITournamentsWaiting},
}};

// Loopback by address, not by spelling: 127.0.0.2, "::1" and "::ffff:127.0.0.1" all count.
bool IsLoopbackAddress(const std::string& ip) {
  in_addr v4{};
  if (inet_pton(AF_INET, ip.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, ip.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

// Text replies are Name=Value lines: a line break inside a value would start a field of
// its own (a chat line could forge one), so it becomes a blank there.
std::string OneLine(std::string_view text) {
  std::string out = StringReplace(text, "\r\n", " ");
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

std::string Refuse(bool json, const std::string& caller, const std::string& reason,
                   std::string_view message) {
  LogData().AddError("Failed API attempt from " + caller + " (" + reason + ")");
  return APIError(json, message);
}

}  // namespace

std::span<const TAPICommand> APICommands() { return kCommands; }

APIHandler FindAPICommand(std::string_view name) {
  const auto it = std::lower_bound(
      kCommands.begin(), kCommands.end(), name,
      [](const TAPICommand& c, std::string_view n) { return CompareText(c.name, n) < 0; });
  if (it == kCommands.end() || !SameText(it->name, name)) return nullptr;
  return it->handler;
}

std::string APIParam(const TStringList& params, std::string_view name) {
  return params.Values(name);
}

bool HasAPIParam(const TStringList& params, std::string_view name) {
  return params.IndexOfName(name) >= 0;
}

bool CheckAPIPassword(std::string_view password) {
  const std::string stored = SysVar(vtAPIHash).sValue();
  if (stored.empty()) return false;
  std::string salt, hash;
  SplitSaltHash(stored, salt, hash);
  if (hash.size() > 64) hash.resize(64);
  if (hash.empty()) return false;
  return SameSecret(SHA256Hex(SHA256Hex(std::string(password) + salt)), hash);
}

std::string MakeAPIHash(std::string_view password) {
  const std::string salt = RandomHex(4);
  return salt + "-" + SHA256Hex(SHA256Hex(std::string(password) + salt));
}

bool APIWhitelisted(const std::string& clientIP) {
  const std::string list = SysVar(vtAPIWhitelist).sValue();
  if (Trim(list).empty() || IsLoopbackAddress(clientIP)) return true;
  const TStringList entries(StringReplace(list, ", ", "\r\n"));
  for (const std::string& entry : entries)
    if (!entry.empty() && IPMatches(clientIP, entry)) return true;
  return false;
}

std::string APIError(bool json, std::string_view message) {
  if (json) return "{\"Result\":\"Error\",\"Error\":" + JSONString(message) + "}";
  return "Result=Error\r\nError=" + OneLine(message);
}

std::string APIOk(bool json) { return json ? "{\"Result\":\"Ok\"}" : "Result=Ok"; }

std::string APIOk(bool json, const TStringList& fields) {
  std::string out;
  if (json) {
    out = "{\"Result\":\"Ok\"";
    for (int i = 0; i < fields.Count(); ++i) {
      out += ',';
      AppendJSONString(out, fields.Names(i));
      out += ':';
      out += fields.ValueFromIndex(i);
    }
    return out + "}";
  }
  out = "Result=Ok\r\n";
  for (const std::string& line : fields) out += OneLine(line) + "\r\n";
  return out;
}

void APIAddField(std::string_view name, std::string_view value, bool quote, TStringList& fields) {
  fields.Add(std::string(name) + "=" + (quote ? JSONString(value) : std::string(value)));
}

bool APIFieldChosen(std::string_view fieldsParam, std::string_view name) {
  return ("," + LowerCase(fieldsParam) + ",").find("," + LowerCase(name) + ",") !=
         std::string::npos;
}

void APIListValue(bool json, std::string_view name, int item, std::string_view value, bool quote,
                  std::string& accumulator, TStringList& fields) {
  if (json) {
    if (!accumulator.empty()) accumulator += ',';
    accumulator += quote ? JSONString(value) : std::string(value);
  } else {
    fields.Add(std::string(name) + IntToStr(item) + "=" + std::string(value));
  }
}

void APIListEnd(bool json, std::string_view name, const std::string& accumulator,
                TStringList& fields) {
  if (json) fields.Add(std::string(name) + "=[" + accumulator + "]");
}

TStringList APIListFields(bool json, std::string_view countName, int count,
                          const std::vector<std::string>& names,
                          const std::vector<std::string>& accumulators, const TStringList& lines) {
  TStringList fields;
  APIAddField(countName, IntToStr(count), false, fields);
  if (json) {
    for (size_t i = 0; i < names.size(); ++i) APIListEnd(json, names[i], accumulators[i], fields);
  } else {
    for (const std::string& line : lines) fields.Add(line);
  }
  return fields;
}

void LogAPICall(const TStringList& params, const std::string& caller) {
  const std::string remark = Trim(APIParam(params, "Log"));
  if (LowerCase(remark) == "no" && SysVar(vtLogAPIExempt).bValue()) return;
  std::string text = APIParam(params, "Command") + " from " + caller;
  if (!remark.empty()) text += " (" + remark + ")";
  LogData().AddEvent("API", text);
}

std::string ProcessAPI(const TStringList& params, const std::string& clientIP,
                       const std::string& proxyIP) {
  const std::string caller = IPWithProxy(clientIP, proxyIP);
  const std::string command = APIParam(params, "Command");
  const bool json = LowerCase(APIParam(params, "JSON")) == "yes";

  if (!SysVar(vtEnableAPI).bValue())
    return Refuse(json, caller, "API not enabled", "API access is not enabled");
  if (InvalidLogins().IsBlocked(clientIP))
    return Refuse(json, caller, "bad password max", "Bad password max exceeded");
  if (!APIWhitelisted(clientIP))
    return Refuse(json, caller, "not in whitelist",
                  "Your IP (" + clientIP + ") is not whitelisted for API access");
  if (!HasAPIParam(params, "Command"))
    return Refuse(json, caller, "no command", "Command parameter missing");
  if (!HasAPIParam(params, "Password"))
    return Refuse(json, caller, "no password", "Password parameter missing");
  if (!CheckAPIPassword(APIParam(params, "Password"))) {
    InvalidLogins().AddIP(clientIP);
    std::string reply = Refuse(json, caller, "incorrect password", "Password is incorrect");
    SleepMs(1000);  // holds only this connection's thread
    return reply;
  }
  const APIHandler handler = FindAPICommand(command);
  // The log line copies the caller's text cut, as every log line copies a client's text;
  // the reply gives it back whole.
  if (!handler)
    return Refuse(json, caller, "invalid command: " + ClientLogText(command),
                  "Invalid Command: " + command);
  std::string reply;
  handler(params, caller, json, reply);
  return reply;
}

}  // namespace zr

#include "api/APIConnections.h"

#include <vector>

#include "accounts/Blacklist.h"
#include "admin/AdminPushes.h"
#include "api/APIDispatch.h"
#include "api/APIHost.h"
#include "foundation/DateText.h"
#include "foundation/Globals.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "platform/Clock.h"
#include "players/Sessions.h"

namespace zr {

namespace {

using Reply = std::string;

void Done(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  reply = APIOk(json);
  LogAPICall(params, caller);
}

ZRHold<TBlacklistData> FindEntry(const TStringList& params) {
  return BlacklistEntries().GetKey<TBlacklistData>(APIParam(params, "ID"));
}

// A blacklist change is stored whole; a failed save is logged by the store and the change
// stays in memory, so the reply is still Ok.
void Changed(const std::string& id, const char* action) {
  BroadcastBlacklistUpdate(id, action);
  (void)SaveBlacklist();
}

constexpr const char* kBlacklistFields[] = {"ID", "Date", "Player", "IP", "PC", "Match", "Note"};

std::vector<std::string> EntryValues(const TBlacklistData& e) {
  return {e.ID(), e.Date(), e.Player(), e.IP(), e.PC(), e.Match(), e.Note()};
}

std::string TimeText(TDateTime t) {
  return t == 0 ? std::string("0000-00-00 00:00") : FormatDateTimeText(16, t);
}

constexpr const char* kConnectionFields[] = {"SessionID", "Status",     "Player",    "Lang",
                                             "PC",        "IP",         "Proxy",     "Connect",
                                             "Login",     "LastAction", "PacketsIn", "PacketsOut"};
bool BareConnectionField(int i) { return i == 3 || i == 10 || i == 11; }

std::vector<std::string> SessionValues(const TPlayerSession& s) {
  return {s.ID(),
          s.Status(),
          s.Player(),
          IntToStr(s.Language()),
          s.PC(),
          s.IP(),
          s.ProxyIP(),
          TimeText(s.Created()),
          TimeText(s.LoggedIn()),
          TimeText(s.LastAction()),
          IntToStr(s.PacketsIn()),
          IntToStr(s.PacketsOut())};
}

}  // namespace

void APIBlacklistAdd(const TStringList& params, const std::string& caller, bool json,
                     Reply& reply) {
  const std::string date =
      HasAPIParam(params, "Date") ? APIParam(params, "Date") : FormatDateTimeText(16, Now());
  const std::string player = Trim(APIParam(params, "Player"));
  const std::string ip = Trim(APIParam(params, "IP"));
  const std::string pc = Trim(APIParam(params, "PC"));
  if (player.empty() && ip.empty() && pc.empty()) {
    reply = APIError(json, "No blacklist parameters specified");
    return;
  }
  const std::string match = LowerCase(APIParam(params, "Match")) == "any" ? "Any" : "All";
  const std::string id = Globals().NextBlackListKey();
  auto entry =
      std::make_shared<TBlacklistData>(id, date, player, ip, pc, match, APIParam(params, "Note"));
  BlacklistEntries().AddKeyObject(id, entry);
  Changed(id, "Add");
  Done(params, caller, json, reply);
}

void APIBlacklistDelete(const TStringList& params, const std::string& caller, bool json,
                        Reply& reply) {
  ZRHold<TBlacklistData> entry = FindEntry(params);
  if (!entry || !BlacklistEntries().RemoveObject(entry.get())) {
    reply = APIError(json, "Invalid ID");
    return;
  }
  Changed(entry->ID(), "Del");
  Done(params, caller, json, reply);
}

void APIBlacklistEdit(const TStringList& params, const std::string& caller, bool json,
                      Reply& reply) {
  ZRHold<TBlacklistData> entry = FindEntry(params);
  if (!entry) {
    reply = APIError(json, "Invalid ID");
    return;
  }
  if (HasAPIParam(params, "Date")) entry->SetDate(APIParam(params, "Date"));
  if (HasAPIParam(params, "Player")) entry->SetPlayer(APIParam(params, "Player"));
  if (HasAPIParam(params, "IP")) entry->SetIP(APIParam(params, "IP"));
  if (HasAPIParam(params, "PC")) entry->SetPC(APIParam(params, "PC"));
  if (HasAPIParam(params, "Match")) entry->SetMatch(APIParam(params, "Match"));
  if (HasAPIParam(params, "Note")) entry->SetNote(APIParam(params, "Note"));
  Changed(entry->ID(), "Ref");
  Done(params, caller, json, reply);
}

void APIBlacklistGet(const TStringList& params, const std::string& caller, bool json,
                     Reply& reply) {
  ZRHold<TBlacklistData> entry = FindEntry(params);
  if (!entry) {
    reply = APIError(json, "Invalid ID");
    return;
  }
  const std::vector<std::string> values = EntryValues(*entry);
  TStringList fields;
  for (size_t i = 0; i < values.size(); ++i)
    APIAddField(kBlacklistFields[i], values[i], json, fields);
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void APIBlacklistList(const TStringList& params, const std::string& caller, bool json,
                      Reply& reply) {
  const std::string chosen = APIParam(params, "Fields");
  std::vector<size_t> wanted;
  for (size_t i = 0; i < std::size(kBlacklistFields); ++i)
    if (APIFieldChosen(chosen, kBlacklistFields[i])) wanted.push_back(i);
  std::vector<std::string> acc(std::size(kBlacklistFields));
  TStringList lines;
  int count = 0;
  for (const std::string& key : TStringList(BlacklistEntries().GetKeyList())) {
    ZRHold<TBlacklistData> entry =
        key.empty() ? ZRHold<TBlacklistData>() : BlacklistEntries().GetKey<TBlacklistData>(key);
    if (!entry) continue;
    ++count;
    const std::vector<std::string> values = EntryValues(*entry);
    for (size_t i : wanted)
      APIListValue(json, kBlacklistFields[i], count, values[i], true, acc[i], lines);
  }
  TStringList fields;
  APIAddField("Count", IntToStr(count), false, fields);
  if (json) {
    for (size_t i : wanted) APIListEnd(json, kBlacklistFields[i], acc[i], fields);
  } else {
    for (const std::string& line : lines) fields.Add(line);
  }
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void APIConnectionsGet(const TStringList& params, const std::string& caller, bool json,
                       Reply& reply) {
  ZRHold<TPlayerSession> s = SessionList().GetKey<TPlayerSession>(APIParam(params, "SessionID"));
  if (!s) {
    reply = APIError(json, "SessionID not found");
    return;
  }
  const std::vector<std::string> values = SessionValues(*s);
  TStringList fields;
  for (size_t i = 0; i < values.size(); ++i)
    APIAddField(kConnectionFields[i], values[i], json && !BareConnectionField(static_cast<int>(i)),
                fields);
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void APIConnectionsList(const TStringList& params, const std::string& caller, bool json,
                        Reply& reply) {
  const std::string chosen = APIParam(params, "Fields");
  std::vector<size_t> wanted;
  for (size_t i = 0; i < std::size(kConnectionFields); ++i)
    if (APIFieldChosen(chosen, kConnectionFields[i])) wanted.push_back(i);
  std::vector<std::string> acc(std::size(kConnectionFields));
  TStringList lines;
  int count = 0;
  for (const std::string& key : TStringList(SessionList().GetKeyList())) {
    ZRHold<TPlayerSession> s =
        key.empty() ? ZRHold<TPlayerSession>() : SessionList().GetKey<TPlayerSession>(key);
    if (!s) continue;
    ++count;
    const std::vector<std::string> values = SessionValues(*s);
    for (size_t i : wanted)
      APIListValue(json, kConnectionFields[i], count, values[i],
                   !BareConnectionField(static_cast<int>(i)), acc[i], lines);
  }
  TStringList fields;
  APIAddField("Connections", IntToStr(count), false, fields);
  if (json) {
    for (size_t i : wanted) APIListEnd(json, kConnectionFields[i], acc[i], fields);
  } else {
    for (const std::string& line : lines) fields.Add(line);
  }
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void APIConnectionsMessage(const TStringList& params, const std::string& caller, bool json,
                           Reply& reply) {
  const std::string message = Trim(APIParam(params, "Message"));
  if (message.empty()) {
    reply = APIError(json, "No message specified");
    return;
  }
  const std::string id = APIParam(params, "SessionID");
  IAPIHost& host = APIHost();
  if (id == "*") {
    for (const std::string& key : TStringList(SessionList().GetKeyList()))
      if (!key.empty()) host.SendMessage(key, message);
  } else if (!SessionList().IsObject(id) || !host.SendMessage(id, message)) {
    reply = APIError(json, "SessionID not found");
    return;
  }
  Done(params, caller, json, reply);
}

void APIConnectionsTerminate(const TStringList& params, const std::string& caller, bool json,
                             Reply& reply) {
  const std::string id = APIParam(params, "SessionID");
  if (!SessionList().IsObject(id) || !APIHost().Terminate(id)) {
    reply = APIError(json, "SessionID not found");
    return;
  }
  Done(params, caller, json, reply);
}

}  // namespace zr

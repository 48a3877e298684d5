// The log views, the blacklist, the e-mail lists with mailing, and the lobby message.
#include "accounts/Blacklist.h"
#include "accounts/EMails.h"
#include "admin/AdminCommandsInternal.h"
#include "admin/AdminPushes.h"
#include "admin/AdminServices.h"
#include "admin/PlayerConnections.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "players/Mail.h"

namespace zr {

namespace {

void Add(TStringList& p, std::string_view name, std::string_view json) {
  p.Add(std::string(name) + "=" + std::string(json));
}

TStringList LinesOf(const std::string& text) {
  TStringList l;
  for (std::string line : SplitString(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) l.Add(line);
  }
  return l;
}

void SendLog(TAdminSession& s, TAdminView view, const char* command, const char* right,
             bool events) {
  ViewInit(s, view, [&] {
    TStringList lines;
    if (s.AdminRead(right))
      lines = LinesOf(events ? LogData().GetAllEvents() : LogData().GetAllErrors());
    TStringList p;
    Add(p, "Command", JSONString(command));
    Add(p, "Count", std::to_string(lines.Count()));
    Add(p, "Log", JSONArray(lines, true));
    s.SendPacket(p);
  });
}

std::string NotFound(const std::string& key) {
  return "Blacklist entry not found for ID \"" + key + "\"";
}

void AddEntry(const std::string& date, const std::string& player, const std::string& ip,
              const std::string& pc, const std::string& match, const std::string& note) {
  const std::string key = Globals().NextBlackListKey();
  BlacklistEntries().AddKeyObject(
      key, std::make_shared<TBlacklistData>(key, date, player, ip, pc, match, note));
  BroadcastBlacklistUpdate(key, "Add");
}

std::string NowText() { return FormatDateTimeText(16, Now()); }

void AppendLine(std::string& out, const std::string& line) {
  if (line.empty()) return;
  out += (out.empty() ? "" : "\r\n") + line;
}

}  // namespace

void CmdEventLogInit(TAdminSession& s, const TStringList&) {
  SendLog(s, avEvents, "EventLogInit", "logEvent", true);
}
void CmdErrorLogInit(TAdminSession& s, const TStringList&) {
  SendLog(s, avErrors, "ErrorLogInit", "logError", false);
}

void CmdBlacklistInit(TAdminSession& s, const TStringList&) {
  ViewInit(s, avBlacklist, [&] {
    TStringList id, date, player, ip, pc, match, note;
    if (s.AdminRead("acctBlacklist")) {
      for (const std::string& key : SplitString(BlacklistEntries().GetKeyList(), '\n')) {
        std::string k = key;
        if (!k.empty() && k.back() == '\r') k.pop_back();
        ZRHold<TBlacklistData> e = BlacklistEntries().GetKey<TBlacklistData>(k);
        if (!e) continue;
        id.Add(e->ID());
        date.Add(e->Date());
        player.Add(e->Player());
        ip.Add(e->IP());
        pc.Add(e->PC());
        match.Add(e->Match());
        note.Add(e->Note());
      }
    }
    TStringList p;
    Add(p, "Command", "\"BlacklistInit\"");
    Add(p, "ID", JSONArray(id, true));
    Add(p, "Date", JSONArray(date, true));
    Add(p, "Player", JSONArray(player, true));
    Add(p, "IP", JSONArray(ip, true));
    Add(p, "PC", JSONArray(pc, true));
    Add(p, "Match", JSONArray(match, true));
    Add(p, "Note", JSONArray(note, true));
    s.SendPacket(p);
  });
}

void CmdBlacklistAction(TAdminSession& s, const TStringList& p) {
  const std::string action = p.Values("Action");
  std::string answer;
  bool save = false;
  if (action == "AddAccounts") {
    const TStringList names = ParseJSONArray(p.Values("Accounts"));
    for (int i = 0; i < names.Count(); ++i)
      AddEntry(NowText(), names[i], "", "", "Any", p.Values("Note"));
    save = true;
  } else if (action == "AddConnections") {
    const TStringList ids = ParseJSONArray(p.Values("IDs"));
    TPlayerSessionsView& view = PlayerSessionsView();
    for (int i = 0; i < ids.Count(); ++i) {
      TPlayerConnRow row;
      if (!view.Row(ids[i], row)) continue;
      AddEntry(NowText(), p.Values("Player") == "Yes" ? row.player : "",
               p.Values("IP") == "Yes" ? row.values[5] : "", p.Values("PC") == "Yes" ? row.pc : "",
               p.Values("Match"), p.Values("Note"));
    }
    save = true;
  } else if (action == "Add") {
    AddEntry(p.Values("Date"), p.Values("Player"), p.Values("IP"), p.Values("PC"),
             p.Values("Match"), p.Values("Note"));
    save = true;
  } else if (action == "Edit") {
    const std::string key = p.Values("BLID");
    ZRHold<TBlacklistData> e = BlacklistEntries().GetKey<TBlacklistData>(key);
    if (!e) {
      s.AdminMessage(NotFound(key));
      return;
    }
    e->SetDate(p.Values("Date"));
    e->SetPlayer(p.Values("Player"));
    e->SetIP(p.Values("IP"));
    e->SetPC(p.Values("PC"));
    e->SetMatch(p.Values("Match"));
    e->SetNote(p.Values("Note"));
    e.Release();
    BroadcastBlacklistUpdate(key, "Ref");
    save = true;
  } else if (action == "Remove") {
    const TStringList keys = ParseJSONArray(p.Values("BLIDs"));
    for (int i = 0; i < keys.Count(); ++i) {
      if (BlacklistEntries().RemoveKey(keys[i])) {
        BroadcastBlacklistUpdate(keys[i], "Del");
        save = true;
      } else {
        AppendLine(answer, NotFound(keys[i]));
      }
    }
  }
  if (save) AppendLine(answer, SaveBlacklist().error);
  if (!answer.empty()) s.AdminMessage(answer);
}

void CmdEMailListsInit(TAdminSession& s, const TStringList&) {
  ViewInit(s, avEMailLists, [&] {
    TStringList names;
    std::vector<TStringList> lists;
    if (s.AdminRead("acctEmail") && s.AdminRead("acctEmailList")) {
      for (std::string key : SplitString(EMailLists().GetKeyList(), '\n')) {
        if (!key.empty() && key.back() == '\r') key.pop_back();
        if (key.empty()) continue;
        // A list removed since the key snapshot is left out, names and lists alike.
        ZRHold<TEMailData> e = EMailLists().GetKey<TEMailData>(key);
        if (!e) continue;
        names.Add(e->ID());
        lists.push_back(e->Addresses());
      }
    }
    TStringList p;
    Add(p, "Command", "\"EMailListsInit\"");
    Add(p, "Names", JSONArray(names, true));
    for (size_t i = 0; i < lists.size(); ++i)
      Add(p, "List" + std::to_string(i), JSONArray(lists[i], true));
    s.SendPacket(p);
  });
}

void CmdEMailListsAction(TAdminSession& s, const TStringList& p) {
  const std::string action = p.Values("Action");
  const std::string name = p.Values("Name");
  TStringList addresses = ParseJSONArray(p.Values("List"));
  addresses.Sort();
  std::string text;
  for (int i = 0; i < addresses.Count(); ++i) text += addresses[i] + "\r\n";
  if (action == "Add" && Trim(name).empty()) {
    s.AdminMessage("Error: EMail list name is empty");
    return;
  }
  if (action == "Add") {
    if (!EMailLists().AddKeyObject(name, std::make_shared<TEMailData>(name, text))) {
      s.AdminMessage("Error: EMail list \"" + name + "\" already exists");
      return;
    }
  } else if (action == "Del" || action == "Ref") {
    ZRHold<TEMailData> e = EMailLists().GetKey<TEMailData>(name);
    if (!e) {
      s.AdminMessage("Error: EMail list \"" + name + "\" not found");
      return;
    }
    if (action == "Ref") {
      e->SetEList(text);
      e.Release();
    } else {
      e.Release();
      EMailLists().RemoveKey(name);
    }
  }
  BroadcastEMailListsUpdate(name, action);
  (void)SaveEMailLists();  // its failure is in the error log
}

void CmdEMailListsSend(TAdminSession& s, const TStringList& p) {
  auto send = [](std::string_view to, std::string_view cc, std::string_view bcc,
                 std::string_view subject, std::string_view body,
                 std::string& error) { AdminHost().SendMail(to, cc, bcc, subject, body, error); };
  const std::string to = p.Values("To"), cc = p.Values("CC"), bcc = p.Values("BCC");
  const std::string subject = p.Values("Subject"), body = p.Values("Body");
  // No header may carry a line break: it would add headers of the sender's choosing.
  for (const std::string* h : {&to, &cc, &bcc, &subject}) {
    if (h->find_first_of("\r\n") != std::string::npos) {
      s.AdminMessage("Emails sent: 0\r\nError: a header field holds a line break");
      return;
    }
  }
  int count = 0;
  std::string error;
  if (p.Values("Separate") == "Yes") {
    for (const std::string& part : SplitString(to, ',')) {
      const std::string address = Trim(part);
      if (address.empty()) continue;
      send(address, "", "", subject, body, error);
      if (!error.empty()) break;
      ++count;
    }
  } else {
    send(to, cc, bcc, subject, body, error);
    if (error.empty()) count = 1;
  }
  s.AdminMessage("Emails sent: " + std::to_string(count) +
                 (error.empty() ? "" : "\r\nError: " + error));
}

void CmdLobbyMessage(TAdminSession& s, const TStringList& p) {
  const std::string message = p.Values("Message");
  if (Trim(message).empty()) {
    s.AdminMessage("Error: No message specified");
    return;
  }
  if (!Globals().Running()) {
    s.AdminMessage("Error: Game server is not running");
    return;
  }
  if (SysVar(vtLobbyChatSave).bValue() && SysVar(vtLogAdminChat).bValue())
    LogData().AddChat("", "*Admin*", message);
  AdminHost().SendLobbyChat("*Admin*", SysVar(vtChatColorAdmin).sValue(), message);
  s.AdminMessage("Message broadcast to lobby chat");
}

}  // namespace zr

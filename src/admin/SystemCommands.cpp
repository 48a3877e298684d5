// Game server control, the settings editor, the thread list and database compaction.
#include <algorithm>
#include <cctype>
#include "platform/Seams.h"

#include "accounts/Accounts.h"
#include "accounts/AccountsStore.h"
#include "accounts/Blacklist.h"
#include "accounts/EMails.h"
#include "accounts/PData.h"
#include "admin/AdminCommandsInternal.h"
#include "admin/AdminData.h"
#include "admin/AdminPushes.h"
#include "admin/AdminServices.h"
#include "admin/SettingEffects.h"
#include "crash/CrashServices.h"
#include "foundation/ChatFilters.h"
#include "foundation/GameTypes.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/LanguageDB.h"
#include "foundation/SettingValidation.h"
#include "foundation/SysSettings.h"
#include "foundation/SystemDB.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "net/Listeners.h"
#include "players/Mail.h"
#include "ring/RingGameSettings.h"
#include "ring/RingGames.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/Tournaments.h"

namespace zr {

namespace {

void Add(TStringList& p, std::string_view name, std::string_view json) {
  p.Add(std::string(name) + "=" + std::string(json));
}

std::string JSONArrayOf(const std::vector<std::string>& items) {
  TStringList l;
  for (const std::string& i : items) l.Add(i);
  return JSONArray(l, true);
}

// The status packet, then the text, to this console only.
void StatusAndMessage(TAdminSession& s, const std::string& text) {
  s.SendPacket(BuildStatusUpdate());
  s.AdminMessage(text);
}

void PauseLists(const char* command) {
  RingGamesGUIQueue().QueueAdd(command, "*");
  TournamentsGUIQueue().QueueAdd(command, "*");
}

std::string RunControl(std::string (IAdminHost::*control)()) {
  PauseLists("Pause");
  std::string text;
  try {
    text = (AdminHost().*control)();
  } catch (const std::exception& e) {
    text = e.what();
  }
  PauseLists("Resume");
  return text;
}

const std::vector<std::string> kPostFlopPicks = {"Min", "20%", "25%", "30%", "33%", "35%",
                                                 "40%", "45%", "50%", "55%", "60%", "65%",
                                                 "67%", "70%", "75%", "80%", "Pot", "Max"};
const std::vector<std::string> kPreFlopPicks = {"Min", "2½bb", "3bb", "3½bb", "4bb", "4½bb",
                                                "5bb", "5½bb", "6bb", "Pot",  "Max"};

const std::vector<std::string>& PickFor(const TSysVar& v) {
  static const std::vector<std::string> none;
  const std::string& k = v.Key();
  if (k.size() == 17 && StartsText("PSPostFlopButton", k) && k[16] >= '1' && k[16] <= '4')
    return kPostFlopPicks;
  if (k.size() == 16 && StartsText("PSPreFlopButton", k) && k[15] >= '1' && k[15] <= '4')
    return kPreFlopPicks;
  return none;
}

bool IsListMemo(const TSysVar& v, bool& commaSep) {
  commaSep = false;
  switch (v.VarType()) {
    case vtAPIWhitelist:
    case vtDupeIPWhitelist:
    case vtMaxWhitelist:
      commaSep = true;
      return true;
    case vtChatEmoticons:
    case vtChatFilter:
      return true;
    default:
      return false;
  }
}

// The first n characters of UTF-8 text (a character is a code point).
std::string FirstChars(const std::string& text, size_t n) {
  size_t i = 0;
  for (size_t count = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == n) break;
  }
  return text.substr(0, i);
}

// "#RRGGBB": the form the client parses.
bool ColorText(std::string_view t) {
  if (t.size() != 7 || t[0] != '#') return false;
  return std::all_of(t.begin() + 1, t.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string SysKey(const TSysVar& v) { return "sys" + v.Key(); }

}  // namespace

ZR_DEFINE_SEAM(IAdminHost, TNullAdminHost, AdminHost, BindAdminHost);

const TVarType kColorTheme[16] = {
    vtClientColorBackground,   vtClientColorBackgroundText,
    vtClientColorWindow,       vtClientColorWindowText,
    vtClientColorList,         vtClientColorListText,
    vtClientColorListDisabled, vtChatColorAdmin,
    vtChatColorSystem,         vtChatColorDealer,
    vtChatColorPlayer,         vtChatColorObserver,
    vtClientColorButton,       vtClientColorButtonBorder,
    vtClientColorButtonText,   vtClientColorButtonDisabled,
};

std::string SystemEditCheck(const TAdminSession& s, const TSysVar* v, bool modify) {
  if (!v) return "System setting not found";
  if (!RemoteEditable(*v)) return "This property can only be changed in the service manager";
  if (Globals().Running() && !OnlineEditable(*v))
    return "This property cannot be changed while game server is online";
  if (!s.AdminRead(SysKey(*v))) return "You do not have read or write access to this property";
  if (modify && !s.AdminWrite(SysKey(*v))) return "You do not have write access to this property";
  return {};
}

void CmdServerStart(TAdminSession& s, const TStringList&) {
  std::string text;
  if (!s.AdminWrite("sysStartButton"))
    text = "You do not have write access to the Start feature";
  else if (Globals().Running())
    text = "Poker server is already online";
  else
    text = RunControl(&IAdminHost::StartServer);
  if (!text.empty()) StatusAndMessage(s, text);
}

void CmdServerStop(TAdminSession& s, const TStringList&) {
  std::string text;
  if (!s.AdminWrite("sysStopButton"))
    text = "You do not have write access to the Stop feature";
  else if (!Globals().Running())
    text = "Poker server is already offline";
  else
    text = RunControl(&IAdminHost::StopServer);
  if (!text.empty()) StatusAndMessage(s, text);
}

void CmdSystemInit(TAdminSession& s, const TStringList&) {
  TStringList keys, values, descs, helps, live, sm, rights;
  const std::vector<TSysVar*>& list = SysVarList();
  for (const TSysVar* v : list) {
    const bool readable = v->IsHeader() || s.AdminRead(SysKey(*v));
    keys.Add(v->Key());
    values.Add(readable ? SettingDisplayValue(*v) : std::string());
    descs.Add(v->Desc());
    helps.Add(v->Help());
    live.Add(YesNo(OnlineEditable(*v)));
    sm.Add(YesNo(RemoteEditable(*v)));
    rights.Add(YesNo(readable));
  }
  TStringList p;
  Add(p, "Command", "\"SystemInit\"");
  Add(p, "Count", std::to_string(list.size()));
  Add(p, "Key", JSONArray(keys, true));
  Add(p, "Value", JSONArray(values, true));
  Add(p, "Desc", JSONArray(descs, true));
  Add(p, "Help", JSONArray(helps, true));
  Add(p, "LiveEdit", JSONArray(live, true));
  Add(p, "SMEdit", JSONArray(sm, true));
  Add(p, "Rights", JSONArray(rights, true));
  s.SendPacket(p);
}

void CmdSystemEditRequest(TAdminSession& s, const TStringList& packet) {
  const TSysVar* v = FindSysVar(packet.Values("Key"));
  const std::string error = SystemEditCheck(s, v, false);
  if (!error.empty()) {
    s.AdminMessage(error);
    return;
  }
  TStringList p;
  Add(p, "Command", "\"SystemEdit\"");
  Add(p, "Key", JSONString(v->Key()));
  Add(p, "Desc", JSONString(v->Desc()));
  // A secret's value never leaves the server; an empty answer keeps it as it is, and
  // "Secret" tells the dialog to offer its own clear control.
  Add(p, "Value", JSONString(SecretSetting(*v) ? std::string() : v->sValue()));
  Add(p, "Type", JSONString(EditTypeName(v->EditType())));
  if (SecretSetting(*v)) Add(p, "Secret", JSONString("Yes"));
  if (v->EditType() == etPick) Add(p, "Pick", JSONArrayOf(PickFor(*v)));
  if (v->EditType() == etMemo) {
    bool comma = false;
    const bool isList = IsListMemo(*v, comma);
    Add(p, "IsList", JSONString(YesNo(isList)));
    Add(p, "CommaSep", JSONString(YesNo(comma)));
  }
  s.SendPacket(p);
}

void CmdSystemEdit(TAdminSession& s, const TStringList& packet) {
  TSysVar* v = FindSysVar(packet.Values("Key"));
  std::string error = SystemEditCheck(s, v, true);
  if (!error.empty()) {
    s.AdminMessage(error);
    return;
  }
  std::string value = packet.Values("Value");
  // Clearing a secret is a field of its own: no value a password could equal empties it.
  const bool clear = packet.Values("Clear") == "Yes";
  if (clear) {
    if (!SecretSetting(*v)) {
      s.AdminMessage("Only a secret setting is cleared with Clear; send its value instead");
      return;
    }
    if (!value.empty()) {
      s.AdminMessage("A clear carries no value");
      return;
    }
  } else if (SecretSetting(*v) && value.empty()) {
    return;  // the dialog never had the value
  }
  if (v->EditType() == etHash && !clear) {
    value = StoredHashValue(value);
    if (value.empty()) {
      s.AdminMessage("This property accepts only a stored password hash");
      return;
    }
  }
  switch (v->VarType()) {
    case vtInternetURL:
      if (value == "*Lookup*") {
        const TPublicAddress found = LookupPublicAddress();
        if (!found.error.empty()) {
          s.AdminMessage("Internet URL not changed: " + found.error);
          return;
        }
        value = found.address;
      }
      break;
    case vtChatFilter:
      value = NormalizeFilterList(value);
      break;
    case vtSiteDescription:
      value = FirstChars(value, 500);
      break;
    default:
      break;
  }
  const bool running = Globals().Running();
  if (running) {
    error = ValidateSetting(*v, value);
    if (!error.empty()) {
      s.AdminMessage(error);
      return;
    }
  }
  const bool wasEnabled = v->VarType() == vtCallbackEnable && v->bValue();
  if (error = v->SaveValue(value); !error.empty()) {
    s.AdminMessage(error);
    return;
  }
  switch (v->VarType()) {
    case vtCallbackEnable:
      if (running && !wasEnabled && v->bValue()) AdminHost().ResetCallbacks();
      break;
    case vtLanguage1:
    case vtLanguage2:
    case vtLanguage3:
    case vtLanguage4:
    case vtLanguage5:
      BroadcastLanguageStatus();
      break;
    default:
      break;
  }
  ApplySettingEffects(*v);
}

void CmdSystemColorTheme(TAdminSession& s, const TStringList& packet) {
  const std::string action = packet.Values("Action");
  if (action == "Get") {
    TStringList descs, colors;
    for (TVarType t : kColorTheme) {
      descs.Add(SysVar(t).Desc());
      colors.Add(SysVar(t).sValue());
    }
    TStringList p;
    Add(p, "Command", "\"SystemColorTheme\"");
    Add(p, "Count", "16");
    Add(p, "Setting", JSONArray(descs, true));
    Add(p, "Color", JSONArray(colors, true));
    s.SendPacket(p);
  } else if (action == "Set") {
    // Entries beyond the array's end keep their colours.
    const TStringList colors = ParseJSONArray(packet.Values("Color"));
    std::string refused;
    for (int i = 0; i < 16 && i < colors.Count(); ++i) {
      TSysVar& v = SysVar(kColorTheme[i]);
      if (colors[i] == v.sValue()) continue;
      std::string error;
      if (!s.AdminWrite(SysKey(v)))
        error = "You do not have write access to this property";
      else if (!ColorText(colors[i]))
        error = "Invalid color " + colors[i];
      if (!error.empty()) {
        refused += (refused.empty() ? "" : "\r\n") + v.Key() + ": " + error;
        continue;
      }
      if (error = v.SaveValue(colors[i]); !error.empty()) {
        refused += (refused.empty() ? "" : "\r\n") + v.Key() + ": " + error;
        continue;
      }
      BroadcastSystemUpdate(v);
    }
    if (!refused.empty()) s.AdminMessage(refused);
  }
}

void CmdSystemThreads(TAdminSession& s, const TStringList&) {
  TStringList ids, names;
  for (const std::string& line : SplitString(ProcessThreadIDs(), '\n')) {
    const std::string id = Trim(line);
    if (id.empty()) continue;
    std::string text = ThreadDescriptionText(static_cast<ThreadId>(StrToInt64Def(id, 0)));
    std::string name;
    if (StartsText("thread $", text)) {
      name = "kernel thread";
    } else {
      const size_t cut = text.find(" ($");
      name = cut == std::string::npos ? text : text.substr(0, cut);
    }
    ids.Add(id);
    names.Add(name);
  }
  TStringList p;
  Add(p, "Command", "\"SystemThreads\"");
  Add(p, "Count", std::to_string(ids.Count()));
  Add(p, "ID", JSONArray(ids, true));
  Add(p, "Name", JSONArray(names, true));
  s.SendPacket(p);
}

static TResult VacuumByName(const std::string& name, bool& known) {
  known = true;
  if (name == "Accounts.db") return AccountsManager().Vacuum();
  if (name == "AdminData.db") return AdminData().Vacuum();
  if (name == "Blacklist.db") return VacuumBlacklist();
  if (name == "EMailLists.db") return VacuumEMailLists();
  if (name == "Language.db") {
    std::string message;
    LanguageDB().Vacuum(message);
    return {message};
  }
  if (name == "PlayerData.db") return PlayerData().Vacuum();
  if (name == "RingGames.db") return {VacuumRingGames()};
  if (name == "System.db") return SystemDB().Vacuum();
  if (name == "Tournaments.db") return {VacuumTournaments()};
  known = false;
  return {};
}

void CmdVacuumDatabases(TAdminSession& s, const TStringList& packet) {
  const TStringList names = ParseJSONArray(packet.Values("Databases"));
  if (names.Count() == 0) {
    s.AdminMessage("No databases specified");
    return;
  }
  std::string out;
  for (int i = 0; i < names.Count(); ++i) {
    bool known = false;
    std::string line = VacuumByName(names[i], known).error;
    if (!known)
      line = "Unknown database: " + names[i];
    else if (line.empty())
      line = names[i] + " successfully vacuumed";
    out += (i ? "\r\n" : "") + line;
  }
  s.AdminMessage(out);
}

}  // namespace zr

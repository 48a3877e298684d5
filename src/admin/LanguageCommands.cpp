// The client texts' language columns: list, edit, copy, clear, and the XML language file.
#include <climits>
#include <map>

#include "admin/AdminCommandsInternal.h"
#include "admin/AdminPushes.h"
#include "admin/ConsoleFiles.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/LangSettings.h"
#include "foundation/LanguageDB.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"

namespace zr {

namespace {

const std::string kRoot(LanguageFileRoot);
const std::string kFileVersion(LanguageFileVersion);

void Add(TStringList& p, std::string_view name, std::string_view json) {
  p.Add(std::string(name) + "=" + std::string(json));
}

int Num(const TStringList& p, const char* name, int def) {
  const std::string v = Trim(p.Values(name));
  const int64_t n = StrToInt64Def(v, INT64_MIN);
  return n == INT64_MIN || n < INT32_MIN || n > INT32_MAX ? def : static_cast<int>(n);
}

std::string Lang(int slot) { return "lang" + std::to_string(slot); }

// Keys ["*"] selects every entry in list order; otherwise known keys in the order given.
std::vector<TLangVar*> Selected(const TStringList& p) {
  std::vector<TLangVar*> out;
  const TStringList keys = ParseJSONArray(p.Values("Keys"));
  if (keys.Count() == 1 && keys[0] == "*") {
    for (TLangVar* v : LangVarList())
      if (!v->IsHeader()) out.push_back(v);
  } else {
    for (int i = 0; i < keys.Count(); ++i) {
      if (keys[i].empty()) continue;
      if (TLangVar* v = FindLangVar(keys[i])) out.push_back(v);
    }
  }
  return out;
}

// A text is in force only once stored: a write the store refuses puts the stored texts back
// (LanguageDB), so the grids are sent what is in force after the write either way, and the
// administrator is told the store's error instead of a success line.
void PushUpdate(const std::vector<TLangVar*>& texts, int slot) {
  TStringList keys, values;
  for (TLangVar* v : texts) {
    keys.Add(v->Key());
    values.Add(v->Value(slot, true));
  }
  BroadcastLanguageUpdate(JSONArray(keys, true), JSONArray(values, true), slot);
}

}  // namespace

void CmdLanguageInit(TAdminSession& s, const TStringList&) {
  const TLangVarList& list = LangVarList();
  TStringList enable, keys, descs, helps;
  TStringList values[6];
  bool readable[6];
  for (int slot = 0; slot <= 5; ++slot) {
    enable.Add(YesNo(LanguageEnabled(slot)));
    readable[slot] = slot == 0 || s.AdminRead(Lang(slot));
  }
  for (TLangVar* v : list) {
    keys.Add(v->Key());
    descs.Add(v->Desc());
    helps.Add(v->Help());
    for (int slot = 0; slot <= 5; ++slot)
      values[slot].Add(!v->IsHeader() && !readable[slot] ? std::string("?") : v->Value(slot, true));
  }
  TStringList p;
  Add(p, "Command", "\"LanguageInit\"");
  Add(p, "Count", std::to_string(list.Count()));
  Add(p, "Enable", JSONArray(enable, true));
  Add(p, "Key", JSONArray(keys, true));
  Add(p, "Desc", JSONArray(descs, true));
  Add(p, "Help", JSONArray(helps, true));
  for (int slot = 0; slot <= 5; ++slot)
    Add(p, "Value" + std::to_string(slot), JSONArray(values[slot], true));
  s.SendPacket(p);
}

void CmdLanguageEdit(TAdminSession& s, const TStringList& p) {
  const std::string key = p.Values("Key");
  TLangVar* v = key.empty() ? nullptr : FindLangVar(key);
  if (!v) return;
  const int slot = Num(p, "Language", 0);
  if (!s.AdminWrite(Lang(slot))) {
    s.AdminMessage("You do not have write access to Language " + std::to_string(slot) + " column");
    return;
  }
  if (slot < 0 || slot > 5) return;  // no such column to change
  v->SetValue(slot, p.Values("Value"));
  const std::string error = LanguageDB().SaveSettings(*v);
  PushUpdate({v}, slot);
  if (!error.empty()) s.AdminMessage(error);
}

void CmdLanguageCopy(TAdminSession& s, const TStringList& p) {
  const int source = Num(p, "Source", -1), dest = Num(p, "Destination", -1);
  const std::string ss = std::to_string(source), ds = std::to_string(dest);
  std::string error;
  if (source < 0 || source > 5)
    error = "Only items in the Default or Language columns can be copied";
  else if (source == dest)
    error = "Destination column must be different than source column";
  else if (source > 0 && !s.AdminRead(Lang(source)))
    error = "You do not have access rights to Language " + ss + " column";
  else if (!s.AdminWrite(Lang(dest)))
    error = "You do not have write access to Language " + ds + " column";
  else if (Globals().Running() && LanguageEnabled(dest))
    error = "You must take the server offline before copying over active language settings";
  if (!error.empty()) {
    s.AdminMessage(error);
    return;
  }
  if (dest < 0 || dest > 5) return;
  std::vector<TLangVar*> texts = Selected(p);
  for (TLangVar* v : texts) v->SetValue(dest, v->Value(source, true));
  const std::string stored = LanguageDB().SaveSettingsList(texts);
  PushUpdate(texts, dest);
  if (!stored.empty()) s.AdminMessage(stored);
}

void CmdLanguageDelete(TAdminSession& s, const TStringList& p) {
  const int slot = Num(p, "Language", -1);
  std::string error;
  if (slot < 1 || slot > 5)
    error = "Only items in the Language columns can be deleted";
  else if (!s.AdminWrite(Lang(slot)))
    error = "You do not have write access to Language " + std::to_string(slot) + " column";
  else if (Globals().Running() && LanguageEnabled(slot))
    error = "You must take the server offline before deleting active language settings";
  if (!error.empty()) {
    s.AdminMessage(error);
    return;
  }
  std::vector<TLangVar*> texts = Selected(p);
  for (TLangVar* v : texts) v->SetValue(slot, "");
  const std::string stored = LanguageDB().SaveSettingsList(texts);
  PushUpdate(texts, slot);
  if (!stored.empty()) {
    s.AdminMessage(stored);
    return;
  }
  const TStringList keys = ParseJSONArray(p.Values("Keys"));
  const int count = keys.Count() == 1 && keys[0] == "*" ? LangVarList().Count() : keys.Count();
  s.AdminMessage("Items deleted: " + std::to_string(count));
}

void CmdLanguageExport(TAdminSession& s, const TStringList& p) {
  const std::string file = p.Values("File");
  std::string refusal;
  const std::string path = ExportTarget(s, file, p.Values("Overwrite") == "Yes", refusal);
  if (path.empty()) {
    s.AdminMessage(refusal);
    return;
  }
  const int slot = Num(p, "Language", 0);
  const std::string column =
      slot == 0 ? std::string("Default") : "Language " + std::to_string(slot);
  if (slot != 0 && (slot < 0 || slot > 5 || !s.AdminRead(Lang(slot)))) {
    s.AdminMessage("You do not have access rights to " + column + " column");
    return;
  }
  if (WriteConsoleText(path, LanguageFileText(slot)))
    s.AdminMessage(column + " settings saved to " + file);
  else
    s.AdminMessage("Error saving " + column + " settings to file: " + file);
}

void CmdLanguageImport(TAdminSession& s, const TStringList& p) {
  const int slot = Num(p, "Language", 0);
  if (slot == 0) return;
  const std::string ls = std::to_string(slot);
  if (!s.AdminWrite(Lang(slot)) || slot < 0 || slot > 5) {
    s.AdminMessage("You do not have write access to Language " + ls + " column");
    return;
  }
  if (Globals().Running() && LanguageEnabled(slot)) {
    s.AdminMessage("Cannot import into active language column while server is online");
    return;
  }
  const std::string file = p.Values("File");
  const std::string path = ConsoleFilePath(s, file);
  if (path.empty()) {
    s.AdminMessage(PathRefusal(file));
    return;
  }
  std::string text;
  TStringList xml;
  if (!ReadConsoleText(path, text) || !ParseSimpleXMLText(text, xml)) {
    s.AdminMessage("Error loading: " + file);
    return;
  }
  // Element paths are compared without regard to letter case: "<root><key>" -> value.
  std::map<std::string, std::string, TextLess> values;
  const std::string root = "<" + kRoot + ">";
  for (const std::string& line : xml) {
    const size_t eq = line.find(">=");
    if (eq == std::string::npos) continue;
    values.emplace(line.substr(0, eq + 1), line.substr(eq + 2));
  }
  auto version = values.find(root + "<Version>");
  if (version == values.end() || version->second.empty()) {
    s.AdminMessage("Selected file is not a valid Poker Corvane language settings file");
    return;
  }
  std::vector<TLangVar*> texts;
  for (TLangVar* v : LangVarList()) {
    if (v->IsHeader()) continue;
    auto it = values.find(root + "<" + v->Key() + ">");
    if (it == values.end()) continue;
    v->SetValue(slot, it->second);
    texts.push_back(v);
  }
  const std::string stored = LanguageDB().SaveSettingsList(texts);
  PushUpdate(texts, slot);
  if (!stored.empty()) {
    s.AdminMessage(stored);
    return;
  }
  std::string answer = "Language " + ls + " settings imported";
  if (version->second != kFileVersion)
    answer += "\rWarning: version " + version->second + " file was imported";
  s.AdminMessage(answer);
}

}  // namespace zr

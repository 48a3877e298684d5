// Accounts written to and read from console files: the settings file and the address list.
#include "accounts/AccountHooks.h"
#include "accounts/AccountSettings.h"
#include "accounts/Accounts.h"
#include "accounts/BalanceBound.h"
#include "accounts/CallbackQueue.h"
#include "accounts/NewAccount.h"
#include "accounts/PData.h"
#include "admin/AdminCommandsInternal.h"
#include "admin/ConsoleFiles.h"
#include "foundation/EventLog.h"
#include "foundation/Json.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"

namespace zr {

namespace {

constexpr const char* kFileVersion = "7.29";

std::string Header(const char* type) {
  return std::string("{\"FileType\":\"") + type + "\",\"Version\":\"" + kFileVersion + "\"}";
}

// Resolves File for writing and applies the overwrite rules; empty after answering.
std::string ExportPath(TAdminSession& s, const TStringList& p) {
  const std::string file = p.Values("File");
  std::string refusal;
  const std::string path = ExportTarget(s, file, p.Values("Overwrite") == "Yes", refusal);
  if (path.empty()) {
    s.AdminMessage(refusal);
    return {};
  }
  return path;
}

void Finish(TAdminSession& s, const std::string& path, const std::string& file,
            const std::string& body, const std::string& notes, const std::string& summary,
            bool bom) {
  std::string answer = notes;
  answer += (answer.empty() ? "" : "\r\n") +
            (WriteConsoleText(path, body, bom) ? summary : "Error saving " + file);
  s.AdminMessage(answer);
}

void Note(std::string& notes, const std::string& line) {
  notes += (notes.empty() ? "" : "\r\n") + line;
}

// The import's file as parsed lines (header first); empty after answering.
std::vector<TStringList> ReadRecords(TAdminSession& s, const TStringList& p, const char* type,
                                     const char* invalid) {
  const std::string file = p.Values("File");
  const std::string path = ConsoleFilePath(s, file);
  std::string text;
  if (path.empty() || !ReadConsoleText(path, text)) {
    s.AdminMessage(path.empty() ? PathRefusal(file) : "Error loading " + file);
    return {};
  }
  std::vector<TStringList> records;
  for (const std::string& line : TextLines(text))
    if (!Trim(line).empty()) records.push_back(ParseJSONObject(line));
  auto value = [](const TStringList& r, std::string_view name) {
    for (int i = 0; i < r.Count(); ++i)
      if (SameText(r.Names(i), name)) return r.ValueFromIndex(i);
    return std::string();
  };
  if (records.empty() || value(records[0], "FileType") != type) {
    s.AdminMessage(invalid);
    return {};
  }
  return records;
}

}  // namespace

void CmdAccountsExport(TAdminSession& s, const TStringList& p) {
  const std::string path = ExportPath(s, p);
  if (path.empty()) return;
  std::string body = Header("AccountSettings") + "\r\n", notes;
  int count = 0;
  const TStringList names = ParseJSONArray(p.Values("Accounts"));
  for (int i = 0; i < names.Count(); ++i) {
    ZRHold<TAccountData> acct = AccountList().GetKey<TAccountData>(names[i]);
    if (!acct) {
      Note(notes, "Player account not found: " + names[i]);
      continue;
    }
    if (!s.CanReadAcct(acct->Creator())) continue;
    TAcctSettings st;
    st.LoadFrom(*acct, false);
    acct.Release();
    // A row this console may not read leaves the server empty.
    for (auto& [name, row] : st.DBList.Items)
      if (!s.AdminRead(row->AdminKey)) row->Value.clear();
    body += PropsToJSON(st.DBList) + "\r\n";
    ++count;
  }
  Finish(s, path, p.Values("File"), body, notes, "Accounts exported: " + std::to_string(count),
         true);
}

void CmdAccountsExportEmails(TAdminSession& s, const TStringList& p) {
  const std::string path = ExportPath(s, p);
  if (path.empty()) return;
  const bool withNames = p.Values("Names") == "Yes";
  std::string body, notes;
  int count = 0;
  const TStringList names = ParseJSONArray(p.Values("Accounts"));
  for (int i = 0; i < names.Count(); ++i) {
    ZRHold<TAccountData> acct = AccountList().GetKey<TAccountData>(names[i]);
    if (!acct) {
      Note(notes, "Player account not found: " + names[i]);
      continue;
    }
    if (!s.CanReadAcct(acct->Creator())) continue;
    body += (withNames ? acct->Player() + " <" + acct->Email() + ">" : acct->Email()) + "\r\n";
    ++count;
  }
  Finish(s, path, p.Values("File"), body, notes, "Emails exported: " + std::to_string(count), true);
}

void CmdAccountsImport(TAdminSession& s, const TStringList& p) {
  const std::vector<TStringList> records =
      ReadRecords(s, p, "AccountSettings", "Invalid account settings import file");
  if (records.empty()) return;
  // Refused whole: every account would come back missing at the restart.
  if (std::string closed = AccountDoorError(); !closed.empty()) {
    s.AdminMessage(closed);
    return;
  }
  AccountsGUIQueue().QueueAdd("Pause", "*");
  std::string notes;
  int count = 0;
  const std::string admin = s.UserName();
  for (size_t r = 1; r < records.size(); ++r) {
    TAcctSettings st;
    // Only the rows this console may write come from the file (the profile, the password
    // hash and the balances above all); the others keep a new account's defaults.
    for (int i = 0; i < records[r].Count(); ++i) {
      TAcctProp* row = st.DBList.Find(records[r].Names(i));
      if (row && (row == &st.Player || s.AdminWrite(row->AdminKey)))
        row->Value = records[r].ValueFromIndex(i);
    }
    st.Creator.Value = admin;
    st.BlankFreeText();
    const std::string name = st.Player.Value;
    std::string error;
    if (!st.HashOK()) error = "Invalid password hash";
    if (error.empty()) error = st.Validate1(true, false);
    if (error.empty()) error = BalanceRowsError(st, nullptr, true);
    std::shared_ptr<TAccountData> created;
    if (error.empty()) {
      created = std::make_shared<TAccountData>(name);
      if (!AddNewAccount(name, created)) error = "Account already exists";
    }
    if (!error.empty()) {
      Note(notes, "Error importing \"" + name + "\": " + error);
      continue;
    }
    ZRHold<TAccountData> acct = AccountList().GetKey<TAccountData>(name);
    if (!acct) continue;  // removed again at once
    PlayerData().DeleteTransactions(name);
    st.SaveTo(*acct, true, "Import", "");
    acct->SaveAccount();
    acct.Release();
    AccountsGUIQueue().QueueAdd("Add", name);
    ++count;
    if (SysVar(vtCallbackEnable).bValue() && SysVar(vtCallbackNewAccount).bValue())
      CallbackQueue().QueueAdd({{"Event", "NewAccount"}, {"Player", name}, {"Source", "Import"}});
  }
  AccountsGUIQueue().QueueAdd("Resume", "*");
  Note(notes, "Accounts imported: " + std::to_string(count));
  s.AdminMessage(notes);
}

}  // namespace zr

namespace zr {

void CmdAccountsExportNotes(TAdminSession& s, const TStringList& p) {
  const std::string path = ExportPath(s, p);
  if (path.empty()) return;
  std::string body = "{\"FileType\":\"AccountNotes\",\"Version\":\"" + std::string(kFileVersion) +
                     "\",\"Encrypted\":\"Yes\"}\r\n",
              notes;
  int count = 0;
  const TStringList names = ParseJSONArray(p.Values("Accounts"));
  for (int i = 0; i < names.Count(); ++i) {
    ZRHold<TAccountData> acct = AccountList().GetKey<TAccountData>(names[i]);
    if (!acct) {
      Note(notes, "Player account not found: " + names[i]);
      continue;
    }
    const bool readable = s.CanReadAcct(acct->Creator());
    acct.Release();
    if (!readable) continue;
    TStringList subject, color, chat, note, labels;
    const int n = PlayerData().GetNotesAPI(names[i], subject, color, chat, note, labels);
    // A file missing one player's notes would read as whole: nothing is written.
    if (n < 0) {
      s.AdminMessage(kPlayerDataUnreadableText);
      return;
    }
    // The stored list starts with the empty label of colour 0, which the import puts back.
    TStringList named;
    for (int k = 1; k < labels.Count(); ++k) named.Add(labels[k]);
    labels = named;
    // The name goes out as a JSON string, so no name can break the record's line.
    body += "{\"Player\":" + JSONString(names[i]) + ",\"Count\":" + std::to_string(n) +
            ",\"Label\":" + JSONArray(labels, true) + ",\"Subject\":" + JSONArray(subject, true) +
            ",\"Color\":" + JSONArray(color, true) + ",\"Chat\":" + JSONArray(chat, true) +
            ",\"Note\":" + JSONArray(note, true) + "}\r\n";
    ++count;
  }
  Finish(s, path, p.Values("File"), body, notes, "Accounts exported: " + std::to_string(count),
         true);
}

void CmdAccountsImportNotes(TAdminSession& s, const TStringList& p) {
  const std::vector<TStringList> records =
      ReadRecords(s, p, "AccountNotes", "Invalid player notes import file");
  if (records.empty()) return;
  if (std::string closed = PlayerData().DoorError(); !closed.empty()) {
    s.AdminMessage(closed);
    return;
  }
  auto value = [](const TStringList& r, std::string_view name) {
    for (int i = 0; i < r.Count(); ++i)
      if (SameText(r.Names(i), name)) return r.ValueFromIndex(i);
    return std::string();
  };
  // Stored form ("Yes") goes in unchanged; plain texts are scrambled on the way in.
  const bool plain = value(records[0], "Encrypted") != "Yes";
  const bool replace = p.Values("Replace") == "Yes";
  std::string notes;
  int count = 0;
  for (size_t r = 1; r < records.size(); ++r) {
    const TStringList& rec = records[r];
    std::string player = value(rec, "Player");
    std::string error;
    ZRHold<TAccountData> acct = AccountList().GetKey<TAccountData>(player);
    if (!acct) {
      error = "Account not found";
    } else {
      player = acct->Player();
      if (!s.CanWriteAcct(acct->Creator())) error = "Non-creator write access denied";
    }
    acct.Release();
    const int n = static_cast<int>(StrToInt64Def(value(rec, "Count"), 0));
    const TStringList subject = ParseJSONArray(value(rec, "Subject")),
                      color = ParseJSONArray(value(rec, "Color")),
                      chat = ParseJSONArray(value(rec, "Chat")),
                      note = ParseJSONArray(value(rec, "Note"));
    const TStringList labels = ParseJSONArray(value(rec, "Label"));
    if (error.empty() &&
        (subject.Count() != n || color.Count() != n || chat.Count() != n || note.Count() != n))
      error = "Array count mismatch";
    if (!error.empty()) {
      Note(notes, "Error importing notes for \"" + player + "\": " + error);
      continue;
    }
    if (replace) PlayerData().DeleteNotes(player, false);
    // Label items are names, never a stored form: saved as the list, whatever Encrypted
    // says. A record without labels removes the stored list.
    PlayerData().SaveNote(player, kLabelsSubject, "0", "Yes", LabelsNote(labels), true);
    for (int i = 0; i < n; ++i)
      PlayerData().SaveNote(player, subject[i], color[i], chat[i], note[i], plain);
    ++count;
  }
  Note(notes, "Accounts affected: " + std::to_string(count));
  s.AdminMessage(notes);
}

}  // namespace zr

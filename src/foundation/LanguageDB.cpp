#include "foundation/LanguageDB.h"

#include <cstdio>
#include <exception>
#include <mutex>

#include "foundation/SQLite3Utils.h"
#include "foundation/StoreErrors.h"
#include "foundation/StringList.h"
#include "foundation/TextUtils.h"

namespace zr {

namespace {

constexpr std::string_view kFile = "Language.db";
constexpr std::string_view kReplaceSQL =
    "REPLACE INTO Language (Property, Lang1, Lang2, Lang3, Lang4, Lang5) VALUES(?, ?, ?, ?, ?, ?)";

void LogError(const std::string& message) {
  if (!message.empty()) StoreErrors().Report(message);
}

}  // namespace

TLanguageDB::~TLanguageDB() { db_.Close(); }

void TLanguageDB::Close() {
  CSGuard g(lock_);
  dbReady_ = false;
  db_.Close();
}

void TLanguageDB::LoadSettings(const std::string& folder, std::string& message) {
  message.clear();
  if (dbReady_) return;
  TStoreOpenResult r = OpenStoreDatabase(
      db_, folder, kFile,
      {"CREATE TABLE Language (Property TEXT PRIMARY KEY, Lang1 TEXT, Lang2 TEXT, Lang3 TEXT, "
       "Lang4 TEXT, Lang5 TEXT)"});
  if (!r.ready) {
    message = r.error;
    return;
  }
  keyList_.clear();
  keyIndex_.clear();
  for (auto& l : langList_) l.clear();
  if (!r.created) {
    try {
      // The read scans the table and never meets its primary-key index: the whole file is
      // looked at first.
      CheckStoreIntact(StorePath(folder, kFile), kFile);
      auto st = db_.Prepare("SELECT Property, Lang1, Lang2, Lang3, Lang4, Lang5 FROM Language");
      while (NextRow(*st, kFile)) {
        keyIndex_.emplace(st->ColumnText(0), keyList_.size());
        keyList_.push_back(st->ColumnText(0));
        for (int n = 0; n < 5; ++n)
          langList_[static_cast<size_t>(n)].push_back(st->ColumnText(n + 1));
      }
    } catch (...) {
      db_.Close();
      throw;
    }
  }
  dbReady_ = true;
}

bool TLanguageDB::ReadStoredSettings(TLangVar& data) {
  if (data.IsHeader()) return false;
  auto it = keyIndex_.find(data.Key());
  if (it == keyIndex_.end()) {
    for (int n = 1; n <= 5; ++n) data.SetValue(n, "");
    return false;
  }
  for (int n = 1; n <= 5; ++n) data.SetValue(n, langList_[static_cast<size_t>(n - 1)][it->second]);
  return true;
}

void TLanguageDB::ReadSettings(TLangVar& data) {
  if (!ReadStoredSettings(data) && !data.IsHeader()) SaveSettings(data);
}

std::string TLanguageDB::WriteRow(TSQLite3Statement& st, const TLangVar& data,
                                  std::string_view what) {
  st.BindText(1, data.Key());
  for (int n = 1; n <= 5; ++n) st.BindText(n + 1, data.Value(n, true));
  const int rc = st.Step();
  // SQLite's message is read before the reset replaces it.
  std::string error =
      WriteStepOK(rc) ? std::string() : StepErrorText(kFile, what, rc, StepErrorMessage(db_, rc));
  st.Reset();
  return error;
}

void TLanguageDB::Stored(const std::vector<TLangVar*>& texts) {
  for (const TLangVar* data : texts) {
    if (!data || data->Key().empty()) continue;
    auto [it, added] = keyIndex_.emplace(data->Key(), keyList_.size());
    if (added) {
      keyList_.push_back(data->Key());
      for (auto& l : langList_) l.emplace_back();
    }
    for (int n = 1; n <= 5; ++n)
      langList_[static_cast<size_t>(n - 1)][it->second] = data->Value(n, true);
  }
}

std::vector<TLanguageDB::TSlots> TLanguageDB::StoredSlots(
    const std::vector<TLangVar*>& texts) const {
  std::vector<TSlots> out(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    if (!texts[i]) continue;
    auto it = keyIndex_.find(texts[i]->Key());
    if (it == keyIndex_.end()) continue;
    for (size_t n = 0; n < 5; ++n) out[i][n] = langList_[n][it->second];
  }
  return out;
}

void TLanguageDB::PutBack(const std::vector<TLangVar*>& texts, const std::vector<TSlots>& slots) {
  for (size_t i = 0; i < texts.size(); ++i)
    if (texts[i] && !texts[i]->IsHeader() && !texts[i]->Key().empty())
      for (int n = 1; n <= 5; ++n) texts[i]->SetValue(n, slots[i][static_cast<size_t>(n - 1)]);
}

std::string TLanguageDB::SaveSettings(TLangVar& data) {
  if (data.Key().empty()) return {};
  std::string message;
  std::vector<TSlots> before;
  {
    CSGuard g(lock_);
    if (!dbReady_) return {};
    try {
      auto st = db_.Prepare(kReplaceSQL);
      message = WriteRow(*st, data, "step");
    } catch (const std::exception& e) {
      message = std::string("Language.db write error: ") + e.what();
    }
    if (message.empty())
      Stored({&data});
    else
      before = StoredSlots({&data});
  }
  if (!message.empty()) PutBack({&data}, before);
  LogError(message);
  return message;
}

std::string TLanguageDB::SaveSettingsList(const std::vector<TLangVar*>& dataList) {
  if (dataList.empty()) return {};
  std::string message;
  std::vector<TSlots> before;
  {
    CSGuard g(lock_);
    if (!dbReady_) return {};
    try {
      auto st = db_.Prepare(kReplaceSQL);
      TSQLite3Transaction tr(db_);
      for (const TLangVar* data : dataList) {
        if (!data || data->Key().empty()) continue;
        message = WriteRow(*st, *data, "write");
        if (!message.empty()) break;
      }
      // After a failed row the guard is left uncommitted and rolls the whole batch back;
      // a failed commit is rolled back by CommitStoreTransaction.
      if (message.empty()) message = CommitStoreTransaction(db_, kFile).error;
    } catch (const std::exception& e) {
      message = std::string("Language.db write error: ") + e.what();
    }
    if (message.empty())
      Stored(dataList);
    else
      before = StoredSlots(dataList);
  }
  if (!message.empty()) PutBack(dataList, before);
  LogError(message);
  return message;
}

void TLanguageDB::Vacuum(std::string& message) {
  message.clear();
  CSGuard g(lock_);
  if (!dbReady_) {
    message = "Langauge.db not open";
    return;
  }
  message = VacuumStore(db_, kFile).error;
}

void TLanguageDB::LockDatabase(bool dbLock) {
  const std::thread::id self = std::this_thread::get_id();
  if (dbLock) {
    lock_.Enter();
    consoleHolder_ = self;
    ++consoleHolds_;
  } else if (consoleHolder_.load() == self) {
    if (--consoleHolds_ == 0) consoleHolder_ = std::thread::id();
    lock_.Leave();
  }
}

TLanguageDB& LanguageDB() {
  // Never destroyed: a console thread may still write while the process ends.
  static TLanguageDB* db = new TLanguageDB;
  return *db;
}

// --- Language file -------------------------------------------------------------------

std::string LanguageFileText(int slot) {
  const std::string root(LanguageFileRoot);
  std::string out = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<" + root + ">\r\n  <Version>" +
                    std::string(LanguageFileVersion) + "</Version>\r\n";
  for (TLangVar* v : LangVarList()) {
    if (v->IsHeader()) continue;
    out += "  <" + v->Key() + ">" + XMLEscape(v->Value(slot, true)) + "</" + v->Key() + ">\r\n";
  }
  out += "</" + root + ">\r\n";
  return out;
}

bool ExportLanguageFile(const std::string& fileName, int slot) {
  std::string text = LanguageFileText(slot);
  FILE* f = std::fopen(fileName.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

TLanguageImport ImportLanguageFile(TLanguageDB& db, const std::string& fileName, int slot) {
  TLanguageImport result;
  if (slot < 1 || slot > 5) return result;
  TStringList lines;
  if (!ParseSimpleXML(fileName, lines)) {
    result.status = TLanguageImport::liUnreadable;
    return result;
  }
  const std::string rootPath = "<" + std::string(LanguageFileRoot) + ">";
  result.version = lines.Values(rootPath + "<Version>");
  if (result.version.empty()) {
    result.status = TLanguageImport::liInvalid;
    return result;
  }
  for (TLangVar* v : LangVarList()) {
    if (v->IsHeader()) continue;
    int i = lines.IndexOfName(rootPath + "<" + v->Key() + ">");
    if (i < 0) continue;
    v->SetValue(slot, lines.ValueFromIndex(i));
    result.texts.push_back(v);
  }
  result.error = db.SaveSettingsList(result.texts);
  result.status = result.error.empty() ? TLanguageImport::liImported : TLanguageImport::liNotSaved;
  return result;
}

}  // namespace zr

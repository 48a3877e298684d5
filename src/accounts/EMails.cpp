#include "accounts/EMails.h"

#include <sqlite3.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <system_error>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/SQLite3Utils.h"
#include "foundation/StoreHealth.h"
#include "foundation/SQLite3Wrap.h"

namespace zr {

namespace {

constexpr const char* kCreateTable = "CREATE TABLE Emails (Name TEXT PRIMARY KEY, List TEXT)";
constexpr const char* kFile = "EMailLists.db";

TCriticalSection& FileLock() {
  static TCriticalSection* cs = new TCriticalSection;
  return *cs;
}

// Set by a load that found (or made) a file of this version; nothing else is ever written.
std::atomic<bool> gLoaded{false};

std::string FilePath() { return StorePath(Globals().DataFolder(), kFile); }

}  // namespace

TEMailData::TEMailData(std::string id, std::string_view elist) : id_(std::move(id)), elist_(elist) {}

std::string TEMailData::ID() const { return id_; }

std::string TEMailData::EList() const {
  ReadGuard g(Lock());
  return elist_.Text();
}

void TEMailData::SetEList(std::string_view elist) {
  TStringList lines(elist);
  WriteGuard g(Lock());
  elist_ = std::move(lines);
}

TStringList TEMailData::Addresses() const {
  ReadGuard g(Lock());
  return elist_;
}

ZRObjectList& EMailLists() {
  static ZRObjectList* list = new ZRObjectList;  // lives to program end
  return *list;
}

std::string LoadEMailLists() {
  CSGuard g(FileLock());
  gLoaded.store(false);
  const std::string path = FilePath();
  TSQLite3Database db;
  if (StoreFileMissing(path)) {
    try {
      const TStoreOpenResult open = OpenStoreDatabase(db, Globals().DataFolder(), kFile, {kCreateTable});
      if (!open.ready) return open.error;
    } catch (const std::exception&) {
      return "Error creating database file: " + path;
    }
    gLoaded.store(true);
    return {};
  }
  const TStoreOpenResult open = OpenStoreDatabase(db, Globals().DataFolder(), kFile, {});
  if (!open.ready) return open.error;
  EMailLists().Clear(true);
  auto st = db.Prepare("SELECT Name, List FROM Emails");
  while (st->Step() == kSQLiteRow) {
    std::string name = st->ColumnText(0);
    const TStringList addresses = ParseJSONArray(st->ColumnText(1));
    EMailLists().AddKeyObject(name, std::make_shared<TEMailData>(name, addresses.Text()));
  }
  gLoaded.store(true);
  return {};
}

std::string SaveEMailLists() {
  CSGuard g(FileLock());
  if (!gLoaded.load()) return "Error updating EMailLists.db";
  std::vector<ZRObjectPtr> lists;
  for (const auto& e : EMailLists().LockList()) lists.push_back(e.obj);
  EMailLists().UnlockList();

  TSQLite3Database db;
  try {
    db.Open(FilePath(), SQLITE_OPEN_READWRITE);  // never creates a file
    TSQLite3Transaction transaction(db);  // rolls back on every failure
    db.Execute("DELETE FROM Emails");
    auto st = db.Prepare("INSERT INTO Emails (Name, List) VALUES (?, ?)");
    for (const ZRObjectPtr& obj : lists) {
      auto list = OpenHold(std::dynamic_pointer_cast<TEMailData>(obj));
      if (!list) continue;  // removed meanwhile
      const std::string name = list->ID();
      const TStringList addresses = list->Addresses();
      list.Release();
      st->BindText(1, name);
      st->BindText(2, JSONArray(addresses, true));
      const int code = st->StepAndReset();
      if (!WriteStepOK(code)) {
        throw ESQLite3Error("SQLite3 error: " + db.ErrorMessage());
      }
    }
    st.reset();
    transaction.Commit();
  } catch (const std::exception& e) {
    LogData().AddError(std::string("EMailLists.db update failed: ") + e.what());
    NoteStoreWrite(kFile, e.what(), true);
    return "Error updating EMailLists.db";
  }
  NoteStoreWrite(kFile, "");
  return {};
}

void LockEMailLists(bool lock) {
  if (lock) {
    FileLock().Enter();
  } else {
    FileLock().Leave();
  }
}

std::string VacuumEMailLists() {
  CSGuard g(FileLock());
  return VacuumStoreFile(FilePath(), kFile);
}

}  // namespace zr

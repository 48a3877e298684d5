#include "accounts/EMails.h"

#include <sqlite3.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <system_error>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/SQLite3Utils.h"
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

TResult LoadEMailLists() {
  CSGuard g(FileLock());
  gLoaded.store(false);
  const TResult loaded =
      LoadWholeStore(Globals().DataFolder(), kFile, kCreateTable, [](TSQLite3Database& db) {
        EMailLists().Clear(true);
        auto st = db.Prepare("SELECT Name, List FROM Emails");
        while (st->Step() == kSQLiteRow) {
          std::string name = st->ColumnText(0);
          const TStringList addresses = ParseJSONArray(st->ColumnText(1));
          EMailLists().AddKeyObject(name, std::make_shared<TEMailData>(name, addresses.Text()));
        }
      });
  gLoaded.store(loaded.Ok());
  return loaded;
}

TResult SaveEMailLists() {
  CSGuard g(FileLock());
  if (!gLoaded.load()) return {"Error updating EMailLists.db"};
  std::vector<std::vector<std::string>> rows;
  for (ZRHold<TEMailData>& list : EMailLists().Snapshot<TEMailData>())
    rows.push_back({list->ID(), JSONArray(list->Addresses(), true)});
  return RewriteStoreTable(FilePath(), kFile, "Emails", {"Name", "List"}, rows);
}

void LockEMailLists(bool lock) {
  if (lock) {
    FileLock().Enter();
  } else {
    FileLock().Leave();
  }
}

TResult VacuumEMailLists() {
  CSGuard g(FileLock());
  return VacuumStoreFile(FilePath(), kFile);
}

}  // namespace zr

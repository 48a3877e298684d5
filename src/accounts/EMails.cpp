#include "accounts/EMails.h"

#include <sqlite3.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/SQLite3Utils.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/WholeStore.h"

namespace zr {

namespace {

// Lives to program end.
TWholeStore& Store() {
  static TWholeStore* store =
      new TWholeStore("EMailLists.db", "CREATE TABLE Emails (Name TEXT PRIMARY KEY, List TEXT)");
  return *store;
}

}  // namespace

TEMailData::TEMailData(std::string id, std::string_view elist)
    : id_(std::move(id)), elist_(elist) {}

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
  return Store().Load(EMailLists(), "SELECT Name, List FROM Emails", [](TSQLite3Statement& st) {
    std::string name = st.ColumnText(0);
    const TStringList addresses = ParseJSONArray(st.ColumnText(1));
    EMailLists().AddKeyObject(name, std::make_shared<TEMailData>(name, addresses.Text()));
  });
}

TResult SaveEMailLists() {
  return Store().Save("Emails", {"Name", "List"}, [] {
    TWholeStore::TRows rows;
    for (ZRHold<TEMailData>& list : EMailLists().Snapshot<TEMailData>())
      rows.push_back({list->ID(), JSONArray(list->Addresses(), true)});
    return rows;
  });
}

void LockEMailLists(bool lock) { Store().Lock(lock); }

TResult VacuumEMailLists() { return Store().Vacuum(); }

}  // namespace zr

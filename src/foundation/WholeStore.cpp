#include "foundation/WholeStore.h"

#include <utility>

#include "foundation/Globals.h"
#include "foundation/SQLite3Utils.h"

namespace zr {

TWholeStore::TWholeStore(std::string fileName, std::string createSQL)
    : file_(std::move(fileName)), createSQL_(std::move(createSQL)) {}

std::string TWholeStore::Path() const { return StorePath(Globals().DataFolder(), file_); }

TResult TWholeStore::Load(ZRObjectList& registry, std::string_view select,
                          const std::function<void(TSQLite3Statement&)>& row) {
  CSGuard g(lock_);
  loaded_.store(false);
  const TResult loaded =
      LoadWholeStore(Globals().DataFolder(), file_, createSQL_, [&](TSQLite3Database& db) {
        registry.Clear(true);
        auto st = db.Prepare(select);
        while (NextRow(*st, file_)) row(*st);
      });
  loaded_.store(loaded.Ok());
  return loaded;
}

TResult TWholeStore::Save(std::string_view table, const std::vector<std::string>& columns,
                          const std::function<TRows()>& rows) {
  CSGuard g(lock_);
  if (!loaded_.load()) return {"Error updating " + file_};
  return RewriteStoreTable(Path(), file_, table, columns, rows());
}

void TWholeStore::Lock(bool lock) {
  if (lock) {
    lock_.Enter();
  } else {
    lock_.Leave();
  }
}

TResult TWholeStore::Vacuum() {
  CSGuard g(lock_);
  return VacuumStoreFile(Path(), file_);
}

}  // namespace zr

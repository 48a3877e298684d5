#pragma once
// A store kept whole in memory and rewritten whole on every save (the blacklist, the e-mail
// lists): its file lock, whether a load found or made a file of this version (no other file
// is ever written), and its load, save, copy lock and vacuum.
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Locks.h"
#include "foundation/Result.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/ZRObject.h"

namespace zr {

class TWholeStore {
 public:
  using TRows = std::vector<std::vector<std::string>>;

  // fileName in the data folder; createSQL makes its one table.
  TWholeStore(std::string fileName, std::string createSQL);

  // LoadWholeStore under the file lock: the registry is emptied, then row() is called on
  // each row the select answers and files the entry it makes.
  TResult Load(ZRObjectList& registry, std::string_view select,
               const std::function<void(TSQLite3Statement&)>& row);
  // RewriteStoreTable of the rows answers (read under the file lock); refused with
  // "Error updating <file>" unless a load found or made the file.
  TResult Save(std::string_view table, const std::vector<std::string>& columns,
               const std::function<TRows()>& rows);
  // Held by the console while it copies the file.
  void Lock(bool lock);
  TResult Vacuum();

 private:
  std::string Path() const;

  const std::string file_;
  const std::string createSQL_;
  TCriticalSection lock_;
  std::atomic<bool> loaded_{false};
};

}  // namespace zr

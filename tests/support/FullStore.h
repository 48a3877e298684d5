#pragma once
// A store file that cannot grow, as on a full disk: while one of these lives, every SQLite
// connection opened on a file of that name gets max_page_count set to the file's present
// size, so the first write needing another page fails with SQLITE_FULL (code 13, "database
// or disk is full"). Open the store again after making this object, so its connection takes
// the limit.
#include <sqlite3.h>

#include <atomic>
#include <string>

namespace zr::test {

class ScopedFullStore {
 public:
  explicit ScopedFullStore(std::string fileName) : name_(std::move(fileName)) {
    current_.store(this);
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Limit));
  }
  ~ScopedFullStore() {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Limit));
    current_.store(nullptr);
  }
  ScopedFullStore(const ScopedFullStore&) = delete;
  ScopedFullStore& operator=(const ScopedFullStore&) = delete;

 private:
  static int Limit(sqlite3* db, const char**, const void*) {
    const ScopedFullStore* self = current_.load();
    const char* file = sqlite3_db_filename(db, "main");
    if (!self || !file) return SQLITE_OK;
    const std::string path(file);
    if (path.size() < self->name_.size() ||
        path.compare(path.size() - self->name_.size(), self->name_.size(), self->name_) != 0)
      return SQLITE_OK;
    // The limit never goes below the pages the file already has.
    sqlite3_exec(db, "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr);
    return SQLITE_OK;
  }

  const std::string name_;
  static inline std::atomic<const ScopedFullStore*> current_{nullptr};
};

}  // namespace zr::test

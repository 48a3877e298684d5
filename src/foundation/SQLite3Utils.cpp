#include "foundation/SQLite3Utils.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "foundation/EventLog.h"
#include "foundation/StoreHealth.h"
#include "foundation/Text.h"

namespace zr {

namespace {

// Anything at the path that is not a readable regular file is refused with its real
// cause; SQLite would otherwise answer "unable to open database file" for all of them.
void CheckStoreFile(const std::string& path, const std::string& name) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw ESQLite3Error(name + " cannot be opened: " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw ESQLite3Error(name + " is a directory, not a database file");
  if (!S_ISREG(st.st_mode)) throw ESQLite3Error(name + " is not a regular file");
  if (::access(path.c_str(), R_OK) != 0)
    throw ESQLite3Error(name + " cannot be read: " + std::strerror(errno));
}

// A store that is a link whose target is gone (a folder not mounted, moved or renamed)
// would be created empty behind it, or fail with SQLite's "unable to open database file":
// it is named with the link instead.
void CheckStoreLink(const std::string& path, const std::string& name) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return;
  if (::stat(path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR)) return;
  std::error_code ec;
  const std::string target = std::filesystem::read_symlink(path, ec).string();
  throw ESQLite3Error(name + " is a link to " + target + ", which does not exist");
}

std::string CodeText(std::string_view fileName, std::string_view what, int code,
                     const std::string& msg) {
  return std::string(fileName) + " " + std::string(what) + " error, SQLite code " + IntToStr(code) +
         " (" + msg + ")";
}

}  // namespace

bool StoreFileMissing(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode) && st.st_size == 0;
}

std::string StorePath(const std::string& folder, std::string_view fileName) {
  std::string p = folder;
  if (!p.empty() && p.back() != '/') p += '/';
  p.append(fileName);
  return p;
}

TStoreOpenResult OpenStoreDatabase(TSQLite3Database& db, const std::string& folder,
                                   std::string_view fileName,
                                   const std::vector<std::string>& createSQL) {
  TStoreOpenResult r;
  const std::string path = StorePath(folder, fileName);
  const std::string name(fileName);
  try {
    CheckStoreLink(path, name);
    bool create = StoreFileMissing(path);
    if (!create) {
      CheckStoreFile(path, name);
      db.Open(path);
      // A creation interrupted in its commit leaves bytes and a journal; SQLite rolls the
      // journal back at the first read, leaving a database without a single table, which
      // holds nothing and is created like an empty file.
      TSQLite3Statement tables(db, "SELECT COUNT(*) FROM sqlite_master");
      create = NextRow(tables, name) && tables.ColumnText(0) == "0";
    }
    if (!create) {
      std::string version;
      bool found = false;
      {
        TSQLite3Statement q(db, "SELECT Name, Value FROM Meta");
        // A damaged page ends the rows early: that is damage, not an unknown format.
        while (NextRow(q, name)) {
          if (!found && SameText(q.ColumnText(0), "Version")) {
            version = q.ColumnText(1);
            found = true;
          }
        }
      }
      if (version == kStoreVersion) {
        r.ready = true;
        return r;
      }
      db.Close();
      r.error = version.empty() ? "Unknown " + name + " format found"
                                : "Unexpected " + name + " version found: " + version;
      return r;
    }
    if (!db.Connected()) db.Open(path);
    TSQLite3Transaction t(db);
    db.Execute("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
    db.Execute("INSERT INTO Meta (Name, Value) VALUES('Version', '7.00')");
    for (const std::string& sql : createSQL) db.Execute(sql);
    t.Commit();
    r.ready = true;
    r.created = true;
    return r;
  } catch (...) {
    db.Close();
    throw;
  }
}

void RequireStoreTables(TSQLite3Database& db, std::string_view fileName,
                        std::initializer_list<std::string_view> tables) {
  std::string missing;
  {
    TSQLite3Statement q(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
    for (std::string_view table : tables) {
      q.BindText(1, table);
      const bool found = q.Step() == kSQLiteRow && q.ColumnText(0) != "0";
      q.Reset();
      if (!found) {
        missing = table;
        break;
      }
    }
  }
  if (missing.empty()) return;
  db.Close();
  throw ESQLite3Error(std::string(fileName) + " lacks its " + missing + " table");
}

bool NextRow(TSQLite3Statement& st, std::string_view fileName) {
  const int rc = st.Step();
  if (rc == kSQLiteRow) return true;
  if (rc == kSQLiteDone) return false;
  sqlite3* db = st.Handle() ? sqlite3_db_handle(st.Handle()) : nullptr;
  const std::string message =
      db && sqlite3_errcode(db) == rc ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  const int primary = rc & 0xFF;
  const bool damaged = primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
  throw ESQLite3Error(std::string(fileName) + (damaged ? " is damaged: " : " cannot be read: ") +
                      message);
}

void CheckStoreIntact(const std::string& path, std::string_view fileName) {
  // A connection of its own: one that ran the check cannot checkpoint after it switches to
  // the write-ahead log ("database table is locked").
  TSQLite3Database db;
  db.Open(path, SQLITE_OPEN_READONLY);
  TSQLite3Statement q(db, "PRAGMA quick_check");
  std::string first;
  // Read to the end: a statement left unfinished holds its read until finalized.
  for (bool row = NextRow(q, fileName); row; row = NextRow(q, fileName))
    if (first.empty()) first = q.ColumnText(0);
  // The report's lines joined: the refusal is one line.
  std::replace(first.begin(), first.end(), '\n', ' ');
  if (first != "ok") throw ESQLite3Error(std::string(fileName) + " is damaged: " + first);
}

std::string StepErrorText(std::string_view fileName, std::string_view what, int code,
                          std::string_view message) {
  return std::string(fileName) + " " + std::string(what) + " error, code " + IntToStr(code) + " (" +
         std::string(message) + ")";
}

std::string StoreFailureReason(const std::string& error) {
  const size_t code = error.find(" code ");
  const size_t open = code == std::string::npos ? code : error.find(" (", code);
  if (open != std::string::npos && error.back() == ')')
    return error.substr(open + 2, error.size() - open - 3);
  const size_t colon = error.find(": ");
  return colon == std::string::npos ? error : error.substr(colon + 2);
}

std::string StepErrorMessage(const TSQLite3Database& db, int code) noexcept {
  if (db.Connected() && sqlite3_errcode(db.Handle()) == code) return sqlite3_errmsg(db.Handle());
  return sqlite3_errstr(code);
}

bool StoreTransactionAlive(const TSQLite3Database& db) noexcept {
  return db.Connected() && !sqlite3_get_autocommit(db.Handle());
}

TResult CommitStoreTransaction(TSQLite3Database& db, std::string_view fileName) noexcept {
  try {
    db.Commit();
    int code = db.ErrorCode();
    return {code == 0 ? std::string() : CodeText(fileName, "commit", code, db.ErrorMessage())};
  } catch (const std::exception& e) {
    std::string text = db.Connected() && db.ErrorCode() != 0
                           ? CodeText(fileName, "commit", db.ErrorCode(), db.ErrorMessage())
                           : std::string(fileName) + " commit error: " + e.what();
    if (db.TransactionOpen()) {
      try {
        db.Rollback();
      } catch (const std::exception&) {
        // Close() rolls back whatever is still open.
      }
    }
    return {text};
  }
}

void UseTextCollation(TSQLite3Database& db) {
  db.CheckConnected();
  const auto compare = [](void*, int n1, const void* a, int n2, const void* b) {
    return CompareText(std::string_view(static_cast<const char*>(a), static_cast<size_t>(n1)),
                       std::string_view(static_cast<const char*>(b), static_cast<size_t>(n2)));
  };
  db.CheckResult(sqlite3_create_collation_v2(db.Handle(), kTextCollation, SQLITE_UTF8, nullptr,
                                             +compare, nullptr));
}

void UseWriteAheadLog(TSQLite3Database& db, std::string_view fileName) noexcept {
  const std::string name(fileName);
  try {
    std::string mode;
    {
      TSQLite3Statement q(db, "PRAGMA journal_mode=WAL");
      if (q.Step() == kSQLiteRow) mode = q.ColumnText(0);
    }
    if (!SameText(mode, "wal")) {
      LogData().AddError(
          name + " keeps its rollback journal: the write-ahead log was refused (journal mode " +
          mode + ")");
      return;
    }
    db.Execute("PRAGMA synchronous=FULL");
  } catch (const std::exception& e) {
    LogData().AddError(name + " keeps its rollback journal: the write-ahead log was refused (" +
                       e.what() + ")");
  }
}

TResult CheckpointStore(TSQLite3Database& db, std::string_view fileName) noexcept {
  try {
    if (!db.Connected()) return {};
    {
      TSQLite3Statement mode(db, "PRAGMA journal_mode");
      if (mode.Step() != kSQLiteRow || !SameText(mode.ColumnText(0), "wal")) return {};
    }
    TSQLite3Statement q(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    const int rc = q.Step();
    // The row: busy (1 when the log could not be copied whole), log frames, copied frames.
    if (rc == kSQLiteRow && q.ColumnText(0) == "0") return {};
    if (rc != kSQLiteRow) throw ESQLite3Error("SQLite3 error: " + db.ErrorMessage());
    return {std::string(fileName) + " checkpoint error: the write-ahead log is busy"};
  } catch (const std::exception& e) {
    return {std::string(fileName) + " checkpoint error: " + e.what()};
  }
}

TResult CopyStoreFile(const std::string& source, const std::string& copy) noexcept {
  auto fail = [&](std::string why) {
    ::unlink(copy.c_str());
    return TResult{std::move(why)};
  };
  const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return {std::string("cannot create the copy: ") + std::strerror(errno)};
  ::close(fd);
  try {
    TSQLite3Database from, to;
    from.Open(source, SQLITE_OPEN_READONLY);
    to.Open(copy, SQLITE_OPEN_READWRITE);
    // The copy is read once and removed: no journal beside it, no syncs.
    to.Execute("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF");
    sqlite3_backup* b = sqlite3_backup_init(to.Handle(), "main", from.Handle(), "main");
    if (!b) return fail(to.ErrorMessage());
    const int rc = sqlite3_backup_step(b, -1);
    const int finished = sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
      return fail(finished != SQLITE_OK ? to.ErrorMessage() : std::string(sqlite3_errstr(rc)));
    if (finished != SQLITE_OK) return fail(to.ErrorMessage());
    to.Close();
    return {};
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

TResult VacuumStore(TSQLite3Database& db, std::string_view fileName) noexcept {
  try {
    if (TResult r = CheckpointStore(db, fileName); !r.error.empty()) return r;
    db.Execute("VACUUM");
    int code = db.ErrorCode();
    if (code != 0) return {CodeText(fileName, "vacuum", code, db.ErrorMessage())};
    return CheckpointStore(db, fileName);
  } catch (const std::exception& e) {
    return {std::string(fileName) + " vacuum error: " + e.what()};
  }
}

TResult VacuumStoreFile(const std::string& path, std::string_view fileName) noexcept {
  try {
    TSQLite3Database db;
    db.Open(path, SQLITE_OPEN_READWRITE);
    return VacuumStore(db, fileName);
  } catch (const std::exception& e) {  // the file would not open
    return {std::string(fileName) + " vacuum error: " + e.what()};
  }
}

TResult LoadWholeStore(const std::string& folder, std::string_view fileName,
                       const std::string& createSQL,
                       const std::function<void(TSQLite3Database&)>& read) {
  const std::string path = StorePath(folder, fileName);
  TSQLite3Database db;
  if (StoreFileMissing(path)) {
    try {
      const TStoreOpenResult open = OpenStoreDatabase(db, folder, fileName, {createSQL});
      if (!open.ready) return {open.error};
    } catch (const std::exception&) {
      return {"Error creating database file: " + path};
    }
    return {};
  }
  const TStoreOpenResult open = OpenStoreDatabase(db, folder, fileName, {});
  if (!open.ready) return {open.error};
  // The read scans one table; its index and the free pages are looked at here.
  CheckStoreIntact(path, fileName);
  read(db);
  return {};
}

TResult RewriteStoreTable(const std::string& path, std::string_view fileName,
                          std::string_view table, const std::vector<std::string>& columns,
                          const std::vector<std::vector<std::string>>& rows) noexcept {
  const std::string name(fileName);
  try {
    std::string insert = "INSERT INTO " + std::string(table) + " (";
    std::string marks;
    for (size_t i = 0; i < columns.size(); ++i) {
      insert += (i ? ", " : "") + columns[i];
      marks += i ? ", ?" : "?";
    }
    insert += ") VALUES (" + marks + ")";
    TSQLite3Database db;
    db.Open(path, SQLITE_OPEN_READWRITE);  // never creates a file
    TSQLite3Transaction transaction(db);   // rolls back on every failure
    db.Execute("DELETE FROM " + std::string(table));
    auto st = db.Prepare(insert);
    for (const std::vector<std::string>& row : rows) {
      for (size_t i = 0; i < row.size(); ++i) st->BindText(static_cast<int>(i + 1), row[i]);
      if (!WriteStepOK(st->StepAndReset()))
        throw ESQLite3Error("SQLite3 error: " + db.ErrorMessage());
    }
    st.reset();
    transaction.Commit();
  } catch (const std::exception& e) {
    LogData().AddError(name + " update failed: " + e.what());
    NoteStoreWrite(fileName, e.what(), true);
    return {"Error updating " + name};
  }
  NoteStoreWrite(fileName, "");
  return {};
}

}  // namespace zr

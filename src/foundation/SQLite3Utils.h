#pragma once
// The layout rule every store file follows: a table Meta(Name, Value) holding the row
// Version "7.00"; a missing file is created with Meta and the store's own tables; a file
// without that row, or of another version, is refused and left as it is.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Result.h"
#include "foundation/SQLite3Wrap.h"

namespace zr {

inline constexpr std::string_view kStoreVersion = "7.00";

struct TStoreOpenResult {
  bool ready = false;    // open at version 7.00, or just created
  bool created = false;  // the file was missing (or empty) and now holds the new tables
  std::string error;     // refusal text when not ready, else empty
};

// The data folder (with or without a trailing separator) joined with the file name.
std::string StorePath(const std::string& folder, std::string_view fileName);

// True when nothing is at the path, or an empty regular file (what an interrupted creation
// leaves): the store is created there. Anything else is opened, and refused when unusable.
bool StoreFileMissing(const std::string& path);

// Opens folder + fileName into db (closing db first).
// - Existing file, Version "7.00": ready; db stays open for the store to read.
// - Existing file, other version: error "Unexpected <file> version found: <version>".
// - Existing file, no Version row: error "Unknown <file> format found".
// - Missing or empty file, or a database without any table (what a creation killed in its
//   commit leaves once SQLite has rolled its journal back): created (owner-only permissions)
//   with Meta, the Version row and the store's createSQL statements, in one transaction.
// A refused file is closed again without a single write. SQLite failures (a file without
// a Meta table, a file that is not a database) raise ESQLite3Error, db closed, as do a
// path that is no readable regular file ("<file> is a directory, not a database file",
// "<file> cannot be opened: <reason>", "<file> cannot be read: <reason>") and a damaged
// Meta table ("<file> is damaged: <SQLite's text>").
TStoreOpenResult OpenStoreDatabase(TSQLite3Database& db, const std::string& folder,
                                   std::string_view fileName,
                                   const std::vector<std::string>& createSQL);

// Raises ESQLite3Error "<file> lacks its <table> table" (db closed) unless every table
// exists, for a store that reads none of them at open.
void RequireStoreTables(TSQLite3Database& db, std::string_view fileName,
                        std::initializer_list<std::string_view> tables);

// Steps a read statement once: true when a row is ready, false when the read has ended.
// Any other result raises ESQLite3Error "<file> is damaged: <SQLite's message>" (a damaged
// page answers SQLITE_CORRUPT, which must not read as the end of the table) or "<file>
// cannot be read: <message>": a store read in part would later be saved over whole.
bool NextRow(TSQLite3Statement& st, std::string_view fileName);

// Runs "PRAGMA quick_check" on the store file at path and raises ESQLite3Error "<file> is
// damaged: <first problem>" unless it answers "ok": a damaged index or page the store's own
// reads never touch. Opens the file read-only for it.
void CheckStoreIntact(const std::string& path, std::string_view fileName);

// True for the step results of a successful write (0 and done).
inline bool WriteStepOK(int rc) { return rc == kSQLiteOK || rc == kSQLiteDone; }

// "<file> <what> error, code <n> (<message>)": a write statement's failed step in its store's
// words, with SQLite's message, which the caller reads right after the step (a later
// statement replaces it).
std::string StepErrorText(std::string_view fileName, std::string_view what, int code,
                          std::string_view message);
// The cause a store's write error text names: SQLite's message in the parentheses after
// the code ("database or disk is full"), or the text after the first ": ".
std::string StoreFailureReason(const std::string& error);
// SQLite's message for the connection's last result, or for the code when it has none.
std::string StepErrorMessage(const TSQLite3Database& db, int code) noexcept;

// True while SQLite still holds the transaction open. Some failed steps (a full disk, an
// I/O error) end it, with everything stepped in it: nothing of it can be committed then.
bool StoreTransactionAlive(const TSQLite3Database& db) noexcept;

// Commits the open transaction. Refuses with
// "<file> commit error, SQLite code <n> (<message>)"; a transaction the failed commit left
// open is rolled back so that the next one can begin. Never raises.
TResult CommitStoreTransaction(TSQLite3Database& db, std::string_view fileName) noexcept;

// Gives the connection the collation ZRTEXT: names compared as every registry compares them
// (CompareText, letter case ignored in every script, where SQLite's NOCASE folds A-Z only).
// Raises ESQLite3Error when SQLite refuses it.
inline constexpr const char* kTextCollation = "ZRTEXT";
void UseTextCollation(TSQLite3Database& db);

// Puts a loaded store in write-ahead-log mode with every commit synced (durable across
// power loss when the commit returns): a commit writes and syncs the log instead of
// creating, syncing and deleting a journal. A file system that refuses the mode (no shared
// memory) leaves the store in rollback mode, with one error line naming the file.
void UseWriteAheadLog(TSQLite3Database& db, std::string_view fileName) noexcept;

// Copies every commit of a store in write-ahead-log mode into its own file and empties the
// log, so that the file alone holds them (a copy of it misses nothing); the caller holds
// the store's lock. Does nothing for a store in rollback mode. Refuses with
// "<file> checkpoint error: <message>".
TResult CheckpointStore(TSQLite3Database& db, std::string_view fileName) noexcept;

// Copies the store file at source into a new file at copy (owner-only; refused when
// something is there already) with SQLite's online backup, in one read: the copy holds
// every commit, also those still in the write-ahead log, whatever another process holds
// on the file. Refuses with the reason and leaves no copy behind.
TResult CopyStoreFile(const std::string& source, const std::string& copy) noexcept;

// Runs VACUUM (a store in write-ahead-log mode is checkpointed before and after, so its own
// file shrinks). Refuses with "<file> vacuum error, SQLite code <n> (<message>)" when SQLite
// reports a code, or "<file> vacuum error: <message>" for any other failure.
// The caller holds the store's own lock and answers its own "not open" text first.
TResult VacuumStore(TSQLite3Database& db, std::string_view fileName) noexcept;
// Opens an existing store file (never creating it) for one vacuum; an open failure refuses
// with fileName + " vacuum error: " + the message.
TResult VacuumStoreFile(const std::string& path, std::string_view fileName) noexcept;

// Loads a store kept whole in memory from folder + fileName. A missing file is created with
// createSQL and nothing is read (any failure refused with "Error creating database file: "
// + the path); an existing one is opened (refusals as OpenStoreDatabase's), checked whole
// (CheckStoreIntact) and handed to read, whose SQLite failures raise ESQLite3Error.
TResult LoadWholeStore(const std::string& folder, std::string_view fileName,
                       const std::string& createSQL,
                       const std::function<void(TSQLite3Database&)>& read);

// Replaces every row of one table of an existing store file (never creating it) with rows,
// each holding one text per column, in one transaction. A failure changes nothing: it is
// logged as "<file> update failed: <reason>", noted for the status, and refused with
// "Error updating <file>". A success is noted too.
TResult RewriteStoreTable(const std::string& path, std::string_view fileName,
                          std::string_view table, const std::vector<std::string>& columns,
                          const std::vector<std::vector<std::string>>& rows) noexcept;

}  // namespace zr

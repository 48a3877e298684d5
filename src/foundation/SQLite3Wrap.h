#pragma once
// Thin classes over the SQLite library. Every failure that SQLite reports through a result
// code becomes an ESQLite3Error; text crosses as UTF-8 in both directions.
//
// A connection and its statements are used by one thread at a time; each store serialises
// its own use with its own lock. Statements and blob handlers register with their
// connection: Close() finalizes those still alive (statements first, newest first), after
// which using them raises instead of touching freed SQLite handles.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_blob;

namespace zr {

class ESQLite3Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TSQLite3Statement;
class TSQLite3BlobHandler;

class TSQLite3Database {
 public:
  TSQLite3Database() = default;
  ~TSQLite3Database();
  TSQLite3Database(const TSQLite3Database&) = delete;
  TSQLite3Database& operator=(const TSQLite3Database&) = delete;

  // Closes first. flags 0: read-write, creating a missing file; other values are SQLite's
  // open flags. A file this call creates gets owner-only permissions (0600): stores hold
  // password hashes and secrets.
  void Open(const std::string& fileName, int flags = 0);
  // Rolls back an open transaction, finalizes what is still registered and closes.
  // Does nothing when closed. Never raises.
  void Close() noexcept;
  bool Connected() const { return handle_ != nullptr; }
  sqlite3* Handle() const { return handle_; }

  // Runs the whole text (one or more statements); no rows are returned.
  void Execute(const std::string& sql);
  void ExecSQL(const std::string& sql) { Execute(sql); }
  std::unique_ptr<TSQLite3Statement> Prepare(std::string_view sql);

  // "Transaction is already opened." / "No transaction is open" on misuse.
  void BeginTransaction();
  void Commit();
  void Rollback();
  bool TransactionOpen() const { return transactionOpen_; }

  int64_t LastInsertRowID() const;
  // The connection's last result code and message (0 and "not an error" after success).
  int ErrorCode() const;
  std::string ErrorMessage() const;

  std::unique_ptr<TSQLite3BlobHandler> BlobOpen(const std::string& table, const std::string& column,
                                                int64_t rowID, bool writeAccess);

  // Raise "SQLite3 error: database is not connected." / "SQLite3 error: " + SQLite's message.
  void CheckConnected() const;
  void CheckResult(int code) const;

 private:
  friend class TSQLite3Statement;
  friend class TSQLite3BlobHandler;
  void Register(TSQLite3Statement* s) { statements_.push_back(s); }
  void Register(TSQLite3BlobHandler* b) { blobs_.push_back(b); }
  void Unregister(TSQLite3Statement* s);
  void Unregister(TSQLite3BlobHandler* b);

  sqlite3* handle_ = nullptr;
  std::vector<TSQLite3Statement*> statements_;
  std::vector<TSQLite3BlobHandler*> blobs_;
  bool transactionOpen_ = false;
};

// SQLite's step results.
constexpr int kSQLiteOK = 0;
constexpr int kSQLiteRow = 100;
constexpr int kSQLiteDone = 101;

class TSQLite3Statement {
 public:
  // Prepares the first statement of the text on the connection.
  TSQLite3Statement(TSQLite3Database& owner, std::string_view sql);
  ~TSQLite3Statement();
  TSQLite3Statement(const TSQLite3Statement&) = delete;
  TSQLite3Statement& operator=(const TSQLite3Statement&) = delete;

  sqlite3_stmt* Handle() const { return handle_; }

  // Parameters count from 1. Texts are bound with their exact byte length and copied.
  void BindText(int index, std::string_view text);
  void BindText(const std::string& name, std::string_view text);
  // Binds without a copy: the text must stay unchanged until the parameter is bound again
  // or the bindings are cleared (a writer binding the values of records it still holds).
  void BindTextNoCopy(int index, std::string_view text);
  void BindInt(int index, int32_t v);
  void BindInt(const std::string& name, int32_t v);
  void BindInt64(int index, int64_t v);
  void BindInt64(const std::string& name, int64_t v);
  void BindDouble(int index, double v);
  void BindDouble(const std::string& name, double v);
  void BindNull(int index);
  void BindNull(const std::string& name);
  void BindBlob(int index, const void* data, int size);
  void BindBlob(const std::string& name, const void* data, int size);
  void BindZeroBlob(int index, int size);
  void BindZeroBlob(const std::string& name, int size);
  void ClearBindings();

  // SQLite's step code, unchecked: kSQLiteRow, kSQLiteDone or an error code.
  int Step();
  // Ready for another run; bindings stay. Result unchecked.
  int Reset();
  int StepAndReset();

  // Columns count from 0. NULL reads as the empty text.
  std::string ColumnText(int column) const;
  int ColumnCount() const;
  std::string ColumnName(int column) const;
  int ColumnType(int column) const;
  int32_t ColumnInt(int column) const;
  int64_t ColumnInt64(int column) const;
  double ColumnDouble(int column) const;
  const void* ColumnBlob(int column) const;
  int ColumnBytes(int column) const;

 private:
  friend class TSQLite3Database;
  sqlite3_stmt* Live() const;  // raises once the connection closed
  int ParamIndex(const std::string& name) const;
  void Finalize() noexcept;

  sqlite3_stmt* handle_ = nullptr;
  TSQLite3Database* owner_ = nullptr;
};

class TSQLite3BlobHandler {
 public:
  TSQLite3BlobHandler(TSQLite3Database& owner, const std::string& table, const std::string& column,
                      int64_t rowID, bool writeAccess);
  ~TSQLite3BlobHandler();
  TSQLite3BlobHandler(const TSQLite3BlobHandler&) = delete;
  TSQLite3BlobHandler& operator=(const TSQLite3BlobHandler&) = delete;

  int Bytes() const;
  void Read(void* buffer, int size, int offset);
  void Write(const void* buffer, int size, int offset);

 private:
  friend class TSQLite3Database;
  sqlite3_blob* Live() const;
  void Finalize() noexcept;

  sqlite3_blob* handle_ = nullptr;
  TSQLite3Database* owner_ = nullptr;
};

// Begins a transaction; rolls it back when the scope is left without Commit(), so an
// exception never leaves a transaction open for the next caller.
class TSQLite3Transaction {
 public:
  explicit TSQLite3Transaction(TSQLite3Database& db) : db_(db) { db_.BeginTransaction(); }
  ~TSQLite3Transaction();
  TSQLite3Transaction(const TSQLite3Transaction&) = delete;
  TSQLite3Transaction& operator=(const TSQLite3Transaction&) = delete;
  void Commit();

 private:
  TSQLite3Database& db_;
  bool done_ = false;
};

}  // namespace zr

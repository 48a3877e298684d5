#include "foundation/SQLite3Wrap.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace zr {

namespace {

const char* const kNotConnected = "SQLite3 error: database is not connected.";

// Names SQLite does not treat as a plain file path.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name[0] != ':' && name.rfind("file:", 0) != 0;
}

// Creates a missing file with owner-only permissions before SQLite opens it; SQLite gives
// its journal files the same mode as the database file.
void CreateOwnerOnly(const std::string& name) {
  int fd;
  do {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) ::close(fd);
  // Any failure (the file exists, the folder is missing) is left to SQLite to report.
}

int CheckedSize(size_t n) {
  if (n > static_cast<size_t>(INT_MAX))
    throw ESQLite3Error("SQLite3 error: string or blob too big");
  return static_cast<int>(n);
}

}  // namespace

// ---- TSQLite3Database

TSQLite3Database::~TSQLite3Database() { Close(); }

void TSQLite3Database::Open(const std::string& fileName, int flags) {
  Close();
  if ((flags == 0 || (flags & SQLITE_OPEN_CREATE)) && IsPlainFileName(fileName))
    CreateOwnerOnly(fileName);
  sqlite3* h = nullptr;
  int rc = flags == 0 ? sqlite3_open(fileName.c_str(), &h)
                      : sqlite3_open_v2(fileName.c_str(), &h, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = h ? sqlite3_errmsg(h) : sqlite3_errstr(rc);
    sqlite3_close(h);
    throw ESQLite3Error("SQLite3 error: " + msg);
  }
  // Another process reading the file (a backup, the sqlite3 shell) holds its lock only
  // briefly: a write waits for it instead of failing as if the disk had gone.
  sqlite3_busy_timeout(h, 5000);
  handle_ = h;
}

void TSQLite3Database::Close() noexcept {
  if (!handle_) return;
  if (transactionOpen_ && !sqlite3_get_autocommit(handle_))
    sqlite3_exec(handle_, "ROLLBACK;", nullptr, nullptr, nullptr);
  transactionOpen_ = false;
  while (!statements_.empty()) {
    TSQLite3Statement* s = statements_.back();
    statements_.pop_back();
    s->Finalize();
  }
  while (!blobs_.empty()) {
    TSQLite3BlobHandler* b = blobs_.back();
    blobs_.pop_back();
    b->Finalize();
  }
  sqlite3_close_v2(handle_);
  handle_ = nullptr;
}

void TSQLite3Database::CheckConnected() const {
  if (!handle_) throw ESQLite3Error(kNotConnected);
}

void TSQLite3Database::CheckResult(int code) const {
  if (code == SQLITE_OK) return;
  std::string msg = handle_ ? sqlite3_errmsg(handle_) : sqlite3_errstr(code);
  throw ESQLite3Error("SQLite3 error: " + msg);
}

void TSQLite3Database::Execute(const std::string& sql) {
  CheckConnected();
  CheckResult(sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, nullptr));
}

std::unique_ptr<TSQLite3Statement> TSQLite3Database::Prepare(std::string_view sql) {
  return std::make_unique<TSQLite3Statement>(*this, sql);
}

void TSQLite3Database::BeginTransaction() {
  if (transactionOpen_) throw ESQLite3Error("Transaction is already opened.");
  Execute("BEGIN TRANSACTION;");
  transactionOpen_ = true;
}

void TSQLite3Database::Commit() {
  if (!transactionOpen_) throw ESQLite3Error("No transaction is open");
  try {
    Execute("COMMIT;");
  } catch (...) {
    // A failed COMMIT may leave the transaction open (busy) or have ended it (I/O error).
    transactionOpen_ = handle_ && !sqlite3_get_autocommit(handle_);
    throw;
  }
  transactionOpen_ = false;
}

void TSQLite3Database::Rollback() {
  if (!transactionOpen_) throw ESQLite3Error("No transaction is open");
  if (handle_ && sqlite3_get_autocommit(handle_)) {
    // SQLite already rolled back on its own after an error.
    transactionOpen_ = false;
    return;
  }
  try {
    Execute("ROLLBACK;");
  } catch (...) {
    transactionOpen_ = handle_ && !sqlite3_get_autocommit(handle_);
    throw;
  }
  transactionOpen_ = false;
}

int64_t TSQLite3Database::LastInsertRowID() const {
  CheckConnected();
  return sqlite3_last_insert_rowid(handle_);
}

int TSQLite3Database::ErrorCode() const {
  CheckConnected();
  return sqlite3_errcode(handle_);
}

std::string TSQLite3Database::ErrorMessage() const {
  CheckConnected();
  return sqlite3_errmsg(handle_);
}

std::unique_ptr<TSQLite3BlobHandler> TSQLite3Database::BlobOpen(const std::string& table,
                                                                const std::string& column,
                                                                int64_t rowID, bool writeAccess) {
  return std::make_unique<TSQLite3BlobHandler>(*this, table, column, rowID, writeAccess);
}

void TSQLite3Database::Unregister(TSQLite3Statement* s) {
  auto it = std::find(statements_.begin(), statements_.end(), s);
  if (it != statements_.end()) statements_.erase(it);
}

void TSQLite3Database::Unregister(TSQLite3BlobHandler* b) {
  auto it = std::find(blobs_.begin(), blobs_.end(), b);
  if (it != blobs_.end()) blobs_.erase(it);
}

// ---- TSQLite3Statement

TSQLite3Statement::TSQLite3Statement(TSQLite3Database& owner, std::string_view sql) {
  owner.CheckConnected();
  owner.CheckResult(
      sqlite3_prepare_v2(owner.handle_, sql.data(), CheckedSize(sql.size()), &handle_, nullptr));
  if (!handle_) throw ESQLite3Error("SQLite3 error: no SQL statement in the text");
  owner_ = &owner;
  owner.Register(this);
}

TSQLite3Statement::~TSQLite3Statement() {
  if (owner_) owner_->Unregister(this);
  Finalize();
}

void TSQLite3Statement::Finalize() noexcept {
  if (handle_) sqlite3_finalize(handle_);
  handle_ = nullptr;
  owner_ = nullptr;
}

sqlite3_stmt* TSQLite3Statement::Live() const {
  if (!handle_ || !owner_) throw ESQLite3Error(kNotConnected);
  return handle_;
}

int TSQLite3Statement::ParamIndex(const std::string& name) const {
  return sqlite3_bind_parameter_index(Live(), name.c_str());
}

void TSQLite3Statement::BindText(int index, std::string_view text) {
  sqlite3_stmt* h = Live();
  // A null pointer would bind NULL; the empty text must stay a text.
  const char* data = text.data() ? text.data() : "";
  owner_->CheckResult(
      sqlite3_bind_text(h, index, data, CheckedSize(text.size()), SQLITE_TRANSIENT));
}
void TSQLite3Statement::BindText(const std::string& name, std::string_view text) {
  BindText(ParamIndex(name), text);
}

void TSQLite3Statement::BindTextNoCopy(int index, std::string_view text) {
  sqlite3_stmt* h = Live();
  const char* data = text.data() ? text.data() : "";
  owner_->CheckResult(sqlite3_bind_text(h, index, data, CheckedSize(text.size()), SQLITE_STATIC));
}

void TSQLite3Statement::BindInt(int index, int32_t v) {
  sqlite3_stmt* h = Live();
  owner_->CheckResult(sqlite3_bind_int(h, index, v));
}
void TSQLite3Statement::BindInt(const std::string& name, int32_t v) {
  BindInt(ParamIndex(name), v);
}

void TSQLite3Statement::BindInt64(int index, int64_t v) {
  sqlite3_stmt* h = Live();
  owner_->CheckResult(sqlite3_bind_int64(h, index, v));
}
void TSQLite3Statement::BindInt64(const std::string& name, int64_t v) {
  BindInt64(ParamIndex(name), v);
}

void TSQLite3Statement::BindDouble(int index, double v) {
  sqlite3_stmt* h = Live();
  owner_->CheckResult(sqlite3_bind_double(h, index, v));
}
void TSQLite3Statement::BindDouble(const std::string& name, double v) {
  BindDouble(ParamIndex(name), v);
}

void TSQLite3Statement::BindNull(int index) {
  sqlite3_stmt* h = Live();
  owner_->CheckResult(sqlite3_bind_null(h, index));
}
void TSQLite3Statement::BindNull(const std::string& name) { BindNull(ParamIndex(name)); }

void TSQLite3Statement::BindBlob(int index, const void* data, int size) {
  sqlite3_stmt* h = Live();
  static const char kEmpty = 0;
  owner_->CheckResult(sqlite3_bind_blob(h, index, data ? data : &kEmpty, size, SQLITE_TRANSIENT));
}
void TSQLite3Statement::BindBlob(const std::string& name, const void* data, int size) {
  BindBlob(ParamIndex(name), data, size);
}

void TSQLite3Statement::BindZeroBlob(int index, int size) {
  sqlite3_stmt* h = Live();
  owner_->CheckResult(sqlite3_bind_zeroblob(h, index, size));
}
void TSQLite3Statement::BindZeroBlob(const std::string& name, int size) {
  BindZeroBlob(ParamIndex(name), size);
}

void TSQLite3Statement::ClearBindings() {
  sqlite3_stmt* h = Live();
  owner_->CheckResult(sqlite3_clear_bindings(h));
}

int TSQLite3Statement::Step() { return sqlite3_step(Live()); }

int TSQLite3Statement::Reset() { return sqlite3_reset(Live()); }

int TSQLite3Statement::StepAndReset() {
  int rc = Step();
  Reset();
  return rc;
}

std::string TSQLite3Statement::ColumnText(int column) const {
  sqlite3_stmt* h = Live();
  const unsigned char* p = sqlite3_column_text(h, column);
  int n = sqlite3_column_bytes(h, column);
  if (!p || n <= 0) return std::string();
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

int TSQLite3Statement::ColumnCount() const { return sqlite3_column_count(Live()); }

std::string TSQLite3Statement::ColumnName(int column) const {
  const char* n = sqlite3_column_name(Live(), column);
  return n ? std::string(n) : std::string();
}

int TSQLite3Statement::ColumnType(int column) const { return sqlite3_column_type(Live(), column); }
int32_t TSQLite3Statement::ColumnInt(int column) const {
  return sqlite3_column_int(Live(), column);
}
int64_t TSQLite3Statement::ColumnInt64(int column) const {
  return sqlite3_column_int64(Live(), column);
}
double TSQLite3Statement::ColumnDouble(int column) const {
  return sqlite3_column_double(Live(), column);
}
const void* TSQLite3Statement::ColumnBlob(int column) const {
  return sqlite3_column_blob(Live(), column);
}
int TSQLite3Statement::ColumnBytes(int column) const {
  return sqlite3_column_bytes(Live(), column);
}

// ---- TSQLite3BlobHandler

TSQLite3BlobHandler::TSQLite3BlobHandler(TSQLite3Database& owner, const std::string& table,
                                         const std::string& column, int64_t rowID,
                                         bool writeAccess) {
  owner.CheckConnected();
  int rc = sqlite3_blob_open(owner.handle_, "main", table.c_str(), column.c_str(), rowID,
                             writeAccess ? 1 : 0, &handle_);
  if (rc != SQLITE_OK) {
    sqlite3_blob_close(
        handle_);  // SQLite may hand back a handle on failure; closing null is harmless
    handle_ = nullptr;
    owner.CheckResult(rc);
  }
  owner_ = &owner;
  owner.Register(this);
}

TSQLite3BlobHandler::~TSQLite3BlobHandler() {
  if (owner_) owner_->Unregister(this);
  Finalize();
}

void TSQLite3BlobHandler::Finalize() noexcept {
  if (handle_) sqlite3_blob_close(handle_);
  handle_ = nullptr;
  owner_ = nullptr;
}

sqlite3_blob* TSQLite3BlobHandler::Live() const {
  if (!handle_ || !owner_) throw ESQLite3Error(kNotConnected);
  return handle_;
}

int TSQLite3BlobHandler::Bytes() const { return sqlite3_blob_bytes(Live()); }

void TSQLite3BlobHandler::Read(void* buffer, int size, int offset) {
  sqlite3_blob* h = Live();
  owner_->CheckResult(sqlite3_blob_read(h, buffer, size, offset));
}

void TSQLite3BlobHandler::Write(const void* buffer, int size, int offset) {
  sqlite3_blob* h = Live();
  owner_->CheckResult(sqlite3_blob_write(h, buffer, size, offset));
}

// ---- TSQLite3Transaction

TSQLite3Transaction::~TSQLite3Transaction() {
  if (done_ || !db_.TransactionOpen()) return;
  try {
    db_.Rollback();
  } catch (...) {
    // Nothing more can be done from a destructor; Close() rolls back what is left.
  }
}

void TSQLite3Transaction::Commit() {
  db_.Commit();
  done_ = true;
}

}  // namespace zr

#pragma once
// Accounts.db and its write-behind thread "ZR_Accounts".
//
// Everything of the accounts module is read into memory once at service start; from then
// on memory is the truth and the database follows behind. Producers append structured
// records to one queue while they still hold the lock of the object that changed, so the
// last record of a row is always its newest state; the thread writes the queue every
// 100 ms in one transaction per cycle and drains it when it is stopped.
#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Locks.h"
#include "platform/Clock.h"

namespace zr {

class TSQLite3Database;
class TZRThread;

// One queued change: the kind and the values bound in order to its statement's parameters.
// Values are never joined into one text, so any value (a note, a rights text) is safe.
struct AccountWriteRecord {
  std::string Kind;  // "PlayerUpdate", "PlayerDelete", "AdminUpdate", "AdminDelete", "HouseUpdate"
  std::vector<std::string> Values;
};

// The 42 stored Players columns, in column order.
const std::vector<std::string>& PlayersColumns();
// The 12 House rows in the order a new database receives them.
const std::vector<std::string>& HouseRowNames();

class TAccountsManager {
 public:
  TAccountsManager();
  ~TAccountsManager();  // Stop()
  TAccountsManager(const TAccountsManager&) = delete;
  TAccountsManager& operator=(const TAccountsManager&) = delete;

  // Opens or creates DataFolder + "Accounts.db" and loads accounts, rights profiles and the
  // house books; true when the store is ready and its writer runs. A refused file (unknown
  // format, other version) answers false and is never written in this run. Open and read
  // failures raise ESQLite3Error.
  bool LoadAccounts();

  // Appends one record (known kinds must carry their statement's number of values). Dropped
  // while the store is not loaded, since it could never be written.
  void QueueAdd(AccountWriteRecord rec);
  // Queues a "PlayerUpdate" for every account, or only for those with Modified set.
  void SaveAccounts(bool saveAll);
  // Empty on success, else the error text.
  std::string Vacuum();
  // True holds the store's lock (no cycle is written meanwhile), false releases it.
  void LockDatabase(bool dbLock);

  // Stops the writer after it has written what is queued (also what was queued after its
  // last cycle), then closes the database. Idempotent; the destructor calls it.
  void Stop();

  bool DBReady() const;
  // False once a write error has ended the writer ("FATAL DATABASE ERROR").
  bool WriterAlive() const;
  int QueueCount();
  // A copy of the pending records (tests, diagnostics).
  std::vector<AccountWriteRecord> QueueSnapshot();

 private:
  struct Statements;
  void ThreadBody(TZRThread& self);
  // One write cycle under Lock; answers the error text (empty when all went well).
  std::string WriteQueued(Statements& st);
  bool Load(const std::string& folder);

  TCriticalSection lock_;  // guards queue_ and every use of db_ once loaded
  std::deque<AccountWriteRecord> queue_;
  std::unique_ptr<TSQLite3Database> db_;
  std::atomic<bool> dbReady_{false};
  std::atomic<bool> writerFailed_{false};
  std::atomic<bool> stopped_{false};
  std::unique_ptr<TZRThread> thread_;
  TEvent wake_;
};

}  // namespace zr

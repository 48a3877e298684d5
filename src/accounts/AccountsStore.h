#pragma once
// Accounts.db and its write-behind thread "ZR_Accounts".
//
// Everything of the accounts module is read into memory once at service start; from then
// on memory is the truth and the database follows behind. Producers append structured
// records to one queue while they still hold the lock of the object that changed, so the
// last record of a row is always its newest state; house and player rows instead number
// their records (Order), so the house rows can queue them after the lock and a money step
// at its end. A row whose record still waits has that
// record updated in place (QueueRow), so a cycle holds one record per row. The thread
// sleeps while the queue is empty; the first record wakes it, it collects for 100 ms, then
// writes the queue in one transaction per cycle. It drains the queue when it is stopped.
//
// Money steps. The records of one money movement (the player rows, the house rows and the
// table's crash list) are queued inside one TMoneyStep: they form one group, and a commit
// never splits a group, so after a crash the stored balances and crash lists always agree.
// Steps of different threads run side by side: each holds the read side of the store's step
// lock while it changes memory and queues records, and the writer takes the write side just
// long enough to take the queue (no step is then half queued), never while it writes. So
// one group's records may lie between another's in the queue; the writer keeps each group
// whole all the same. A step's numbered House and player records and its crash lists join
// the queue together when the step ends, under one hold of the queue's lock.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Locks.h"
#include "foundation/Result.h"
#include "foundation/StringList.h"
#include "platform/Clock.h"

namespace zr {

class TSQLite3Database;
class TZRThread;

// What a player is told when a table refuses money because the store cannot save it.
inline constexpr const char* kMoneyNotSavedText =
    "The server cannot save money changes now; try again later";
// What a person is told when any other change he asks of Accounts.db (an account's fields,
// password, suspension, permissions, codes, a new account, a rights profile) is refused
// for the same reason.
inline constexpr const char* kAccountNotSavedText =
    "The server cannot save account changes now; try again later";

// One queued change: the kind and the values bound in order to its statement's parameters.
// Values are never joined into one text, so any value (a note, a rights text) is safe.
struct AccountWriteRecord {
  // "PlayerUpdate", "PlayerDelete", "AdminUpdate", "AdminDelete", "HouseUpdate",
  // "CrashListUpdate" (file name, lines joined by CR LF), "CrashListDelete" (file name)
  std::string Kind;
  std::vector<std::string> Values;
  // A "HouseUpdate" may be queued after its row's lock is released, and a money step queues
  // its records when it ends, so records of one row can reach the queue out of order: Order
  // is then the row's change number, and the record with the highest one is the row's state
  // (0: the queue's order holds).
  uint64_t Order = 0;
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
  // Where one row's last record waits in the queue. Its owner (an account, a house row, a
  // table's crash list) keeps it; only QueueRow reads or writes it, under the queue's lock.
  struct TQueuedAt {
    uint64_t generation = 0;  // 0: none waits
    size_t index = 0;
  };
  // Queues a Players, House or CrashLists row's record like QueueAdd. A record of the same
  // row still waiting at `at` takes the new values instead, and its group joins this one:
  // tables save each seated account several times a hand and book the same house rows, so a
  // cycle holds one record per row, and a commit holds every step that changed the row (and
  // every record queued before the last change) or none of them. Of two numbered records
  // the higher Order's values stay.
  // Inside a money step a numbered record (House, or Players with `keep`, the owner of `at`)
  // or a crash list is queued when the step ends, so `at` must outlive the step.
  void QueueRow(AccountWriteRecord rec, TQueuedAt& at, std::shared_ptr<const void> keep = {});
  // A change number for a Players record, taken under its account's lock (see Order).
  uint64_t NextRowOrder() { return lastRowOrder_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // A values list of a written or folded "PlayerUpdate" record, handed back for the next one
  // (its texts keep their buffers); empty when there is none.
  std::vector<std::string> TakeSpareValues();
  // Queues a crash list (the file name within the crash-protection folder): its row is
  // replaced, or deleted when there are no lines; the file follows after the commit. A
  // caller that saves its list often passes where its last record waits (see QueueRow); only
  // the list's own thread may then queue it.
  void QueueCrashList(const std::string& fileName, const TStringList& lines,
                      TQueuedAt* at = nullptr);

  // A money step (see TMoneyStep). Re-entrant on one thread; other threads' steps run
  // meanwhile. Never call Flush inside one.
  void BeginMoneyStep();
  void EndMoneyStep();
  // Writes everything queued so far on the calling thread; true when it is committed (also
  // when there was nothing to write). False when the store is not loaded or the write fails
  // (error, when given, receives the write's error text).
  bool Flush(std::string* error = nullptr);
  // Drops every queued record and stores nothing more in this run, the stop included: for
  // a start that must end because what it changed cannot be stored (crash recovery on a
  // full disk), whose changes are then made again by the next start.
  void Abandon();
  // False once a failed write has stopped the writer: nothing queued since is stored, so
  // tables must take no more money. True while the store is not loaded (nothing is stored).
  bool MoneyWritable() const;
  // Queues a "PlayerUpdate" for every account, or only for those with Modified set.
  void SaveAccounts(bool saveAll);
  TResult Vacuum();
  // True holds the store's lock (no cycle is written meanwhile), false releases it.
  void LockDatabase(bool dbLock);

  // Stops the writer after it has written what is queued (also what was queued after its
  // last cycle), then closes the database. Idempotent; the destructor calls it.
  void Stop();

  // Empty when the stop stored everything queued; else why it could not (SQLite's message,
  // "database or disk is full"): the tables' crash lists then pay back at the next start.
  std::string NotSavedAtStop();

  bool DBReady() const;
  // False once a write error has ended the writer ("FATAL DATABASE ERROR").
  bool WriterAlive() const;
  int QueueCount();
  // A copy of the pending records (tests, diagnostics).
  std::vector<AccountWriteRecord> QueueSnapshot();
  // Accounts that were not loaded because a stored balance could not be read: kept out of
  // play and never written over until an administrator repairs the row.
  std::vector<std::string> HeldBackAccounts();

 private:
  struct Statements;
  struct Queued {
    AccountWriteRecord rec;
    uint64_t group = 0;   // consecutive records of one group commit together
    int kind = -1;        // index of rec.Kind among the known kinds
    size_t hold = 0;      // a folded record commits only with the records up to this one
    uint64_t joined = 0;  // the group last joined to a folded record's
  };
  // Groups that commit together because a record of one was folded into the other's.
  using GroupJoins = std::vector<std::pair<uint64_t, uint64_t>>;
  // Queues a row's record or folds it into the one waiting at `at` (see QueueRow); under
  // queueLock_. rec keeps the values the folded record held, or none.
  void PlaceRowLocked(AccountWriteRecord& rec, int k, uint64_t group, TQueuedAt& at);
  void ThreadBody(TZRThread& self);
  // One write cycle; answers the error text (empty when all went well).
  std::string WriteQueued();
  bool Load(const std::string& folder);
  // A store without the CrashLists table (a new one, or one of a build that kept the lists
  // as files only): creates it holding every "*.dat" file of the folder, or raises
  // ESQLite3Error, the store and the files as they were.
  void TakeOverCrashFiles();
  // Brings the crash-protection files up to date with the committed crash-list rows.
  void SyncCrashFiles();
  void WriteCrashFiles(const std::vector<const AccountWriteRecord*>& committed);

  // Lock order: dbLock_, then stepLock_, then any account or house lock, then queueLock_.
  TCriticalSection dbLock_;     // every use of db_ once loaded; one write cycle at a time
  TMREWSync stepLock_;          // read side through each money step; the writer takes the queue
                                // under the write side
  TCriticalSection queueLock_;  // queue_, inFlight_, generation_, joins_, every TQueuedAt
  // A vector, so queueing allocates only when it outgrows the room of the batches before.
  std::vector<Queued> queue_;
  std::vector<Queued> spareQueue_;  // under dbLock_: the last batch, emptied, for the next swap
  GroupJoins spareJoins_;           // under dbLock_: the same for the joins
  std::mutex spareLock_;            // spare_ only; nothing is locked under it
  std::vector<std::vector<std::string>> spare_;
  std::atomic<uint64_t> lastGroup_{0};
  std::atomic<uint64_t> lastRowOrder_{0};
  size_t inFlight_ = 0;  // records the writer has taken and not yet committed
  // Under queueLock_: renewed (unique in the process) whenever queue_ is taken or records are
  // put back before it, so a TQueuedAt of an earlier queue or another store is never followed.
  uint64_t generation_;
  GroupJoins joins_;  // of the groups in queue_
  std::vector<std::string> heldBack_;
  // Under dbLock_: the highest committed Order of each numbered Players [0] and House [1]
  // row, so a record that reached a later cycle than a newer one of its row is never written
  // over it.
  std::map<std::string, uint64_t, std::less<>> rowOrder_[2];
  std::unique_ptr<TSQLite3Database> db_;
  std::unique_ptr<Statements> stmts_;  // the five write statements, prepared by the load
  std::atomic<bool> dbReady_{false};
  std::atomic<bool> writerFailed_{false};
  std::atomic<bool> stopped_{false};
  std::string notSaved_;  // under dbLock_
  std::unique_ptr<TZRThread> thread_;
  TEvent wake_;  // a record reached an empty queue, or a stop
};

// The records queued while it lives form one group that a commit never splits: one money
// movement (balances, house rows, the table's crash list) is stored whole or not at all.
class TMoneyStep {
 public:
  TMoneyStep();
  ~TMoneyStep();
  TMoneyStep(const TMoneyStep&) = delete;
  TMoneyStep& operator=(const TMoneyStep&) = delete;
};

}  // namespace zr

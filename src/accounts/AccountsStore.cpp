#include "accounts/AccountsStore.h"
#include "accounts/MoneyStepHook.h"

#include "accounts/AccountHooks.h"
#include "accounts/AccountSettings.h"
#include "accounts/Accounts.h"
#include "accounts/AdminRights.h"
#include "accounts/BalanceBound.h"
#include "accounts/CrashLists.h"
#include "crash/Threads.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Money.h"
#include "foundation/SQLite3Utils.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/StackTraceLog.h"
#include "foundation/StoreHealth.h"
#include "foundation/Text.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <unordered_map>

namespace zr {

namespace {

constexpr const char* kFile = "Accounts.db";
constexpr int kCycleMs = 100;
constexpr size_t kMaxSpare = 4096;  // value lists kept for reuse
// Value lists a thread takes from the shared ones at a time: a table saves several accounts
// a hand, and taking them one by one would share the pool's lock among every table thread.
constexpr size_t kSpareBatch = 8;

struct KindInfo {
  const char* kind;
  size_t values;  // 0: the Players column count
};
const KindInfo kKinds[] = {
    {"PlayerUpdate", 0}, {"PlayerDelete", 1},    {"AdminUpdate", 2},     {"AdminDelete", 1},
    {"HouseUpdate", 2},  {"CrashListUpdate", 2}, {"CrashListDelete", 1},
};
constexpr int kAdminUpdate = 2;
constexpr int kAdminDelete = 3;
constexpr int kCrashListUpdate = 5;
constexpr int kCrashListDelete = 6;

// The table of a kind's rows (Players, House, CrashLists), -1 for the others.
int RowTable(int kind) {
  switch (kind) {
    case 0:
    case 1:
      return 0;
    case 4:
      return 1;
    case kCrashListUpdate:
    case kCrashListDelete:
      return 2;
    default:
      return -1;
  }
}

std::atomic<uint64_t> gGenerations{0};
uint64_t NewGeneration() { return gGenerations.fetch_add(1, std::memory_order_relaxed) + 1; }

// Players and House records may carry a number (Order): of one row's records the highest
// is the row's state, wherever it lies in the queue.
bool Numbered(int kind, uint64_t order) {
  return order != 0 && (RowTable(kind) == 0 || RowTable(kind) == 1);
}

// Index into kKinds, -1 for an unknown kind (compared exactly, letter case included).
int KindIndex(const std::string& kind) {
  for (int i = 0; i < static_cast<int>(std::size(kKinds)); ++i)
    if (kind == kKinds[i].kind) return i;
  return -1;
}

size_t KindValues(int k) { return kKinds[k].values ? kKinds[k].values : PlayersColumns().size(); }

// A row record a money step keeps until it ends (see TAccountsManager::QueueRow).
struct Deferred {
  AccountWriteRecord rec;
  TAccountsManager::TQueuedAt* at;
  std::shared_ptr<const void> keep;  // the owner of *at, kept alive until it is queued
};

// The money steps the calling thread has open: its group per store, how deep it is, and
// the records it queues when it ends.
struct OpenStep {
  const void* store;
  uint64_t group;
  int depth;
  std::vector<Deferred> deferred;
};
thread_local std::vector<OpenStep> tOpenSteps;
// The room of the calling thread's last step's deferred records, for its next step.
thread_local std::vector<Deferred> tDeferredRoom;

// The values list of the calling thread's last folded player record, for its next one.
thread_local std::vector<std::string> tSpareValues;
// The value lists this thread took from the shared ones and has not used yet.
thread_local std::vector<std::vector<std::string>> tSpareTaken;

// Keeps the values list a folded player record gave back for this thread's next saves.
void KeepSpareValues(AccountWriteRecord& rec) {
  if (rec.Values.size() != PlayersColumns().size() || rec.Kind != "PlayerUpdate") return;
  if (tSpareValues.empty())
    tSpareValues = std::move(rec.Values);
  else if (tSpareTaken.size() < kSpareBatch)
    tSpareTaken.push_back(std::move(rec.Values));
}

OpenStep* FindOpenStep(const void* store) {
  for (OpenStep& s : tOpenSteps)
    if (s.store == store) return &s;
  return nullptr;
}

std::string PlayerUpdateSQL() {
  const auto& cols = PlayersColumns();
  std::string s = "REPLACE INTO Players (" + JoinStrings(cols, ", ") + ") VALUES(?";
  for (size_t i = 1; i < cols.size(); ++i) s += ", ?";
  return s + ")";
}

}  // namespace

const std::vector<std::string>& PlayersColumns() {
  static const std::vector<std::string> cols = [] {
    TAcctSettings rows;
    std::vector<std::string> v;
    for (const auto& [name, row] : rows.DBList.Items) v.push_back(name);
    return v;
  }();
  return cols;
}

const std::vector<std::string>& HouseRowNames() {
  static const std::vector<std::string> rows = {
      "MasterAccount",   "MasterAccount2",   "RingAccount",    "RingAccount2",
      "TourneyAccount",  "TourneyAccount2",  "RakeAccount",    "RakeAccount2",
      "EntryFeeAccount", "EntryFeeAccount2", "LastHandNumber", "LastTournamentNumber"};
  return rows;
}

// The five statements, prepared once for the writer's lifetime, indexed like kKinds.
struct TAccountsManager::Statements {
  explicit Statements(TSQLite3Database& db) {
    st[0] = db.Prepare(PlayerUpdateSQL());
    st[1] = db.Prepare("DELETE FROM Players WHERE Player = ?");
    st[2] = db.Prepare("REPLACE INTO Admin (Name, Value) VALUES(?, ?)");
    // A profile's name matches whatever its letter case: rows stored under another spelling
    // (by earlier builds) go with it, or a deleted profile would come back at the next start.
    st[3] = db.Prepare(std::string("DELETE FROM Admin WHERE Name = ? COLLATE ") + kTextCollation);
    st[4] = db.Prepare("REPLACE INTO House (Name, Value) VALUES(?, ?)");
    st[5] = db.Prepare("REPLACE INTO CrashLists (Name, Value) VALUES(?, ?)");
    st[6] = db.Prepare("DELETE FROM CrashLists WHERE Name = ?");
    savepoint = db.Prepare("SAVEPOINT zr_group");
    rollbackTo = db.Prepare("ROLLBACK TO zr_group");
    release = db.Prepare("RELEASE zr_group");
  }
  std::unique_ptr<TSQLite3Statement> st[std::size(kKinds)];
  std::unique_ptr<TSQLite3Statement> savepoint, rollbackTo, release;
};

TAccountsManager::TAccountsManager()
    : generation_(NewGeneration()),
      db_(std::make_unique<TSQLite3Database>()),
      thread_(std::make_unique<TZRThread>("ZR_Accounts",
                                          [this](TZRThread& self) { ThreadBody(self); })) {}

TAccountsManager::~TAccountsManager() { Stop(); }

bool TAccountsManager::DBReady() const { return dbReady_.load(); }
bool TAccountsManager::WriterAlive() const { return dbReady_.load() && !writerFailed_.load(); }
bool TAccountsManager::MoneyWritable() const { return !dbReady_.load() || !writerFailed_.load(); }

bool TAccountsManager::LoadAccounts() {
  if (dbReady_.load() || stopped_.load()) return dbReady_.load();
  if (!Load(Globals().DataFolder())) return false;
  dbReady_.store(true);
  thread_->Start();
  return true;
}

bool TAccountsManager::Load(const std::string& folder) {
  TSQLite3Database& db = *db_;
  std::string players = "CREATE TABLE Players (";
  const auto& cols = PlayersColumns();
  for (size_t i = 0; i < cols.size(); ++i)
    players += (i ? ", " : "") + cols[i] + (i ? " TEXT" : " TEXT PRIMARY KEY");
  std::vector<std::string> create = {"CREATE TABLE Admin (Name TEXT PRIMARY KEY, Value TEXT)",
                                     players + ")",
                                     "CREATE TABLE House (Name TEXT PRIMARY KEY, Value TEXT)"};
  for (const std::string& row : HouseRowNames())
    create.push_back("INSERT INTO House (Name, Value) VALUES('" + row + "', '0')");
  // A refused file (unknown format, other version) is closed without a single write.
  const TStoreOpenResult opened = OpenStoreDatabase(db, folder, kFile, create);
  if (!opened.ready) {
    LogData().AddError(opened.error);
    return false;
  }
  // The loads below read every table, but a damaged index reads as fine there and is
  // written through by the first cycle: the whole file is looked at first.
  if (!opened.created) CheckStoreIntact(StorePath(folder, kFile), kFile);

  // A new file, or one from a build without stored crash lists, gets the table with the
  // folder's crash files taken into it.
  bool hadCrashTable = false;
  if (!opened.created) {
    auto t =
        db.Prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'CrashLists'");
    hadCrashTable = NextRow(*t, kFile);
    t.reset();
  }
  if (!hadCrashTable) TakeOverCrashFiles();

  UseTextCollation(db);
  AdminRights().LoadProfiles(db);
  THouseAccounts& house = HouseAccounts();
  house.LoadAccounts(db);

  // Tables and tournaments pay everything back when they close, so money left in these
  // balances at start-up means an unclean stop (refunds follow) or lost books.
  const struct {
    Currency v;
    bool bad;
    const char* name;
  } checks[] = {
      {house.RingBalance(), house.RingBalance() != 0, "Ring"},
      {house.RingBalance2(), house.RingBalance2() != 0, "Ring2"},
      {house.TourneyBalance(), house.TourneyBalance() > 0, "Tourney"},
      {house.TourneyBalance2(), house.TourneyBalance2() > 0, "Tourney2"},
  };
  for (const auto& c : checks)
    if (c.bad)
      LogData().AddError("Unexpected balance (" + FormatAmount(c.v) + ") in House " + c.name +
                         " account at startup");

  auto st = db.Prepare("SELECT * FROM Players");
  // Result columns matched by name to the stored rows; others are ignored.
  std::vector<int> colRow(static_cast<size_t>(st->ColumnCount()), -1);
  {
    TAcctSettings proto;
    for (size_t i = 0; i < colRow.size(); ++i) {
      const std::string name = st->ColumnName(static_cast<int>(i));
      for (int k = 0; k < proto.DBList.Count(); ++k)
        if (SameText(proto.DBList.Items[static_cast<size_t>(k)].first, name)) colRow[i] = k;
    }
  }
  ZRObjectList& list = AccountList();
  // Every balance lies inside the bound, but many of them can sum past what an amount holds
  // on the way to the total.
  __int128 total = 0, total2 = 0;
  while (NextRow(*st, kFile)) {
    TAcctSettings rows;
    for (size_t i = 0; i < colRow.size(); ++i) {
      if (colRow[i] < 0) continue;
      TAcctProp* row = rows.DBList.Items[static_cast<size_t>(colRow[i])].second;
      row->Value = st->ColumnText(static_cast<int>(i));
      row->canEdit = true;
    }
    const std::string name = rows.Player.Value;
    if (name.empty() || list.IsObject(name)) {
      LogData().AddError(std::string(kFile) + ": account \"" + name + "\" skipped (" +
                         (name.empty() ? "no player name" : "name already loaded") + ")");
      continue;
    }
    // A balance that cannot be read is not taken as 0: the next save would write 0 over the
    // stored text. The account stays out of play until the row is repaired.
    Currency bal = 0, bal2 = 0;
    // Nor is one beyond the bound taken in: no door could have made it, and play would pass
    // the bound at once.
    const bool ok1 = Trim(rows.Balance.Value).empty() || TryParseAmount(rows.Balance.Value, bal);
    const bool ok2 = Trim(rows.Balance2.Value).empty() || TryParseAmount(rows.Balance2.Value, bal2);
    const bool in1 = InBalanceBound(bal), in2 = InBalanceBound(bal2);
    if (!ok1 || !ok2 || !in1 || !in2) {
      const bool first = !ok1 || (ok2 && !in1);
      LogData().AddError(
          std::string(kFile) + ": account \"" + name + "\" not loaded: its stored " +
          (first ? "Balance" : "Balance2") +
          ((first ? ok1 : ok2) ? " is beyond +/-100,000,000,000,000" : " cannot be read") +
          "; it stays out of play and its name cannot be taken"
          " until an administrator stops the service, corrects the row in " +
          kFile + " and starts it again");
      heldBack_.push_back(name);
      continue;
    }
    auto acct = std::make_shared<TAccountData>(name);
    acct->LoadBalance(bal);
    acct->LoadBalance2(bal2);
    rows.Balance.canEdit = false;
    rows.Balance2.canEdit = false;
    rows.SaveTo(*acct, false, "", "");
    acct->SetModified(false);
    if (!list.AddKeyObject(name, acct)) continue;
    total += bal;
    total2 += bal2;
  }
  st.reset();
  for (const auto& [sum, primary] : {std::pair{total, true}, std::pair{total2, false}}) {
    const __int128 limit = INT64_MAX;
    if (sum < -limit || sum > limit)
      LogData().AddError(std::string(kFile) + ": the players' " +
                         (primary ? "balances" : "balance2s") +
                         " sum beyond what an amount holds; the Players total is cut to fit");
    const Currency fit = static_cast<Currency>(sum < -limit ? -limit : sum > limit ? limit : sum);
    primary ? house.IncPlayerBalance(fit) : house.IncPlayerBalance2(fit);
  }

  // Columns this build stores but the table lacks (a file from another build) are added
  // after the read, so every account can be written back and kept its initial values.
  {
    std::vector<std::string> have;
    auto info = db.Prepare("SELECT name FROM pragma_table_info('Players')");
    while (NextRow(*info, kFile)) have.push_back(info->ColumnText(0));
    for (const std::string& col : PlayersColumns()) {
      bool found = false;
      for (const std::string& h : have) found = found || SameText(h, col);
      if (!found) db.ExecSQL("ALTER TABLE Players ADD COLUMN " + col + " TEXT");
    }
  }
  // Prepared now so that a table this build cannot write stops the start instead of the writer.
  stmts_ = std::make_unique<Statements>(db);
  SyncCrashFiles();
  // Only now: a new store's tables are in the file itself before the log takes commits.
  UseWriteAheadLog(db, kFile);
  return true;
}

void TAccountsManager::TakeOverCrashFiles() {
  namespace fs = std::filesystem;
  TSQLite3Database& db = *db_;
  const std::string folder = CrashProtectFolder();
  // Every list is read, and the table created and filled in one transaction: a list left
  // out would be deleted as paid back by this load, and a table committed without all of
  // them would make the next start do the same. So any failure stops the start with the
  // store as it was and no file touched.
  std::vector<std::string> lists;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec == std::errc::no_such_file_or_directory) ec.clear();
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.ends_with(".dat")) lists.push_back(name);  // any kind of entry: all must read
  }
  if (ec)
    throw ESQLite3Error("the crash lists in " + folder + " cannot be listed (" + ec.message() +
                        "); none is taken into " + std::string(kFile) + " and none is deleted");
  TSQLite3Transaction tx(db);
  db.ExecSQL("CREATE TABLE CrashLists (Name TEXT PRIMARY KEY, Value TEXT)");
  auto ins = db.Prepare("REPLACE INTO CrashLists (Name, Value) VALUES(?, ?)");
  for (const std::string& name : lists) {
    std::string text, reason;
    FILE* f = std::fopen((folder + name).c_str(), "rb");
    if (f) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      if (std::ferror(f)) reason = std::strerror(errno);
      std::fclose(f);
    } else {
      reason = std::strerror(errno);
    }
    if (!reason.empty())
      throw ESQLite3Error("the crash list " + folder + name + " cannot be read (" + reason +
                          "); none is taken into " + std::string(kFile) + " and none is deleted");
    ins->BindText(1, name);
    ins->BindText(2, CrashListLines(TextFromFileBytes(text)).JoinedText("\r\n"));
    const int rc = ins->Step();
    if (!WriteStepOK(rc))
      throw ESQLite3Error(StepErrorText(kFile, "crash list copy", rc, StepErrorMessage(db, rc)) +
                          "; no crash list is taken into it and none is deleted");
    ins->Reset();
  }
  ins.reset();
  tx.Commit();
}

void TAccountsManager::SyncCrashFiles() {
  namespace fs = std::filesystem;
  TSQLite3Database& db = *db_;
  const std::string folder = CrashProtectFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::vector<std::string> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_regular_file(ec)) files.push_back(name);
  }
  std::map<std::string, std::string> rows;
  {
    auto st = db.Prepare("SELECT Name, Value FROM CrashLists");
    while (NextRow(*st, kFile)) rows[st->ColumnText(0)] = st->ColumnText(1);
  }
  for (const std::string& name : files) {
    // Temporary and set-aside files are never read: the rows say what is owed. A list file
    // without a row was paid back and its removal committed before the stop.
    const bool stale = name.ends_with(".tmp") || name.ends_with(".rec") ||
                       (name.ends_with(".dat") && !rows.contains(name));
    if (stale) ::unlink((folder + name).c_str());
  }
  for (const auto& [name, text] : rows) {
    std::string error;
    const TStringList lines = CrashListLines(text);
    if (lines.Empty()) {
      RemoveCrashListFile(folder + name, error);
    } else if (CrashListFileHolds(folder + name, lines)) {
      // Left as the table wrote it: a refund's event names the file's time, the time the
      // table last wrote its list, not this load's.
      ::unlink(CrashListTempPath(folder + name).c_str());
    } else if (!WriteCrashListFile(folder + name, lines, error)) {
      LogData().AddError("Error (" + error + ") saving crash list: " + folder + name);
    } else {
      ::unlink(CrashListTempPath(folder + name).c_str());  // the folder holds the lists alone
    }
  }
}

void TAccountsManager::QueueAdd(AccountWriteRecord rec) {
  const int k = KindIndex(rec.Kind);
  if (k >= 0 && rec.Values.size() != KindValues(k)) {
    // A malformed record would end the writer and with it every later write.
    LogData().AddError(std::string(kFile) + " record refused: " + rec.Kind + " with " +
                       IntToStr(static_cast<int64_t>(rec.Values.size())) + " values");
    return;
  }
  // The group is the thread's own business: found before the lock every table shares.
  const OpenStep* step = FindOpenStep(this);
  const uint64_t group = step ? step->group : ++lastGroup_;
  bool first;
  {
    CSGuard g(queueLock_);
    if (!dbReady_.load()) return;  // nothing could ever write it
    first = queue_.empty();
    queue_.push_back({std::move(rec), group, k});
  }
  // Only the record that ends the writer's idle wait signals; later ones join its cycle.
  if (first) wake_.SetEvent();
}

void TAccountsManager::QueueRow(AccountWriteRecord rec, TQueuedAt& at,
                                std::shared_ptr<const void> keep) {
  const int k = KindIndex(rec.Kind);
  if (RowTable(k) < 0 || rec.Values.size() != KindValues(k)) return QueueAdd(std::move(rec));
  OpenStep* step = FindOpenStep(this);
  // A numbered record (its number, not its place, says which change is newest) or a crash
  // list (only its table's thread queues it) waits for the end of its step: 100 tables then
  // take the queue's lock once a step, not once a record.
  const bool numbered = Numbered(k, rec.Order) && (RowTable(k) == 1 || keep);
  if (step && (numbered || RowTable(k) == 2)) {
    step->deferred.push_back({std::move(rec), &at, std::move(keep)});
    return;
  }
  const uint64_t group = step ? step->group : ++lastGroup_;
  bool first;
  {
    CSGuard g(queueLock_);
    if (!dbReady_.load()) return;
    first = queue_.empty();
    PlaceRowLocked(rec, k, group, at);
  }
  // The values the folded record held go back for this thread's next player record.
  KeepSpareValues(rec);
  if (first) wake_.SetEvent();
}

void TAccountsManager::PlaceRowLocked(AccountWriteRecord& rec, int k, uint64_t group,
                                      TQueuedAt& at) {
  Queued* old =
      at.generation == generation_ && at.index < queue_.size() ? &queue_[at.index] : nullptr;
  if (old && RowTable(old->kind) == RowTable(k) && (old->rec.Order == 0) == (rec.Order == 0) &&
      old->rec.Values[0] == rec.Values[0]) {
    // The waiting record takes the new values where it lies, but commits only with every
    // record queued before them (they may hold changes of steps queued in between), and
    // with this step's records.
    if (rec.Order >= old->rec.Order) {  // else the older change reached the queue last
      std::swap(old->rec.Kind, rec.Kind);
      std::swap(old->rec.Values, rec.Values);
      old->rec.Order = rec.Order;
      old->kind = k;
    }
    old->hold = queue_.size() - 1;
    if (old->group != group && old->joined != group) {
      joins_.emplace_back(old->group, group);
      old->joined = group;  // a step saving one row several times joins it once
    }
  } else {
    queue_.push_back({std::move(rec), group, k});
    at = {generation_, queue_.size() - 1};
    rec.Values.clear();
  }
}

std::vector<std::string> TAccountsManager::TakeSpareValues() {
  if (!tSpareValues.empty()) return std::exchange(tSpareValues, {});
  if (tSpareTaken.empty()) {
    std::lock_guard<std::mutex> g(spareLock_);
    for (size_t n = 0; n < kSpareBatch && !spare_.empty(); ++n) {
      tSpareTaken.push_back(std::move(spare_.back()));
      spare_.pop_back();
    }
    if (tSpareTaken.empty()) return {};
  }
  std::vector<std::string> v = std::move(tSpareTaken.back());
  tSpareTaken.pop_back();
  return v;
}

void TAccountsManager::QueueCrashList(const std::string& fileName, const TStringList& lines,
                                      TQueuedAt* at) {
  AccountWriteRecord rec{"CrashListDelete", {fileName}};
  if (!lines.Empty()) rec = {"CrashListUpdate", {fileName, lines.JoinedText("\r\n")}};
  if (at)
    QueueRow(std::move(rec), *at);
  else
    QueueAdd(std::move(rec));
}

void TAccountsManager::BeginMoneyStep() {
  stepLock_.BeginRead();
  if (OpenStep* open = FindOpenStep(this)) {
    ++open->depth;
    return;
  }
  tOpenSteps.push_back({this, ++lastGroup_, 1, std::exchange(tDeferredRoom, {})});
  LogData().HoldAccountEvents();
}

void TAccountsManager::EndMoneyStep() {
  OpenStep* open = FindOpenStep(this);
  if (open && --open->depth == 0) {
    std::vector<Deferred> deferred = std::move(open->deferred);
    const uint64_t group = open->group;
    tOpenSteps.erase(tOpenSteps.begin() + (open - tOpenSteps.data()));
    // Queued while the step still holds the read side: the writer takes no queue that
    // holds only part of the step.
    if (!deferred.empty()) {
      bool first = false;
      {
        CSGuard g(queueLock_);
        if (dbReady_.load()) {
          first = queue_.empty();
          for (Deferred& d : deferred) PlaceRowLocked(d.rec, KindIndex(d.rec.Kind), group, *d.at);
        }
      }
      if (first) wake_.SetEvent();
      for (Deferred& d : deferred) KeepSpareValues(d.rec);
      deferred.clear();
    }
    tDeferredRoom = std::move(deferred);
    // The step's lines are put in line for the event file while it still holds the read
    // side, so the writer, which takes the queue under the write side, finds them in line
    // and appends them before it commits any of the step's records (WaitForEventWrites).
    // The step does not wait for the disk: the steps of one write cycle cost one write.
    LogData().ReleaseAccountEventsInLine();
    stepLock_.EndRead();
    return;
  }
  stepLock_.EndRead();
}

#ifdef ZR_TEST_HOOKS
namespace {
std::function<void()>& MoneyStepEndHook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void SetMoneyStepEndHook(std::function<void()> hook) { MoneyStepEndHook() = std::move(hook); }
#endif

TMoneyStep::TMoneyStep() { AccountsManager().BeginMoneyStep(); }
TMoneyStep::~TMoneyStep() {
  AccountsManager().EndMoneyStep();
#ifdef ZR_TEST_HOOKS
  if (MoneyStepEndHook() && !FindOpenStep(&AccountsManager())) MoneyStepEndHook()();
#endif
}

int TAccountsManager::QueueCount() {
  CSGuard g(queueLock_);
  // Written but not yet committed records count too.
  return static_cast<int>(queue_.size() + inFlight_);
}

std::vector<AccountWriteRecord> TAccountsManager::QueueSnapshot() {
  CSGuard g(queueLock_);
  std::vector<AccountWriteRecord> out;
  for (const Queued& q : queue_) out.push_back(q.rec);
  return out;
}

std::vector<std::string> TAccountsManager::HeldBackAccounts() {
  CSGuard g(queueLock_);
  return heldBack_;
}

bool TAccountsManager::Flush(std::string* failure) {
  if (!dbReady_.load()) {
    if (failure) *failure = std::string(kFile) + " not open";
    return false;
  }
  const std::string error = WriteQueued();
  if (failure) *failure = error;
  if (!error.empty()) {
    if (!writerFailed_.exchange(true)) {
      LogData().AddError("FATAL DATABASE ERROR - Restart Server: " + error);
      NoteStoreWrite(kFile, error, true);
    }
    return false;
  }
  if (writerFailed_.load() && failure && failure->empty())
    *failure = std::string(kFile) + " is not saving";
  return !writerFailed_.load();
}

void TAccountsManager::Abandon() {
  CSGuard g(dbLock_);
  WriteGuard step(stepLock_);
  CSGuard q(queueLock_);
  queue_.clear();
  joins_.clear();
  inFlight_ = 0;
  generation_ = NewGeneration();
  dbReady_.store(false);  // QueueAdd drops from now on, and the stop writes nothing
}

void TAccountsManager::SaveAccounts(bool saveAll) {
  for (ZRHold<TAccountData>& acct : AccountList().Snapshot<TAccountData>()) {
    if (saveAll || acct->Modified()) acct->SaveAccount();
  }
}

TResult TAccountsManager::Vacuum() {
  if (!dbReady_.load()) return {std::string(kFile) + " not open"};
  CSGuard g(dbLock_);
  return VacuumStore(*db_, kFile);
}

void TAccountsManager::LockDatabase(bool dbLock) {
  if (!dbLock) {
    dbLock_.Leave();
    return;
  }
  dbLock_.Enter();
}

std::string TAccountsManager::WriteQueued() {
  CSGuard dbGuard(dbLock_);
  std::vector<Queued> batch = std::move(spareQueue_);
  batch.clear();
  GroupJoins joins = std::move(spareJoins_);
  joins.clear();
  uint64_t lines = 0;  // the last event batch reserved by a step in this batch
  {
    // Under the write side of the step lock: no money step is half queued, so every group
    // is whole. Also a step with nothing queued yet must end first: its changes are in
    // memory, and a record of a shared row (a house balance) queued meanwhile carries them.
    WriteGuard step(stepLock_);
    CSGuard q(queueLock_);
    batch.swap(queue_);
    joins.swap(joins_);
    inFlight_ = batch.size();
    generation_ = NewGeneration();
    lines = LogData().ReservedEventWrites();
  }
  // A step's Account lines are in the file before any of its records is committed.
  LogData().WaitForEventWrites(lines);
  if (batch.empty()) {
    spareQueue_ = std::move(batch);
    spareJoins_ = std::move(joins);
    return {};
  }
  // Whatever way this cycle ends (put-back records are copies), the player records' value
  // lists go back for the next saves: tables save accounts several times a hand. The
  // emptied batch keeps its room for the queue after the next swap.
  struct Recycle {
    TAccountsManager& self;
    std::vector<Queued>& batch;
    GroupJoins& joins;
    ~Recycle() {
      {
        std::lock_guard<std::mutex> g(self.spareLock_);
        for (Queued& q : batch) {
          if (self.spare_.size() >= kMaxSpare) break;
          if (q.kind == 0) self.spare_.push_back(std::move(q.rec.Values));
        }
      }
      batch.clear();
      self.spareQueue_ = std::move(batch);
      self.spareJoins_ = std::move(joins);
    }
  } recycle{*this, batch, joins};
  auto putBack = [&](size_t from) {
    CSGuard q(queueLock_);
    inFlight_ = 0;
    if (from == batch.size()) return;
    // The waiting records move behind the put-back ones: so do the positions they hold to.
    const size_t back = batch.size() - from;
    for (Queued& w : queue_) w.hold += back;
    queue_.insert(queue_.begin(), batch.begin() + static_cast<std::ptrdiff_t>(from), batch.end());
    for (size_t k = 0; k < back; ++k)
      queue_[k].hold = queue_[k].hold > from ? queue_[k].hold - from : 0;
    joins_.insert(joins_.end(), joins.begin(), joins.end());
    generation_ = NewGeneration();
  };
  if (!stmts_) {
    putBack(0);
    return {};
  }
  Statements& st = *stmts_;
  TSQLite3Database& db = *db_;
  std::string error;
  size_t done = 0;  // records of the whole groups written in this transaction
  // Tables save each seated account several times a hand, so a cycle holds many rows of
  // one key. Only the last record of each Players, House or CrashLists key is written when
  // the whole batch goes in one piece: the committed rows are the same. Should any record
  // fail, that attempt is rolled back and the batch is written group by group instead, so
  // the groups before the failing one commit exactly as they would have.
  // House records queued after their row's lock, and player records a money step queued at
  // its end, carry a change number (Order): the highest one is the row's state wherever it
  // lies, and one at or below what an earlier cycle committed is stale and never written.
  auto ordered = [&](size_t k) { return Numbered(batch[k].kind, batch[k].rec.Order); };
  auto rowKey = [&](size_t k) {
    return std::make_pair(RowTable(batch[k].kind), std::string_view(batch[k].rec.Values[0]));
  };
  std::vector<char> stale(batch.size(), 0);
  std::vector<size_t> reach(batch.size());  // the furthest record a unit holding k must hold
  {
    std::map<std::pair<int, std::string_view>, std::vector<size_t>> rows;
    for (size_t k = 0; k < batch.size(); ++k) {
      reach[k] = k;
      if (!ordered(k)) continue;
      const auto& committed = rowOrder_[RowTable(batch[k].kind)];
      const auto it = committed.find(batch[k].rec.Values[0]);
      if (it != committed.end() && batch[k].rec.Order <= it->second) stale[k] = 1;
      rows[rowKey(k)].push_back(k);
    }
    // A row's value includes every older change of it, so a unit holding one of its records
    // also holds (or follows) every record of that row with a lower Order.
    for (auto& [row, at] : rows) {
      std::sort(at.begin(), at.end(),
                [&](size_t a, size_t b) { return batch[a].rec.Order < batch[b].rec.Order; });
      size_t furthest = 0;
      for (size_t k : at) {
        reach[k] = std::max(k, furthest);
        furthest = std::max(furthest, k);
      }
    }
  }
  std::vector<char> superseded(batch.size(), 0);
  {
    std::map<std::pair<int, std::string_view>, size_t> lastOf;
    for (size_t k = batch.size(); k-- > 0;) {
      const AccountWriteRecord& rec = batch[k].rec;
      int table;
      switch (batch[k].kind) {
        case 0:
        case 1:
          table = 0;
          break;  // Players
        case 4:
          table = 1;
          break;  // House
        case kCrashListUpdate:
        case kCrashListDelete:
          table = 2;
          break;  // CrashLists
        default:
          continue;
      }
      if (rec.Values.empty()) continue;
      const auto [it, first] =
          lastOf.emplace(std::make_pair(table, std::string_view(rec.Values[0])), k);
      if (first) continue;
      if (ordered(k) && ordered(it->second) && rec.Order > batch[it->second].rec.Order) {
        superseded[it->second] = 1;
        it->second = k;
      } else {
        superseded[k] = 1;
      }
    }
  }
  // Steps of different threads queue side by side, so a group's records may lie between
  // another's. A unit is the shortest run of the batch holding every record of each group
  // it touches: units keep the queue's order and are written, or taken back, whole. A
  // coalesced write is one unit (a failure there rolls it all back and writes unit by unit).
  auto units = [&](bool coalesce) {
    std::vector<size_t> ends;
    if (coalesce) {
      ends.push_back(batch.size());
      return ends;
    }
    // Joined groups are one: a folded player record holds the changes of each.
    std::unordered_map<uint64_t, uint64_t> parent;
    auto root = [&](uint64_t g) {
      uint64_t r = g;
      for (auto it = parent.find(r); it != parent.end(); it = parent.find(r)) r = it->second;
      while (g != r) g = std::exchange(parent[g], r);  // later look-ups go straight there
      return r;
    };
    for (const auto& [a, b] : joins) {
      const uint64_t ra = root(a), rb = root(b);
      if (ra != rb) parent[ra] = rb;
    }
    std::unordered_map<uint64_t, size_t> lastOfGroup;
    for (size_t k = 0; k < batch.size(); ++k) lastOfGroup[root(batch[k].group)] = k;
    size_t end = 0;
    for (size_t k = 0; k < batch.size(); ++k) {
      end = std::max({end, lastOfGroup[root(batch[k].group)] + 1, reach[k] + 1, batch[k].hold + 1});
      if (k + 1 == end) ends.push_back(end);
    }
    return ends;
  };
  std::vector<TSQLite3Statement*> used;
  auto writeBatch = [&](bool coalesce) {
    db.BeginTransaction();
    const std::vector<size_t> unitEnds = units(coalesce);
    size_t i = 0;
    for (size_t u = 0; u < unitEnds.size() && error.empty(); ++u) {
      const size_t j = unitEnds[u];
      // A failing record takes its whole unit back out of the transaction.
      const bool many = !coalesce && j - i > 1;
      if (many) st.savepoint->Step(), st.savepoint->Reset();
      // Within a unit only the newest record of each numbered row is written.
      std::map<std::pair<int, std::string_view>, size_t> newest;
      if (!coalesce)
        for (size_t k = i; k < j; ++k) {
          if (!ordered(k)) continue;
          const auto [it, first] = newest.emplace(rowKey(k), k);
          if (!first && batch[k].rec.Order > batch[it->second].rec.Order) it->second = k;
        }
      for (size_t k = i; k < j; ++k) {
        if (stale[k] || (coalesce && superseded[k])) continue;
        if (!coalesce && ordered(k) && newest[rowKey(k)] != k) continue;
        const AccountWriteRecord& rec = batch[k].rec;
        const int kind = batch[k].kind;
        if (kind < 0) continue;  // unknown kind: dropped unwritten
        TSQLite3Statement& s = *st.st[kind];
        // A profile's update replaces every spelling of it: the matching rows go first.
        if (kind == kAdminUpdate) {
          TSQLite3Statement& spellings = *st.st[kAdminDelete];
          spellings.BindTextNoCopy(1, rec.Values[0]);
          if (std::find(used.begin(), used.end(), &spellings) == used.end())
            used.push_back(&spellings);
          const int rc = spellings.Step();
          if (!WriteStepOK(rc)) error = StepErrorText(kFile, "write", rc, StepErrorMessage(db, rc));
          spellings.Reset();
          if (!error.empty()) break;
        }
        // The batch outlives every step; the bindings are cleared before it goes.
        for (size_t v = 0; v < rec.Values.size(); ++v)
          s.BindTextNoCopy(static_cast<int>(v + 1), rec.Values[v]);
        if (std::find(used.begin(), used.end(), &s) == used.end()) used.push_back(&s);
        const int rc = s.Step();
        if (!WriteStepOK(rc)) error = StepErrorText(kFile, "write", rc, StepErrorMessage(db, rc));
        s.Reset();
        if (!error.empty()) break;
      }
      // A step that ended the whole transaction leaves no savepoint to go back to.
      const bool alive = StoreTransactionAlive(db);
      if (!error.empty()) {
        if (many && alive) st.rollbackTo->Step(), st.rollbackTo->Reset();
      } else {
        done = j;
      }
      if (many && alive) st.release->Step(), st.release->Reset();
      i = j;
    }
  };
  auto clearBindings = [&] {
    for (TSQLite3Statement* s : used) s->ClearBindings();
    used.clear();
  };
  try {
    const bool coalesce = std::find(superseded.begin(), superseded.end(), 1) != superseded.end();
    writeBatch(coalesce);
    if (coalesce && !error.empty() && StoreTransactionAlive(db)) {
      db.Rollback();
      error.clear();
      done = 0;
      writeBatch(false);
    }
    clearBindings();
    // After a failed step the commit keeps what went before, unless the failure ended the
    // transaction (a full disk): then the commit's own error says only that, and the step's
    // error is the one the operator needs.
    std::string commitError = CommitStoreTransaction(db, kFile).error;
    if (!commitError.empty()) {
      if (!error.empty()) commitError = error;
      putBack(0);  // nothing written: every record stays queued
      NoteStoreWrite(kFile, commitError, true);
      return commitError;
    }
  } catch (const std::exception& e) {
    try {
      clearBindings();
    } catch (...) {
    }
    LogStackTrace(std::string(kFile) + " write");
    error = std::string(kFile) + " write error: " + e.what();
    // Nothing of this cycle was committed: every record stays queued.
    try {
      if (db.TransactionOpen()) db.Rollback();
    } catch (...) {
    }
    putBack(0);
    NoteStoreWrite(kFile, error, true);
    return error;
  }
  for (size_t k = 0; k < done; ++k) {
    if (!ordered(k)) continue;
    uint64_t& order = rowOrder_[RowTable(batch[k].kind)][batch[k].rec.Values[0]];
    order = std::max(order, batch[k].rec.Order);
  }
  // The whole groups are written; the failed group and those after it stay queued.
  putBack(done);
  NoteStoreWrite(kFile, error, !error.empty());
  std::vector<const AccountWriteRecord*> crash;
  for (size_t k = 0; k < done; ++k) {
    const int kind = batch[k].kind;
    if (kind == kCrashListUpdate || kind == kCrashListDelete) crash.push_back(&batch[k].rec);
  }
  if (!crash.empty()) WriteCrashFiles(crash);
  return error;
}

void TAccountsManager::WriteCrashFiles(const std::vector<const AccountWriteRecord*>& committed) {
  // The last committed state of each list; written after the commit, so a file never
  // lists more than the committed balances owe.
  std::map<std::string, std::string> last;
  for (const AccountWriteRecord* r : committed)
    last[r->Values[0]] = r->Kind == "CrashListUpdate" ? r->Values[1] : std::string();
  const std::string folder = CrashProtectFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (const auto& [name, text] : last) {
    const std::string path = folder + name;
    std::string error;
    const TStringList lines = CrashListLines(text);
    if (lines.Empty()) {
      RemoveCrashListFile(path, error);
    } else {
      // The committed rows are the lists; every load brings the files in line with them
      // (synced) before anything reads one, so these copies need no sync of their own.
      WriteCrashListFile(path, lines, error, false);
    }
    if (!error.empty()) LogData().AddError("Error (" + error + ") saving crash list: " + path);
  }
}

void TAccountsManager::ThreadBody(TZRThread& self) {
  std::string error;
  auto idle = [this] {
    CSGuard q(queueLock_);
    return queue_.empty();
  };
  for (;;) {
    // A stop request still writes what is queued: one more cycle runs after it.
    const bool last = self.Terminated();
    if (!last) {
      // Idle, the writer sleeps until a record or a stop arrives (no polling). A record
      // queued after this check signals, so none is missed.
      if (idle()) wake_.WaitFor(-1);
      // Then it collects for one cycle, so records arriving together commit together as
      // before. The signals of records already queued are spent; a stop still cuts the
      // cycle short (Stop signals after it terminates, so it is seen here or wakes the wait).
      wake_.ResetEvent();
      if (!self.Terminated()) wake_.WaitFor(kCycleMs);
    }
    error = WriteQueued();
    if (last || !error.empty()) break;
  }
  if (!error.empty()) {
    // Tables ask MoneyWritable before they take money; the status lists the failure.
    writerFailed_.store(true);
    LogData().AddError("FATAL DATABASE ERROR - Restart Server: " + error);
    LogData().AddError(std::string(kFile) +
                       " is not saving: tables take no more money until the server restarts");
  }
}

std::string TAccountsManager::NotSavedAtStop() {
  CSGuard g(dbLock_);
  return notSaved_;
}

void TAccountsManager::Stop() {
  if (stopped_.exchange(true)) return;
  if (thread_->Started()) {
    thread_->Terminate();
    wake_.SetEvent();
    thread_->WaitFor();
  }
  CSGuard g(dbLock_);
  // Records queued after the writer's last cycle (other threads finishing up). After a
  // failed write the stop tries once more: the disk may have room again.
  if (dbReady_.load()) {
    const bool failedBefore = writerFailed_.load();
    const std::string error = WriteQueued();
    if (!error.empty()) {
      LogData().AddError("FATAL DATABASE ERROR - Restart Server: " + error);
      writerFailed_.store(true);
      notSaved_ = StoreFailureReason(error);
    } else if (failedBefore && QueueCount() == 0) {
      LogData().AddError(std::string(kFile) + " written at stop after the earlier failure");
      writerFailed_.store(false);
    }
  }
  stmts_.reset();
  dbReady_.store(false);
  db_->Close();
}

}  // namespace zr

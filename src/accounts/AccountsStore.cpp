#include "accounts/AccountsStore.h"


#include "accounts/AccountHooks.h"
#include "accounts/AccountSettings.h"
#include "accounts/Accounts.h"
#include "crash/CrashServices.h"
#include "crash/Threads.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Money.h"
#include "foundation/SQLite3Utils.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/Text.h"

namespace zr {

namespace {

constexpr const char* kFile = "Accounts.db";
constexpr int kCycleMs = 100;

struct KindInfo {
  const char* kind;
  size_t values;  // 0: the Players column count
};
const KindInfo kKinds[] = {
    {"PlayerUpdate", 0}, {"PlayerDelete", 1}, {"AdminUpdate", 2}, {"AdminDelete", 1}, {"HouseUpdate", 2},
};

// Index into kKinds, -1 for an unknown kind (compared exactly, letter case included).
int KindIndex(const std::string& kind) {
  for (int i = 0; i < static_cast<int>(std::size(kKinds)); ++i)
    if (kind == kKinds[i].kind) return i;
  return -1;
}

size_t KindValues(int k) { return kKinds[k].values ? kKinds[k].values : PlayersColumns().size(); }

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
    st[3] = db.Prepare("DELETE FROM Admin WHERE Name = ?");
    st[4] = db.Prepare("REPLACE INTO House (Name, Value) VALUES(?, ?)");
  }
  std::unique_ptr<TSQLite3Statement> st[std::size(kKinds)];
};

TAccountsManager::TAccountsManager()
    : db_(std::make_unique<TSQLite3Database>()),
      thread_(std::make_unique<TZRThread>("ZR_Accounts", [this](TZRThread& self) { ThreadBody(self); })) {}

TAccountsManager::~TAccountsManager() { Stop(); }

bool TAccountsManager::DBReady() const { return dbReady_.load(); }
bool TAccountsManager::WriterAlive() const { return dbReady_.load() && !writerFailed_.load(); }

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
  for (size_t i = 0; i < cols.size(); ++i) players += (i ? ", " : "") + cols[i] + (i ? " TEXT" : " TEXT PRIMARY KEY");
  std::vector<std::string> create = {"CREATE TABLE Admin (Name TEXT PRIMARY KEY, Value TEXT)", players + ")",
                                     "CREATE TABLE House (Name TEXT PRIMARY KEY, Value TEXT)"};
  for (const std::string& row : HouseRowNames())
    create.push_back("INSERT INTO House (Name, Value) VALUES('" + row + "', '0')");
  // A refused file (unknown format, other version) is closed without a single write.
  const TStoreOpenResult opened = OpenStoreDatabase(db, folder, kFile, create);
  if (!opened.ready) {
    LogData().AddError(opened.error);
    return false;
  }

  if (AccountHooks().LoadAdminProfiles) AccountHooks().LoadAdminProfiles(db);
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
  while (st->Step() == 100) {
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
    const Currency bal = ParseAmount(rows.Balance.Value, 0);
    const Currency bal2 = ParseAmount(rows.Balance2.Value, 0);
    auto acct = std::make_shared<TAccountData>(name);
    acct->LoadBalance(bal);
    acct->LoadBalance2(bal2);
    rows.Balance.canEdit = false;
    rows.Balance2.canEdit = false;
    rows.SaveTo(*acct, false, "", "");
    acct->SetModified(false);
    if (!list.AddKeyObject(name, acct)) continue;
    house.IncPlayerBalance(bal);
    house.IncPlayerBalance2(bal2);
  }
  return true;
}

void TAccountsManager::QueueAdd(AccountWriteRecord rec) {
  const int k = KindIndex(rec.Kind);
  if (k >= 0 && rec.Values.size() != KindValues(k)) {
    // A malformed record would end the writer and with it every later write.
    LogData().AddError(std::string(kFile) + " record refused: " + rec.Kind + " with " +
                       IntToStr(static_cast<int64_t>(rec.Values.size())) + " values");
    return;
  }
  CSGuard g(lock_);
  if (!dbReady_.load()) return;  // nothing could ever write it
  queue_.push_back(std::move(rec));
}

int TAccountsManager::QueueCount() {
  CSGuard g(lock_);
  return static_cast<int>(queue_.size());
}

std::vector<AccountWriteRecord> TAccountsManager::QueueSnapshot() {
  CSGuard g(lock_);
  return {queue_.begin(), queue_.end()};
}

void TAccountsManager::SaveAccounts(bool saveAll) {
  ZRObjectList& list = AccountList();
  const int n = list.Count();
  for (int i = 0; i < n; ++i) {
    ZRHold<TAccountData> acct = list.GetIndex<TAccountData>(i);
    if (!acct) continue;
    if (saveAll || acct->Modified()) acct->SaveAccount();
  }
}

std::string TAccountsManager::Vacuum() {
  if (!dbReady_.load()) return std::string(kFile) + " not open";
  CSGuard g(lock_);
  return VacuumStore(*db_, kFile);
}

void TAccountsManager::LockDatabase(bool dbLock) {
  if (dbLock)
    lock_.Enter();
  else
    lock_.Leave();
}

std::string TAccountsManager::WriteQueued(Statements& st) {
  CSGuard g(lock_);
  if (queue_.empty()) return {};
  TSQLite3Database& db = *db_;
  std::string error;
  size_t done = 0;  // records stepped (or dropped) in this transaction
  try {
    db.BeginTransaction();
    for (; done < queue_.size(); ++done) {
      const AccountWriteRecord& rec = queue_[done];
      const int k = KindIndex(rec.Kind);
      if (k < 0) continue;  // unknown kind: dropped unwritten
      TSQLite3Statement& s = *st.st[k];
      for (size_t i = 0; i < rec.Values.size(); ++i) s.BindText(static_cast<int>(i + 1), rec.Values[i]);
      const int rc = s.Step();
      s.Reset();
      if (!WriteStepOK(rc)) {
        error = std::string(kFile) + " write error, code " + IntToStr(rc);
        break;
      }
    }
    const std::string commitError = CommitStoreTransaction(db, kFile);
    if (!commitError.empty()) return commitError;  // nothing written: every record stays queued
    // The stepped records are written; the failed one and those after it stay queued.
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(done));
  } catch (const std::exception& e) {
    LogData().AddError(std::string(kFile) + " write stack trace 7.29: " +
                       StringReplace(CurrentThreadStackText(), "\r\n", " - "));
    error = std::string(kFile) + " write error: " + e.what();
    // Nothing of this cycle was committed: every record stays queued.
    try {
      if (db.TransactionOpen()) db.Rollback();
    } catch (...) {
    }
  }
  return error;
}

void TAccountsManager::ThreadBody(TZRThread& self) {
  std::unique_ptr<Statements> st;
  std::string error;
  try {
    CSGuard g(lock_);
    st = std::make_unique<Statements>(*db_);
  } catch (const std::exception& e) {
    error = std::string(kFile) + " write error: " + e.what();
  }
  while (error.empty()) {
    // A stop request still writes what is queued: one more cycle runs after it.
    const bool last = self.Terminated();
    if (!last) wake_.WaitFor(kCycleMs);
    error = WriteQueued(*st);
    if (last) break;
  }
  if (!error.empty()) {
    writerFailed_.store(true);
    LogData().AddError("FATAL DATABASE ERROR - Restart Server: " + error);
  }
  CSGuard g(lock_);
  st.reset();
}

void TAccountsManager::Stop() {
  if (stopped_.exchange(true)) return;
  if (thread_->Started()) {
    thread_->Terminate();
    wake_.SetEvent();
    thread_->WaitFor();
  }
  CSGuard g(lock_);
  // Records queued after the writer's last cycle (other threads finishing up).
  if (dbReady_.load() && !writerFailed_.load() && !queue_.empty()) {
    std::string error;
    try {
      Statements st(*db_);
      error = WriteQueued(st);
    } catch (const std::exception& e) {
      error = std::string(kFile) + " write error: " + e.what();
    }
    if (!error.empty()) {
      writerFailed_.store(true);
      LogData().AddError("FATAL DATABASE ERROR - Restart Server: " + error);
    }
  }
  dbReady_.store(false);
  db_->Close();
}

}  // namespace zr

#include "accounts/PData.h"

#include <algorithm>
#include <array>
#include <tuple>

#include <openssl/evp.h>

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "crash/Threads.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/SQLite3Utils.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/StackTraceLog.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"

namespace zr {

namespace {

void XorPositions(std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ ((i + 1) & 0xFF));
  }
}

constexpr const char* kRequestSQL[TPlayerData::rkCount] = {
    ("INSERT INTO Transactions (Date, Player, Currency, Change, Balance, Source) "
     "VALUES(?, ?, ?, ?, ?, ?)"),
    "DELETE FROM Notes WHERE Author = ?",
    "DELETE FROM Notes WHERE Author = ? OR Subject = ?",
    "DELETE FROM Settings WHERE Player = ?",
    "DELETE FROM Transactions WHERE Player = ?",
    "DELETE FROM Transactions WHERE Date < ?",
    "REPLACE INTO Notes (Author, Subject, Color, Chat, Note) VALUES(?, ?, ?, ?, ?)",
    "DELETE FROM Notes WHERE Author = ? AND Subject = ?",
    "REPLACE INTO Settings (Player, Value) VALUES(?, ?)",
};

const std::vector<std::string> kCreateTables = {
    "CREATE TABLE Notes (Author TEXT, Subject TEXT, Color TEXT, Chat TEXT, Note TEXT, "
    "PRIMARY KEY (Author, Subject))",
    "CREATE TABLE Settings (Player TEXT PRIMARY KEY, Value TEXT)",
    "CREATE TABLE Transactions (Date TEXT, Player TEXT, Currency TEXT, Change TEXT, Balance TEXT, "
    "Source TEXT)",
    "CREATE INDEX Date_Player ON Transactions (Date, Player)",
};

constexpr const char* kFile = "PlayerData.db";
constexpr int kCycleMs = 100;

// A JSON array of strings built item by item; Close() gives the text.
class JSONStrings {
 public:
  void Add(std::string_view s) {
    text_ += text_.size() > 1 ? "," : "";
    text_ += JSONString(s);
  }
  std::string Close() const { return text_ + "]"; }

 private:
  std::string text_ = "[";
};

// The label list in clear. Earlier builds' API and notes imports stored it plain, as its
// JSON array, which no scrambled text starts like; every door now stores it scrambled.
std::string LabelsInClear(std::string_view stored) {
  if (StartsText("[", TrimLeft(stored))) return std::string(stored);
  return NoteDecrypt(stored);
}

}  // namespace

std::string NoteEncrypt(std::string_view note) {
  if (note.empty()) return {};
  std::string bytes(note);
  XorPositions(bytes);
  std::string b64(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  b64.resize(static_cast<size_t>(n));
  // Stored notes carry a line break after every 76 characters, also after the last full line.
  std::string out;
  out.reserve(b64.size() + b64.size() / 38 + 2);
  for (size_t i = 0; i < b64.size(); i += 76) {
    out.append(b64, i, 76);
    if (i + 76 <= b64.size()) out += "\r\n";
  }
  return out;
}

std::string NoteDecrypt(std::string_view enote) {
  std::string b64;
  b64.reserve(enote.size());
  for (char c : enote) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') continue;
    b64 += c;
  }
  if (b64.empty() || b64.size() % 4 != 0) return {};
  std::string bytes(b64.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(b64.data()),
                                static_cast<int>(b64.size()));
  if (n < 0) return {};  // not base64: nothing readable
  size_t len = static_cast<size_t>(n);
  // The decoder counts padding as zero bytes.
  if (b64.back() == '=') --len;
  if (b64[b64.size() - 2] == '=') --len;
  bytes.resize(len);
  XorPositions(bytes);
  return bytes;
}

TPlayerData::TPlayerData()
    : db_(std::make_unique<TSQLite3Database>()),
      thread_(std::make_unique<TZRThread>("ZR_PlayerData",
                                          [this](TZRThread& self) { WriterLoop(self); })) {}

TPlayerData::~TPlayerData() { Shutdown(); }

bool TPlayerData::OpenDB() {
  if (ready_.load()) return true;
  {
    CSGuard g(lock_);
    const TStoreOpenResult open =
        OpenStoreDatabase(*db_, Globals().DataFolder(), kFile, kCreateTables);
    if (!open.ready) {  // another version: left closed and untouched for the run
      LogData().AddError(open.error);
      return false;
    }
    // Nothing is read at open: without this, a file lacking its tables would start and
    // every later write would fail.
    if (!open.created) {
      RequireStoreTables(*db_, kFile, {"Notes", "Settings", "Transactions"});
      // Nor is anything read at open that would meet a damaged page: the writer would
      // write into a damaged file and the reads answer short lists.
      try {
        CheckStoreIntact(StorePath(Globals().DataFolder(), kFile), kFile);
      } catch (...) {
        db_->Close();
        throw;
      }
    }
    UseWriteAheadLog(*db_, kFile);
    ready_.store(true);
    failed_.store(false);
  }
  if (thread_->Started()) {  // opened again after a shutdown
    thread_ =
        std::make_unique<TZRThread>("ZR_PlayerData", [this](TZRThread& self) { WriterLoop(self); });
  }
  thread_->Start();
  return true;
}

void TPlayerData::Queue(TRequestKind kind, std::vector<std::string> values) {
  Request r{kind, std::move(values)};
  bool first;
  {
    CSGuard g(queueLock_);
    first = queue_.empty();
    queue_.push_back(std::move(r));
  }
  // Only the request that ends the writer's idle wait signals; later ones join its batch.
  if (first) wake_.SetEvent();
}

void TPlayerData::AddTransaction(std::string_view player, std::string_view currency,
                                 std::string_view change, std::string_view balance,
                                 std::string_view source) {
  if (!ready_.load() || !SysVar(vtDBTransLog).bValue()) return;
  Queue(rkAddTransaction,
        {FormatDateTimeText(19, Now()), std::string(player), std::string(currency),
         std::string(change), std::string(balance), std::string(source)});
}

void TPlayerData::DeleteNotes(std::string_view player, bool subjectToo) {
  if (!ready_.load()) return;
  if (subjectToo) {
    Queue(rkDeleteNotesSubject, {std::string(player), std::string(player)});
  } else {
    Queue(rkDeleteNotes, {std::string(player)});
  }
}

void TPlayerData::DeleteSettings(std::string_view player) {
  if (ready_.load()) Queue(rkDeleteSettings, {std::string(player)});
}

void TPlayerData::DeleteTransactions(std::string_view player) {
  if (ready_.load()) Queue(rkDeleteTransactions, {std::string(player)});
}

void TPlayerData::ExpireTransactions() {
  if (!ready_.load()) return;
  const int days = SysVar(vtDBTransDays).iValue();
  if (days <= 0) return;
  Queue(rkExpireTransactions, {FormatDateTimeText(19, Now() - days)});
}

void TPlayerData::SaveNote(std::string_view author, std::string_view subject,
                           std::string_view color, std::string_view chat, std::string_view note,
                           bool encrypt) {
  if (!ready_.load()) return;
  if (color == "0" && chat == "Yes" && note.empty()) {
    Queue(rkSaveNoteDelete, {std::string(author), std::string(subject)});
    return;
  }
  if (subject == kLabelsSubject && StartsText("[", TrimLeft(note))) encrypt = true;
  Queue(rkSaveNote, {std::string(author), std::string(subject), std::string(color),
                     std::string(chat), encrypt ? NoteEncrypt(note) : std::string(note)});
}

void TPlayerData::SaveSettings(std::string_view player, std::string_view value) {
  if (ready_.load()) Queue(rkSaveSettings, {std::string(player), std::string(value)});
}

int TPlayerData::QueueCount() {
  CSGuard g(queueLock_);
  return static_cast<int>(queue_.size());
}

void TPlayerData::HoldWrites(bool hold) {
  if (hold)
    lock_.Enter();
  else
    lock_.Leave();
}

void TPlayerData::DropQueuedFrom(int n) {
  CSGuard q(queueLock_);
  if (n >= 0 && static_cast<size_t>(n) < queue_.size())
    queue_.erase(queue_.begin() + n, queue_.end());
}

void TPlayerData::WriterLoop(TZRThread& self) {
  std::vector<std::unique_ptr<TSQLite3Statement>> statements;
  struct Finalize {  // statements go under the lock, before the connection can close
    TPlayerData& pd;
    std::vector<std::unique_ptr<TSQLite3Statement>>& st;
    ~Finalize() {
      CSGuard g(pd.lock_);
      st.clear();
    }
  } finalize{*this, statements};
  try {
    CSGuard g(lock_);
    for (const char* sql : kRequestSQL) statements.push_back(db_->Prepare(sql));
  } catch (const std::exception& e) {
    failed_.store(true);
    LogData().AddError(
        std::string("FATAL DATABASE ERROR - Restart Server: PlayerData.db write error: ") +
        e.what());
    return;
  }
  while (!self.Terminated()) {
    // Idle, the writer sleeps until a request or a stop arrives (no polling); a request
    // queued after the check signals, so none is missed. Then it collects for one cycle so
    // that requests arriving together share a transaction; a stop cuts the cycle short.
    if (QueueCount() == 0) wake_.WaitFor(-1);
    wake_.ResetEvent();
    if (!self.Terminated()) wake_.WaitFor(kCycleMs);
    if (!WriteBatch(statements)) return;
  }
  // A clean stop writes what was queued before it.
  WriteBatch(statements);
}

void TPlayerData::Shutdown() {
  thread_->Terminate();
  wake_.SetEvent();
  thread_->WaitFor();
  // What a failed writer left queued gets one more try: the disk may have room again.
  if (ready_.load() && QueueCount() > 0) {
    std::vector<std::unique_ptr<TSQLite3Statement>> statements;
    try {
      CSGuard g(lock_);
      for (const char* sql : kRequestSQL) statements.push_back(db_->Prepare(sql));
    } catch (const std::exception& e) {
      CSGuard g(lock_);
      lastError_ = std::string("PlayerData.db write error: ") + e.what();
      statements.clear();
    }
    if (!statements.empty()) WriteBatch(statements);
    CSGuard g(lock_);
    statements.clear();  // before the connection closes
  }
  CSGuard g(lock_);
  if (ready_.load()) {
    const int left = QueueCount();
    if (left > 0) {
      notSaved_ = StoreFailureReason(lastError_.empty() ? "not written" : lastError_);
      lostAtStop_ = left;
    }
  }
  ready_.store(false);
  db_->Close();
}

std::string TPlayerData::NotSavedAtStop(int& lost) {
  CSGuard g(lock_);
  lost = lostAtStop_;
  return notSaved_;
}

bool TPlayerData::WriteBatch(std::vector<std::unique_ptr<TSQLite3Statement>>& statements) {
  std::string error;
  {
    CSGuard g(lock_);
    // The requests queued so far. Producers only append meanwhile, which moves no element,
    // and only this cycle removes any, so they are read without the queue lock.
    std::vector<const Request*> batch;
    {
      CSGuard q(queueLock_);
      batch.reserve(queue_.size());
      for (const Request& r : queue_) batch.push_back(&r);
    }
    if (batch.empty()) return true;
    // Requests leave the queue only once their commit succeeded: a failed commit or an
    // exception keeps every one of them for the next try.
    size_t done = 0;
    try {
      db_->BeginTransaction();
      for (; done < batch.size(); ++done) {
        const Request& r = *batch[done];
        TSQLite3Statement& st = *statements[r.kind];
        // The queue holds the values until the bindings are cleared below.
        for (size_t i = 0; i < r.values.size(); ++i)
          st.BindTextNoCopy(static_cast<int>(i) + 1, r.values[i]);
        const int code = st.Step();
        if (!WriteStepOK(code))
          error = StepErrorText(kFile, "write", code, StepErrorMessage(*db_, code));
        st.Reset();
        // The failing request stays first in the queue; what went before is committed.
        if (!error.empty()) break;
      }
      for (auto& st : statements)
        if (st) st->ClearBindings();
      // A commit failing after a failed step (which may have ended the transaction, as a
      // full disk does) keeps the step's error: it names the cause.
      const std::string commitError = CommitStoreTransaction(*db_, kFile).error;
      if (!commitError.empty()) {
        if (error.empty()) error = commitError;
      } else {
        CSGuard q(queueLock_);
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(done));
      }
    } catch (const std::exception& e) {
      LogStackTrace(std::string(kFile) + " write");
      error = std::string("PlayerData.db write error: ") + e.what();
      for (auto& st : statements) {
        try {
          if (st) st->ClearBindings();
        } catch (...) {
        }
      }
      if (db_->TransactionOpen()) {
        try {
          db_->Rollback();  // leave no transaction open for readers and the vacuum
        } catch (...) {
        }
      }
    }
  }
  if (error.empty()) return true;
  {
    CSGuard g(lock_);
    lastError_ = error;
  }
  failed_.store(true);
  LogData().AddError("FATAL DATABASE ERROR - Restart Server: " + error);
  return false;
}

std::vector<TPlayerData::NoteRow> TPlayerData::ReadNotes(std::string_view author) {
  std::vector<NoteRow> rows;
  CSGuard g(lock_);
  auto st = db_->Prepare(
      "SELECT Subject, Color, Chat, Note FROM Notes WHERE Author = ? ORDER BY Subject");
  st->BindText(1, author);
  while (NextRow(*st, kFile))
    rows.push_back({st->ColumnText(0), st->ColumnText(1), st->ColumnText(2), st->ColumnText(3)});
  // The writes still queued are applied in order: an author reads what he has just saved.
  CSGuard queued(queueLock_);
  for (const Request& q : queue_) {
    if (failed_.load()) break;
    const std::vector<std::string>& v = q.values;
    auto drop = [&rows](const std::string& subject) {
      std::erase_if(rows, [&](const NoteRow& r) { return r.subject == subject; });
    };
    switch (q.kind) {
      case rkDeleteNotes:
        if (v[0] == author) rows.clear();
        break;
      case rkDeleteNotesSubject:
        if (v[0] == author)
          rows.clear();
        else
          drop(v[1]);
        break;
      case rkSaveNote:
        if (v[0] != author) break;
        drop(v[1]);
        rows.push_back({v[1], v[2], v[3], v[4]});
        break;
      case rkSaveNoteDelete:
        if (v[0] == author) drop(v[1]);
        break;
      default:
        break;
    }
  }
  // Byte order, as SQLite's binary collation sorts.
  std::sort(rows.begin(), rows.end(),
            [](const NoteRow& a, const NoteRow& b) { return a.subject < b.subject; });
  return rows;
}

int TPlayerData::GetNotes(std::string_view author, std::string& subject, std::string& color,
                          std::string& chat, std::string& note) {
  JSONStrings subjects, colors, chats, notes;
  int count = 0;
  if (ready_.load()) {
    try {
      for (const NoteRow& r : ReadNotes(author)) {
        subjects.Add(r.subject);
        colors.Add(r.color);
        chats.Add(r.chat);
        notes.Add(r.subject == kLabelsSubject ? LabelsInClear(r.note) : NoteDecrypt(r.note));
        ++count;
      }
    } catch (const std::exception& e) {
      LogData().AddError(std::string("PlayerData.GetNotes error: ") + e.what());
      subjects = colors = chats = notes = {};
      count = -1;
    }
  }
  subject = subjects.Close();
  color = colors.Close();
  chat = chats.Close();
  note = notes.Close();
  return count;
}

TStringList ParseLabels(std::string_view stored) {
  const std::string text = LabelsInClear(stored);
  if (StartsText("[", TrimLeft(text))) return ParseJSONArray(text);
  // Older clients saved the names joined by "|", without the empty ones at the end: read as
  // the array, colour 0's empty name first and padded to ten names.
  TStringList labels;
  if (text.empty()) return labels;
  labels.Add("");
  for (std::string& name : SplitString(text, '|')) labels.Add(std::move(name));
  while (labels.Count() < 11) labels.Add("");
  return labels;
}

std::string LabelsNote(const TStringList& names) {
  if (names.Count() == 0) return {};
  TStringList all;
  all.Add("");
  for (const std::string& name : names) all.Add(name);
  while (all.Count() < 11) all.Add("");
  return JSONArray(all, true);
}

int TPlayerData::GetNotesAPI(std::string_view author, TStringList& subject, TStringList& color,
                             TStringList& chat, TStringList& note, TStringList& labels) {
  int count = 0;
  if (!ready_.load()) return 0;
  try {
    for (NoteRow& r : ReadNotes(author)) {
      if (r.subject == kLabelsSubject) {
        labels = ParseLabels(r.note);
        continue;
      }
      subject.Add(std::move(r.subject));
      color.Add(std::move(r.color));
      chat.Add(std::move(r.chat));
      note.Add(std::move(r.note));
      ++count;
    }
  } catch (const std::exception& e) {
    LogData().AddError(std::string("PlayerData.GetNotesAPI error: ") + e.what());
    for (TStringList* l : {&subject, &color, &chat, &note, &labels}) l->Clear();
    count = -1;
  }
  return count;
}

std::string TPlayerData::GetSettings(std::string_view player) {
  std::string value = "{}";
  if (!ready_.load()) return value;
  try {
    CSGuard g(lock_);
    auto st = db_->Prepare("SELECT Value FROM Settings WHERE Player = ?");
    st->BindText(1, player);
    if (NextRow(*st, kFile)) value = st->ColumnText(0);
    // The latest queued write wins, as it will once written.
    CSGuard queued(queueLock_);
    for (const Request& q : queue_) {
      if (failed_.load()) break;
      if (q.kind == rkSaveSettings && q.values[0] == player) value = q.values[1];
      if (q.kind == rkDeleteSettings && q.values[0] == player) value = "{}";
    }
  } catch (const std::exception& e) {
    LogData().AddError(std::string("PlayerData.GetSettings error: ") + e.what());
  }
  return value;
}

int TPlayerData::GetTransactions(std::string_view dateStart, std::string_view dateEnd,
                                 std::string_view account, bool utc, std::string& date,
                                 std::string& player, std::string& currency, std::string& change,
                                 std::string& balance, std::string& source) {
  // Date, Player, Currency, Change, Balance, Source.
  using Row = std::array<std::string, 6>;
  std::vector<Row> rows;
  bool failed = false;
  const std::string wanted = Trim(account);
  const auto inRange = [&](const std::string& name, const std::string& d) {
    return d >= dateStart && d <= dateEnd && (wanted.empty() || SameText(name, wanted));
  };
  if (ready_.load()) {
    try {
      CSGuard g(lock_);
      auto st = db_->Prepare(
          "SELECT Date, Player, Currency, Change, Balance, Source FROM Transactions "
          "WHERE Date >= ? AND Date <= ? ORDER BY Date, Player");
      st->BindText(1, dateStart);
      st->BindText(2, dateEnd);
      while (NextRow(*st, kFile)) {
        Row r;
        for (int i = 0; i < 6; ++i) r[static_cast<size_t>(i)] = st->ColumnText(i);
        // Names compare as the account registry compares them, non-ASCII letters included.
        if (inRange(r[1], r[0])) rows.push_back(std::move(r));
      }
      // What a working writer has not committed yet is still queued, in order: a player's
      // list shows a transfer the moment the balances do.
      CSGuard queued(queueLock_);
      for (const Request& q : queue_) {
        if (failed_.load()) break;
        if (q.kind == rkAddTransaction) {
          if (inRange(q.values[1], q.values[0]))
            rows.push_back(
                {q.values[0], q.values[1], q.values[2], q.values[3], q.values[4], q.values[5]});
        } else if (q.kind == rkDeleteTransactions) {
          std::erase_if(rows, [&](const Row& r) { return r[1] == q.values[0]; });
        } else if (q.kind == rkExpireTransactions) {
          std::erase_if(rows, [&](const Row& r) { return r[0] < q.values[0]; });
        }
      }
      std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return std::tie(a[0], a[1]) < std::tie(b[0], b[1]);
      });
    } catch (const std::exception& e) {
      LogData().AddError(std::string("PlayerData.GetTransactions error: ") + e.what());
      rows.clear();
      failed = true;
    }
  }
  JSONStrings dates, players, currencies, changes, balances, sources;
  for (const Row& r : rows) {
    dates.Add(utc ? LocalToUTCText(r[0], 19) : r[0]);
    players.Add(r[1]);
    currencies.Add(r[2]);
    changes.Add(r[3]);
    balances.Add(r[4]);
    sources.Add(r[5]);
  }
  date = dates.Close();
  player = players.Close();
  currency = currencies.Close();
  change = changes.Close();
  balance = balances.Close();
  source = sources.Close();
  return failed ? -1 : static_cast<int>(rows.size());
}

void TPlayerData::LockDatabase(bool dbLock) {
  if (!dbLock) {
    lock_.Leave();
    return;
  }
  lock_.Enter();
}

TResult TPlayerData::Vacuum() {
  if (!ready_.load()) return {"PlayerData.db not open"};
  CSGuard g(lock_);
  return VacuumStore(*db_, kFile);
}

TPlayerData& PlayerData() {
  static TPlayerData* data = new TPlayerData;  // lives to program end
  return *data;
}

}  // namespace zr

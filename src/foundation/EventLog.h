#pragma once
// The one log of the server: categorised events, errors, lobby chat and callbacks. Callers
// never wait for the disk: lines go to a memory buffer per kind, which the "ZR_Log" thread
// appends once a second to the day's file of that kind in the data folder's "Logs" folder
// (UTF-8 with a byte-order mark, CR LF line ends, one file per kind and local date).
// Event and error lines are also kept in memory for the console's views and pushed to the
// open consoles as they come.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Locks.h"
#include "platform/SeamSlot.h"

namespace zr {

class TZRThread;

// Event categories in the order of the lookup table; each but Audit has its on/off setting.
enum TLogCategory {
  lcAccount,
  lcAdmin,
  lcAPI,
  lcAudit,
  lcConnect,
  lcFile,
  lcListing,
  lcLogin,
  lcLogout,
  lcHouse,
  lcResource,
  lcSystem,
  lcTable
};
constexpr int kLogCategoryCount = lcTable + 1;
const char* LogCategoryName(TLogCategory c);

using LogLineHook = std::function<void(const std::string& line)>;

// The receiver of each new event and error line: the admin consoles, bound at start-up by
// BindAdminConsole. Called after the log has released its lock.
class ILogBroadcast {
 public:
  virtual ~ILogBroadcast() = default;
  virtual void EventLine(const std::string& line) = 0;
  virtual void ErrorLine(const std::string& line) = 0;
};

// No consoles: nothing is pushed (and an event is added without taking any lock).
class TNullLogBroadcast : public ILogBroadcast {
 public:
  void EventLine(const std::string&) override {}
  void ErrorLine(const std::string&) override {}
};

ILogBroadcast& LogBroadcast();
// Binds an implementation (nullptr restores the null one); the caller keeps it alive.
void BindLogBroadcast(ILogBroadcast* broadcast);
using ScopedLogBroadcast = TScopedSeam<ILogBroadcast, LogBroadcast, BindLogBroadcast>;

class TLogData {
 public:
  // startThread false leaves the writing to the Flush calls (tests drive it step by step).
  explicit TLogData(bool startThread = true);
  ~TLogData();
  TLogData(const TLogData&) = delete;
  TLogData& operator=(const TLogData&) = delete;

  // In every event, error and chat line a CR LF pair becomes " - " and any other control
  // character a blank: no caller's text can start or hide a line.
  // The category is matched ignoring case and written as given; an unknown name or a
  // category switched off is dropped. Account events are in the file when this returns,
  // unless the thread holds them (HoldAccountEvents).
  void AddEvent(std::string_view event, std::string_view description) noexcept;
  // The same text again within LogErrorDupes seconds is dropped. A new line is in the file
  // when this returns (written, not synced).
  void AddError(std::string_view description) noexcept;
  // Title may be empty.
  void AddChat(std::string_view title, std::string_view player, std::string_view chat) noexcept;
  // cdate: the event's ten-character date; event: Name=Value lines. Answers the 0-based
  // line number of the JSON line in that date's callback file (0 on failure).
  int AddCallback(std::string_view cdate, std::string_view event) noexcept;
  // Like AddError with "[debug] " in front, without duplicate suppression.
  void Debug(std::string_view description) noexcept;
  // While the calling thread holds them, its event lines (Account and every other, in their
  // order) stay with the thread; its last release writes them, with the lines other threads
  // handed over before, to the file before it returns. A money step holds them: its lines
  // are on disk before its records reach the accounts writer, the several movements of one
  // step cost one write, and no step waits for another's. Holds nest.
  void HoldAccountEvents() noexcept;
  void ReleaseAccountEvents() noexcept;

 private:
  static constexpr int kEventFiles = 4;
  // The event files' buffers taken together, each with its reserved place, and the batch's
  // number (0: nothing taken).
  struct EventBatch {
    int count = 0;
    uint64_t ticket = 0;
    int fd[kEventFiles];
    int64_t offset[kEventFiles];
    std::string text[kEventFiles];
  };

 public:
  // The last release of a money step in two halves: the places of its lines are reserved
  // (in the list's order) while the step still holds its lock, and Finish (or the
  // destructor) writes them once it has let go, before the step returns to its caller.
  class TEventWrite {
   public:
    TEventWrite() = default;
    TEventWrite(TEventWrite&& o) noexcept
        : log_(std::exchange(o.log_, nullptr)),
          batch_(std::move(o.batch_)),
          writing_(std::move(o.writing_)) {}
    TEventWrite& operator=(TEventWrite&&) = delete;
    ~TEventWrite() { Finish(); }
    void Finish() noexcept;

   private:
    friend class TLogData;
    TLogData* log_ = nullptr;
    EventBatch batch_;
    std::shared_lock<std::shared_mutex> writing_;
  };
  TEventWrite ReleaseAccountEventsLater() noexcept;
  // The number of the last event batch whose place is reserved, and a wait until every
  // batch up to a number is written: the accounts writer commits no record before the
  // Account lines of its step are in the file.
  uint64_t ReservedEventWrites() const { return reserved_.load(); }
  void WaitForEventWrites(uint64_t ticket) noexcept;

  std::string GetAllEvents() const;  // each line followed by CR LF
  std::string GetAllErrors() const;
  int EventCount() const;
  int ErrorCount() const;
  std::string GetEvent(int index) const;  // "" out of range
  std::string GetError(int index) const;
  void ClearEventLog();
  void ClearErrorLog();

  // Write the kind's buffer to its open file; lockit false when the caller holds the lock.
  void FlushEventLog(bool lockit = true);
  void FlushErrorLog(bool lockit = true);
  void FlushChatLog(bool lockit = true);
  void FlushCallbackLog(bool lockit = true);
  // Flushes and closes every open file; the next line of a kind opens its file again.
  void CloseLogFiles();

  // Delete the files older than the kind's days setting (0 keeps all; today is kept).
  void DeleteExpiredLogs() noexcept;
  void DeleteExpiredCallbacks() noexcept;
  void DeleteExpiredChat() noexcept;

  // Stops the log thread and writes what is buffered; lines logged afterwards are written
  // at once. Called last at service stop and by the destructor.
  void Stop();

 private:
  enum Kind { kCallback, kChat, kError, kEvent, kKindCount };
  struct LogFile {
    int fd = -1;
    std::string name;    // file name of the open file
    std::string buffer;  // encoded lines not yet written
    // When the file was last found under its name (steady milliseconds); lines within a
    // second of that do not look again, so a file removed under the program is made again
    // by the first line a second after the last look.
    int64_t checkedMs = INT64_MIN;
    // Event files: the offset the next batch is written at (reserved under eventLock_).
    int64_t end = 0;
  };

  // Appends to the data folder's Logs/<prefix><date>.txt, making the folder when missing.
  void WriteDayLine(Kind kind, const char* prefix, std::string_view date, const std::string& line);
  // The same with the day file's name made before the lock was taken.
  void WriteDayFileLine(Kind kind, const std::string& fileName, const std::string& line);
  // eventLock_ held, size: fileName's size found just now. An event file cut under the
  // program gets its next batch at its new end.
  void FollowTruncation(LogFile& f, const std::string& fileName, int64_t size);
  // exists: whether fileName was found just now.
  void WriteLogLine(Kind kind, const std::string& fileName, const std::string& line, bool exists);
  // Opens (create: makes) the kind's day file into f, marking a new one.
  void OpenLogFile(Kind kind, LogFile& f, const std::string& fileName, bool create);
  bool ErrorIsNew(const std::string& text, uint32_t windowMs);
  static int CountFileLines(const std::string& path);
  void Flush(Kind kind, bool lockit);
  // Writes the file's buffer (a failed write drops it).
  void WriteBuffer(LogFile& f);
  void CloseLogFile(LogFile& f);
  // Closes the kind's files (every open event file).
  void CloseFile(Kind kind);
  // Makes the event file of that name the current one (files_[kEvent]), open or not yet.
  void SelectEventFile(const std::string& fileName);
  // Stores the open event files' name hashes for AddEvent.
  void PublishEventFiles();
  void AfterLine(Kind kind);
  void AddErrorLine(std::string_view text, bool dedupe) noexcept;
  void DeleteExpired(const char* const* prefixes, int count, int days) noexcept;
  void ThreadBody(TZRThread& self);
  // Moves the handed-over event lines into the list and the file buffer; eventLock_ held.
  void DrainEvents() noexcept;
  struct PendingEvent;
  // The same for one line; eventLock_ held.
  void MoveEvent(PendingEvent& e) noexcept;
  // Moves the pending events (and this thread's held ones, when given) and writes every
  // event buffer, returning once that batch is in the file. The batch's place in each file
  // is reserved under eventLock_, so the files keep the list's order, and it is written
  // after the lock is left: racing writers hold the lock only to reserve, and none waits
  // for another's write.
  void WriteEventsNow(std::vector<PendingEvent>* held = nullptr) noexcept;
  // The same, leaving the write to the answer.
  TEventWrite TakeEventsNow(std::vector<PendingEvent>* held) noexcept;
  // Whether f is one of the event files (their closes wait for writes outside the lock).
  bool IsEventFile(const LogFile& f) const;
  // eventLock_ held: moves every event file's buffer into b and reserves its place.
  void TakeEventBatch(EventBatch& b);
  // Writes the batch at its places (a range that fails is kept to be blanked later) and
  // marks it written.
  void WriteEventBatch(const EventBatch& b) noexcept;
  // eventLock_ held: writes every event file's buffer now.
  void WriteEventBuffers();
  // eventLock_ held, after a failed write: once no write is out, each open event file's
  // next place is its size again and the failed ranges inside it are blanked. At most once
  // a second, unless now.
  void RecoverFailedWrites(bool now = false);
  // Pushes a line on pendingEvents_; answers how many are pending.
  int HandOver(PendingEvent&& e);
  // This thread's held event lines (HoldAccountEvents).
  static std::vector<PendingEvent>& HeldEvents();

  // An event line handed over by AddEvent, with what it decided when the line was made.
  struct PendingEvent {
    PendingEvent* next = nullptr;
    int maxItems;
    std::string line;
    std::string fileName;  // empty: not saved
  };

  // Errors, chat and callbacks: an exclusive lock (it spins briefly before it sleeps).
  mutable TCriticalSection lock_;
  // Every table logs several event lines a hand, so adding one takes no lock: the line is
  // pushed on pendingEvents_ (newest first), and whoever next takes eventLock_ to read or
  // write events moves the pending lines, oldest first, into the list and the file buffer.
  // That one order is the list's and the file's. A line whose day file is not the open one
  // is moved at once, so a day's file is made by its first line as before. eventLock_
  // guards eventList_ and the event file; it is taken after lock_, never before.
  mutable TCriticalSection eventLock_;
  std::atomic<PendingEvent*> pendingEvents_{nullptr};
  // Event writes outside eventLock_ hold fileWrite_ shared, taken before eventLock_ is
  // left; closing an event file takes it exclusively under eventLock_, after every write
  // to it is out. Batches are numbered as their places are reserved (reserved_, under
  // eventLock_); written_ is the last number up to which all are written, doneSlots_ the
  // numbers written beyond it. A failed write sets writeFailed_ and keeps its range in
  // failedRanges_ (under failedLock_).
  static constexpr uint64_t kTicketSlots = 1024;
  std::shared_mutex fileWrite_;
  std::atomic<uint64_t> reserved_{0};
  std::atomic<uint64_t> written_{0};
  std::atomic<int> writtenWaiters_{0};
  std::unique_ptr<std::atomic<uint64_t>[]> doneSlots_ {
    new std::atomic<uint64_t>[ kTicketSlots ]()
  };
  std::atomic<bool> writeFailed_{false};
  struct FailedRange {
    int fd;
    int64_t offset;
    size_t length;
  };
  std::mutex failedLock_;
  std::vector<FailedRange> failedRanges_;
  int64_t recoveredMs_ = INT64_MIN / 2;  // under eventLock_
  std::atomic<int> pendingCount_{0};
  // Each table stamps its lines with its own clock, so lines of two days may come in turn
  // (around midnight, or under simulated clocks): the last few days' files stay open, not
  // one closed for the other at every turn. Besides files_[kEvent], most recent first.
  LogFile eventFiles_[kEventFiles - 1];
  // Hashes of the open event files' names (current first); 0: none.
  std::atomic<size_t> openEventFiles_[kEventFiles] = {};
  std::deque<std::string> eventList_;
  std::deque<std::string> errorList_;
  struct Dupe {
    uint32_t tick;
    std::string text;
  };
  std::deque<Dupe> errorDupes_;
  int32_t cbIndex_ = 0;
  LogFile files_[kKindCount];
  std::atomic<bool> direct_{false};       // no thread writes: lines go to disk as they come
  std::atomic<bool> drainer_{false};      // the log thread runs and moves pending events
  std::atomic<bool> drainWanted_{false};  // pending events passed kEventDrainAt
  // The writer's pacing runs on real time even under a virtual clock: a background loop
  // that slept on virtual time would move it for everyone else.
  std::mutex wakeLock_;
  std::condition_variable wake_;
  std::unique_ptr<TZRThread> thread_;
};

// The process-wide log: created on first use (service start-up creates it before anything
// else logs) and never destroyed, so code that logs while the process ends stays safe.
TLogData& LogData();

}  // namespace zr

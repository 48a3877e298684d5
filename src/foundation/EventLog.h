#pragma once
// The one log of the server: categorised events, errors, lobby chat and callbacks. Lines go
// to a memory buffer per kind, which the "ZR_Log" thread appends once a second to the day's
// file of that kind in the data folder's "Logs" folder (UTF-8 with a byte-order mark, CR LF
// line ends, one file per kind and local date). Most callers never wait for the disk. A
// money step's event lines are put in line for the file when it ends, and the accounts
// writer appends everything in line (written, not synced) before it commits the step's
// records: the steps of one write cycle cost one write. An Account line logged outside a
// step waits in AddEvent until it is appended: everything in line for a file goes out in
// one write, so it waits at most for the write out when it comes and the one after. An
// error line is written before AddError returns. Event and error lines are also kept in
// memory for the console's views and pushed to the open consoles as they come.
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Locks.h"
#include "platform/SeamSlot.h"

namespace zr {

class TFileEnd;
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

// The log files' appends: the system's write by default; tests and measurements bind one
// that counts, slows or shortens them. Answers as write(2) does: the bytes taken, or -1 with
// errno set. fileName: the file fd has open.
class ILogFileWrites {
 public:
  virtual ~ILogFileWrites() = default;
  virtual ssize_t Write(int fd, const std::string& fileName, const char* data, size_t len) = 0;
};

class TSystemLogFileWrites : public ILogFileWrites {
 public:
  ssize_t Write(int fd, const std::string& fileName, const char* data, size_t len) override;
};

ILogFileWrites& LogFileWrites();
// nullptr restores the system's writes; the caller keeps the binding alive.
void BindLogFileWrites(ILogFileWrites* writes);
using ScopedLogFileWrites = TScopedSeam<ILogFileWrites, LogFileWrites, BindLogFileWrites>;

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
  // handed over before, to the file before it returns. A money step holds them and ends
  // with ReleaseAccountEventsInLine: the several movements of one step stay together in
  // one batch, in the file before any of its records is committed. Holds nest.
  void HoldAccountEvents() noexcept;
  void ReleaseAccountEvents() noexcept;

  // The last release of a money step, without the wait: its lines are put in line for the
  // file (in the list's order) while the step still holds its lock, and the accounts
  // writer writes everything in line, in one append a file, before it commits the step's
  // records (WaitForEventWrites); the log thread writes them within a second otherwise,
  // and after Stop the step does.
  void ReleaseAccountEventsInLine() noexcept;
  // The number of the last event batch put in line, and a wait until every batch up to a
  // number is written (the waiter writes them when no one else is): the accounts writer
  // commits no record before the Account lines of its step are in the file.
  uint64_t ReservedEventWrites() const { return reserved_.load(); }
  void WaitForEventWrites(uint64_t ticket) noexcept;
  // While event lines cannot be written: "Event log: cannot write <file>: <reason>; Account
  // lines are not being written" (the console's status shows it); empty otherwise.
  std::string EventWriteProblem() const;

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
  static constexpr int kEventFiles = 4;
  enum Kind { kCallback, kChat, kError, kEvent, kKindCount };
  struct LogFile {
    int fd = -1;
    std::string name;    // file name of the open file
    std::string buffer;  // encoded lines not yet written
    // When the file was last found under its name (steady milliseconds); lines within a
    // second of that do not look again, so a file removed under the program is made again
    // by the first line a second after the last look.
    int64_t checkedMs = INT64_MIN;
    // Not event files: a failed write left this many bytes of a cut line at the file's end
    // that could not be cut off again; they go before the next line does.
    size_t cutBytes = 0;
    // The open file's end and the room reserved past it, as its writer knows them (for an
    // event file the one writer out, which reaches it through the batches in line).
    std::shared_ptr<TFileEnd> end;
  };
  // Event text taken from a file's buffer and in line for the file: the writer joins
  // those of one file, oldest first, into one append.
  struct Outgoing {
    int fd;
    std::string name;
    std::string text;
    std::shared_ptr<TFileEnd> end;
  };

  // Appends to the data folder's Logs/<prefix><date>.txt, making the folder when missing.
  void WriteDayLine(Kind kind, const char* prefix, std::string_view date, const std::string& line);
  // The same with the day file's name made before the lock was taken.
  void WriteDayFileLine(Kind kind, const std::string& fileName, const std::string& line);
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
  // Moves the pending events (and this thread's held ones, when given) and the event
  // buffers in line for the file, under eventLock_, and returns once they are written. The
  // lines keep the list's order in the files: one writer at a time appends what is in line,
  // oldest first, and the file's end moves only over whole written batches.
  void WriteEventsNow(std::vector<PendingEvent>* held = nullptr) noexcept;
  // The same, leaving the wait to the caller: answers the number to wait for.
  uint64_t TakeEventsNow(std::vector<PendingEvent>* held) noexcept;
  bool IsEventFile(const LogFile& f) const;
  // eventLock_ held: puts every event file's buffer in line; answers the batch's number
  // (0: nothing was buffered).
  uint64_t TakeEventBatch();
  // Returns once every batch up to ticket is written. When no thread is writing, this one
  // takes what is in line and writes it. Never needs eventLock_, so a holder may wait here.
  void WriteUpTo(uint64_t ticket) noexcept;
  // The pieces taken, one per file (the first piece's place), each file's text in order.
  static std::vector<Outgoing> JoinByFile(std::vector<Outgoing>& out);
  // The writer's append of one file's text; a failure loses the rest of it and is noted.
  void AppendOutgoing(const Outgoing& o) noexcept;
  // eventLock_ held: writes every event file's buffer now.
  void WriteEventBuffers();
  // A line that could not reach its file (lost: how many), and a write that passed again.
  void NoteWriteFailure(const std::string& fileName, const std::string& reason,
                        uint64_t lost) noexcept;
  void NoteWriteSuccess() noexcept;
  void WakeToAnnounce() noexcept;
  // Says each failure and each resumption, once, in the error log (and so on the
  // terminal); called with no lock of the log held.
  void AnnounceWriteProblems() noexcept;
  // Pushes a line on pendingEvents_; answers how many are pending.
  int HandOver(PendingEvent&& e);
  // A release of this thread's holds: at the last, its lines are put in line (answered: the
  // batch to wait for) or, holding no Account line, handed over (answered: 0).
  uint64_t ReleaseHeld() noexcept;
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
  // Batches are numbered as they are put in line (reserved_, outbox_ and outTicket_
  // under outLock_, taken inside eventLock_). writeState_ holds the number up to which
  // every batch is written, shifted left by one, and in its low bit whether a thread is
  // writing: waiters sleep on the whole word, so both a finished write and a writer
  // leaving wake them. The writer takes outLock_ only, never eventLock_. cutFds_: files
  // whose last write failed, whose last line may be cut (the writer's own).
  std::atomic<uint64_t> reserved_{0};
  std::atomic<uint64_t> writeState_{0};
  std::atomic<int> writeWaiters_{0};
  std::mutex outLock_;
  std::vector<Outgoing> outbox_;
  uint64_t outTicket_ = 0;
  std::vector<std::pair<int, size_t>> cutFds_;
  // An event file that cannot be opened or written (under problemLock_): what is said,
  // the lines lost since, and the announcements the log thread still owes.
  mutable std::mutex problemLock_;
  std::string problem_;
  std::string problemFile_;
  uint64_t linesLost_ = 0;
  std::vector<std::string> announce_;
  std::atomic<bool> announceWanted_{false};
  std::atomic<bool> failing_{false};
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

#include "foundation/EventLog.h"
#include "foundation/ErrorLogEcho.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "crash/CrashServices.h"
#include "crash/Threads.h"
#include "foundation/DateText.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/StringList.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "platform/Clock.h"
#include "platform/FileSpace.h"

namespace zr {

ZR_DEFINE_SEAM(ILogBroadcast, TNullLogBroadcast, LogBroadcast, BindLogBroadcast);

ssize_t TSystemLogFileWrites::Write(int fd, const std::string&, const char* data, size_t len) {
  return ::write(fd, data, len);
}

namespace {
// Not a seam the program binds (its default is the real write, nothing is left for the
// start-up to bind): only tests and measurements swap it.
TSeamSlot<ILogFileWrites, TSystemLogFileWrites>& LogFileWritesSlot() {
  static auto* slot = new TSeamSlot<ILogFileWrites, TSystemLogFileWrites>;
  return *slot;
}
}  // namespace

ILogFileWrites& LogFileWrites() { return LogFileWritesSlot().Get(); }
void BindLogFileWrites(ILogFileWrites* writes) { LogFileWritesSlot().Bind(writes); }

namespace {

constexpr const char* kCategoryNames[kLogCategoryCount] = {
    "Account", "Admin",  "API",   "Audit",    "Connect", "File", "Listing",
    "Login",   "Logout", "House", "Resource", "System",  "Table"};

// The switch of each category; Audit has none.
constexpr TVarType kCategorySwitch[kLogCategoryCount] = {
    vtLogAccount, vtLogAdmin, vtLogAPI,      vtLogAccount /* unused */,
    vtLogConnect, vtLogFile,  vtLogListing,  vtLogLogin,
    vtLogLogout,  vtLogHouse, vtLogResource, vtLogSystem,
    vtLogTable};

constexpr const char kBOM[] = "\xEF\xBB\xBF";

std::mutex gHookLock;
LogLineHook gErrorEcho;

// Pending event lines past this wake the log thread to move them; past twice this (or
// without that thread) the adder moves them itself when the log is free, and past four
// times this even when it must wait: the memory they hold stays bounded even when nothing
// reads or flushes.
constexpr int kEventDrainAt = 4096;
// A busy server adds megabytes of lines a second: a file's buffer is written once it holds
// this much instead of growing until the next tick.
constexpr size_t kFileBufferBytes = 64 * 1024;
// An open day file is looked for under its name at most this often: a file removed under
// the program is made again by the first line after that.
constexpr int64_t kRecheckMs = 1000;

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// This thread's event lines wait for the release of its holds (HoldAccountEvents);
// tAccountHeld: one of them is an Account line.
thread_local int tAccountHolds = 0;
thread_local bool tAccountHeld = false;

void Push(const LogLineHook& slot, const std::string& line) noexcept {
  try {
    LogLineHook hook;
    {
      std::lock_guard<std::mutex> g(gHookLock);
      hook = slot;
    }
    if (hook) hook(line);
  } catch (...) {
  }
}

template <class Send>
void Broadcast(Send send) noexcept {
  try {
    send(LogBroadcast());
  } catch (...) {
  }
}

// A log file that cannot be made, opened or written; reason: the system's words.
struct EFileFailure : std::runtime_error {
  EFileFailure(const std::string& file, std::string why)
      : std::runtime_error(file + ": " + why), reason(std::move(why)) {}
  std::string reason;
};

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw EFileFailure(what, std::strerror(errno));
}

// An append of whole lines: what the file took and, after a failure, the errno and how
// much of a cut line the file still ends in.
struct TAppendResult {
  int err = 0;
  size_t written = 0;  // bytes of the text the file took
  size_t cut = 0;      // bytes after the last line end written, still in the file
};

// A file that took only part of a line (a short write where no room could be reserved)
// loses that part again, so no reader ever sees it as a line. The file is opened to append
// and may have been cut shorter meanwhile (a rotation that copies and truncates): it is
// only ever shrunk, from its size now, never extended. Answers 0 or the errno of the failure.
int CutPartialLine(int fd, size_t cut) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  const int64_t size = st.st_size;
  const int64_t to = size > static_cast<int64_t>(cut) ? size - static_cast<int64_t>(cut) : 0;
  if (to >= size) return 0;
  while (::ftruncate(fd, to) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

// Reserves room for text (whole lines) at the file's end before it is written: a file never
// gets bytes it must give back, so a reader that follows it never sees it shrink. When the
// whole text cannot have room, room becomes the longest run of its whole lines that can
// (perhaps none), and the answer is the refusal's errno; otherwise 0, room the whole text.
int ReserveLines(int fd, std::string_view text, TFileEnd& fileEnd, size_t& room) {
  room = text.size();
  const int refused = fileEnd.Reserve(fd, static_cast<int64_t>(text.size()));
  if (refused == 0) return 0;
  std::vector<size_t> ends;  // the length of each run of whole lines
  for (size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1))
    ends.push_back(i + 1);
  // Room for a run means room for every shorter one: the longest is found by halving.
  size_t fits = 0, over = ends.size();
  if (!ends.empty() && ends.back() == text.size()) --over;  // the whole text is refused
  while (fits < over) {
    const size_t mid = (fits + over + 1) / 2;
    if (fileEnd.Reserve(fd, static_cast<int64_t>(ends[mid - 1]), 0) == 0)
      fits = mid;
    else
      over = mid - 1;
  }
  room = fits == 0 ? 0 : ends[fits - 1];
  return refused;
}

// Appends text (whole lines) to fd through the log's writer: the whole batch, or when the
// disk has no room for it, the longest run of its whole lines that has room, never a part of
// a line. Only a short write where no room could be reserved still leaves a part of a line;
// it is cut off again (see CutPartialLine), and what could not be cut stays in the answer's
// cut for the next append to retry. fileEnd: the file's end as its writer knows it.
TAppendResult AppendLines(int fd, const std::string& fileName, std::string_view text,
                          TFileEnd& fileEnd) {
  TAppendResult r;
  size_t room = 0;
  const int refused = ReserveLines(fd, text, fileEnd, room);
  while (r.written < room) {
    const ssize_t n =
        LogFileWrites().Write(fd, fileName, text.data() + r.written, room - r.written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      r.err = n < 0 ? errno : ENOSPC;
      break;
    }
    r.written += static_cast<size_t>(n);
  }
  if (r.err == 0) {
    fileEnd.Appended(static_cast<int64_t>(r.written));
    r.err = refused;
    return r;
  }
  fileEnd.Forget();
  const size_t lineEnd = text.substr(0, r.written).rfind('\n');
  r.cut = lineEnd == std::string_view::npos ? r.written : r.written - lineEnd - 1;
  if (r.cut > 0 && CutPartialLine(fd, r.cut) == 0) r.cut = 0;
  return r;
}

// The lines of text an append did not put in the file whole.
uint64_t LinesLost(std::string_view text, const TAppendResult& r) {
  const std::string_view lost = text.substr(r.written);
  return static_cast<uint64_t>(std::count(lost.begin(), lost.end(), '\n'));
}

// Writes all of text at offset, its room reserved first; false on a failure (errno set),
// with at and the rest left unwritten. Nothing is written when the room is refused.
bool WriteAllAt(int fd, std::string_view text, int64_t& at, size_t& left) {
  const char* data = text.data();
  left = text.size();
  if (const int refused = ReserveFileSpace(fd, at, static_cast<int64_t>(left))) {
    errno = refused;
    return false;
  }
  while (left > 0) {
    const ssize_t n = ::pwrite(fd, data, left, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data += n;
    left -= static_cast<size_t>(n);
    at += n;
  }
  return true;
}

// What fills an event file's range that was reserved and never written: blanks ending the
// line, so the lines around it read as before and no line holds a zero byte.
std::string BlankRange(size_t length) {
  std::string blank(length, ' ');
  if (length >= 2) blank.replace(length - 2, 2, "\r\n");
  return blank;
}

// Event batches used to be written at places reserved in turn, so a process that died
// while an earlier batch was still unwritten left its range as zero bytes before later
// lines. The runs of them in the tail of a file opened again are blanked.
void BlankZeroRuns(int fd, int64_t size) {
  constexpr int64_t kTail = 1 << 20;
  const int64_t from = std::max<int64_t>(0, size - kTail);
  std::string tail(static_cast<size_t>(size - from), '\0');
  size_t got = 0;
  while (got < tail.size()) {
    const ssize_t n =
        ::pread(fd, tail.data() + got, tail.size() - got, from + static_cast<int64_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    got += static_cast<size_t>(n);
  }
  for (size_t a = tail.find('\0'); a != std::string::npos; a = tail.find('\0', a)) {
    size_t z = a;
    while (z < tail.size() && tail[z] == '\0') ++z;
    const std::string blank = BlankRange(z - a);
    int64_t at = from + static_cast<int64_t>(a);
    size_t left = 0;
    if (!WriteAllAt(fd, blank, at, left)) return;
    a = z;
  }
}

// A file found at open ending in a cut line (a process killed in a write, or before it
// could cut off what a failed write left) gets its line ended before the next line goes
// on: CR LF, or LF after a lone CR. Answers 0, or the errno of a failed read or write.
int EndCutLine(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if (st.st_size == 0) return 0;
  char tail[3] = {};
  const int64_t n = std::min<int64_t>(st.st_size, 3);
  for (;;) {
    const ssize_t got = ::pread(fd, tail, static_cast<size_t>(n), st.st_size - n);
    if (got < 0 && errno == EINTR) continue;
    if (got != n) return got < 0 ? errno : EIO;
    break;
  }
  const char last = tail[n - 1];
  if (last == '\n' || (n == 3 && std::string_view(tail, 3) == kBOM)) return 0;
  int64_t at = st.st_size;
  size_t left = 0;
  return WriteAllAt(fd, last == '\r' ? "\n" : "\r\n", at, left) ? 0 : errno;
}

// The name said to people: "Logs/EventLog2026-12-16.txt".
std::string ShownName(const std::string& fileName) {
  return "Logs/" + std::filesystem::path(fileName).filename().string();
}

std::string LogsFolder() {
  std::string folder = Globals().DataFolder();
  if (folder.empty()) return {};
  if (folder.back() != '/') folder += '/';
  return folder + "Logs";
}

// The Logs folder, created with any missing parents; raises when there is none.
std::string EnsureLogsFolder() {
  std::string folder = LogsFolder();
  if (folder.empty()) throw std::runtime_error("no data folder");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw EFileFailure(folder, ec.message());
  return folder;
}

std::string DayFile(const std::string& folder, const char* prefix, std::string_view date) {
  return folder + "/" + prefix + std::string(date) + ".txt";
}

// Nothing a caller passes may start a line of its own or hide one: a CR LF pair becomes
// " - ", every other control character (lone CR or LF, other C0, DEL) a blank.
std::string OneLine(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      out += " - ";
      ++i;
    } else {
      out += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
    }
  }
  return out;
}

bool HasControl(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

bool IsDateText(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

void TrimList(std::deque<std::string>& list, int maxItems) {
  size_t limit = maxItems > 0 ? static_cast<size_t>(maxItems) : 0;
  while (list.size() > limit) list.pop_front();
}

std::string JoinLines(const std::deque<std::string>& list) {
  std::string out;
  for (const auto& l : list) {
    out += l;
    out += "\r\n";
  }
  return out;
}

}  // namespace

const char* LogCategoryName(TLogCategory c) {
  return (c >= 0 && c < kLogCategoryCount) ? kCategoryNames[c] : "";
}

void SetErrorLogEcho(LogLineHook hook) {
  std::lock_guard<std::mutex> g(gHookLock);
  gErrorEcho = std::move(hook);
}

TLogData::TLogData(bool startThread) {
  if (!startThread) return;
  // Make the process-wide thread-name list before the thread that uses it, so the list
  // outlives this object.
  (void)ThreadNameText(CurrentThreadId(), true);
  thread_ = std::make_unique<TZRThread>("ZR_Log", [this](TZRThread& self) { ThreadBody(self); });
  thread_->Start();
  drainer_.store(true);
}

TLogData::~TLogData() {
  try {
    Stop();
  } catch (...) {
  }
}

void TLogData::ThreadBody(TZRThread& self) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point tick = Clock::now() + std::chrono::seconds(1);
  while (!self.Terminated()) {
    {
      std::unique_lock<std::mutex> g(wakeLock_);
      wake_.wait_until(g, tick, [&] {
        return self.Terminated() || drainWanted_.load() || announceWanted_.load();
      });
    }
    if (drainWanted_.exchange(false)) {
      CSGuard g(eventLock_);
      DrainEvents();
    }
    AnnounceWriteProblems();
    if (Clock::now() < tick) continue;
    FlushEventLog(true);
    FlushErrorLog(true);
    FlushChatLog(true);
    FlushCallbackLog(true);
    tick = Clock::now() + std::chrono::seconds(1);
  }
}

void TLogData::Stop() {
  drainer_.store(false);
  if (thread_) {
    {
      std::lock_guard<std::mutex> g(wakeLock_);
      thread_->Terminate();
    }
    wake_.notify_all();
    thread_->WaitFor();
    thread_.reset();
  }
  CSGuard g(lock_);
  // The lines waiting now go to the buffers first, so the close writes them in one write a
  // file: moved after the store below, each would be a write of its own.
  {
    CSGuard e(eventLock_);
    DrainEvents();
  }
  // After this store an adder writes its own line; a line pushed before it is moved by
  // the close below (both are sequentially consistent with the push).
  direct_.store(true);
  CloseLogFiles();
}

// --- Adding lines ---------------------------------------------------------------------------

void TLogData::AddEvent(std::string_view event, std::string_view description) noexcept {
  try {
    int maxItems = SysVar(vtLogMaxItems).iValue();
    bool save = SysVar(vtLogSave).bValue();
    if (maxItems <= 0 && !save) return;
    int cat = -1;
    for (int i = 0; i < kLogCategoryCount && cat < 0; ++i)
      if (SameText(event, kCategoryNames[i])) cat = i;
    if (cat < 0) return;
    if (cat != lcAudit && !SysVar(kCategorySwitch[cat]).bValue()) return;
    TDateTime now = Now();
    std::string line = FormatDateTimeText(19, now);
    line.reserve(line.size() + 2 + event.size() + description.size());
    line += '|';
    line += event;
    line += '|';
    if (HasControl(description))
      line += OneLine(description);
    else
      line += description;
    // Every table logs several lines a hand: the day file's name is made off the lock.
    std::string fileName;
    bool fileOpen = true;
    if (save) {
      const std::string folder = LogsFolder();
      if (!folder.empty()) {
        fileName = DayFile(folder, "EventLog", std::string_view(line).substr(0, 10));
        const size_t h = std::hash<std::string>{}(fileName);
        fileOpen = false;
        for (const std::atomic<size_t>& open : openEventFiles_)
          fileOpen = fileOpen || open.load(std::memory_order_relaxed) == h;
      }
    }
    // Without consoles the line is not copied for them.
    const bool push = LogBroadcastSlot().Bound();
    std::string pushed;
    if (push) pushed = line;
    if (tAccountHolds > 0 || cat == lcAccount) {
      // Money moved: its line is in the file before the caller goes on, whenever the
      // process dies after, and this thread writes it itself (a line handed over could be
      // in another thread's write still out). A money step's lines go in line together,
      // in its thread's order, at its end, and reach the file before its records commit.
      std::vector<PendingEvent>& held = HeldEvents();
      held.push_back(PendingEvent{nullptr, maxItems, std::move(line), std::move(fileName)});
      if (tAccountHolds > 0)
        tAccountHeld = tAccountHeld || cat == lcAccount;
      else
        WriteEventsNow(&held);
      if (push) Broadcast([&](ILogBroadcast& b) { b.EventLine(pushed); });
      return;
    }
    const int pending =
        HandOver(PendingEvent{nullptr, maxItems, std::move(line), std::move(fileName)});
    if (!fileOpen || direct_.load() || pending >= 4 * kEventDrainAt) {
      CSGuard g(eventLock_);
      DrainEvents();
    } else if (pending >= kEventDrainAt) {
      // The log thread moves them: a table that drained here would hold the lock every
      // other table then waits on, and a preempted holder stalls them all. Only when that
      // thread falls behind (on a busy machine it gets its share of the CPUs, no more) does
      // an adder help, and never by waiting for the lock.
      const bool drainer = drainer_.load(std::memory_order_relaxed);
      if (drainer && !drainWanted_.load(std::memory_order_relaxed) &&
          !drainWanted_.exchange(true)) {
        { std::lock_guard<std::mutex> g(wakeLock_); }
        wake_.notify_one();
      }
      if ((!drainer || pending >= 2 * kEventDrainAt) && eventLock_.TryEnter()) {
        DrainEvents();
        eventLock_.Leave();
      }
    }
    if (push) Broadcast([&](ILogBroadcast& b) { b.EventLine(pushed); });
  } catch (...) {
  }
}

std::vector<TLogData::PendingEvent>& TLogData::HeldEvents() {
  thread_local std::vector<PendingEvent> held;
  return held;
}

uint64_t TLogData::TakeEventBatch() {
  std::lock_guard<std::mutex> g(outLock_);
  const size_t before = outbox_.size();
  auto take = [&](LogFile& f) {
    if (f.buffer.empty() || f.fd < 0) return;
    outbox_.push_back(Outgoing{f.fd, f.name, {}, f.end});
    outbox_.back().text.swap(f.buffer);
  };
  take(files_[kEvent]);
  for (LogFile& f : eventFiles_) take(f);
  if (outbox_.size() == before) return 0;
  outTicket_ = reserved_.load() + 1;
  reserved_.store(outTicket_);
  return outTicket_;
}

void TLogData::WriteUpTo(uint64_t ticket) noexcept {
  for (;;) {
    uint64_t s = writeState_.load();
    if ((s >> 1) >= ticket) return;
    if (s & 1) {
      // Another thread writes: its batch may hold ours, or it leaves and one of us writes.
      writeWaiters_.fetch_add(1);
      writeState_.wait(s);
      writeWaiters_.fetch_sub(1);
      continue;
    }
    if (!writeState_.compare_exchange_weak(s, s | 1)) continue;
    std::vector<Outgoing> out;
    uint64_t done = 0;
    {
      std::lock_guard<std::mutex> g(outLock_);
      out.swap(outbox_);
      done = outTicket_;
    }
    // Every batch of one file in one append, in the order taken: a slow disk costs all the
    // steps waiting now one write, not one each.
    for (const Outgoing& o : JoinByFile(out)) AppendOutgoing(o);
    writeState_.store(done << 1);
    if (writeWaiters_.load() > 0) writeState_.notify_all();
  }
}

std::vector<TLogData::Outgoing> TLogData::JoinByFile(std::vector<Outgoing>& out) {
  std::vector<Outgoing> joined;
  for (Outgoing& o : out) {
    auto same =
        std::find_if(joined.begin(), joined.end(), [&](const Outgoing& j) { return j.fd == o.fd; });
    if (same == joined.end())
      joined.push_back(std::move(o));
    else
      same->text += o.text;
  }
  return joined;
}

void TLogData::AppendOutgoing(const Outgoing& o) noexcept {
  try {
    size_t cut = 0;
    {
      std::lock_guard<std::mutex> g(outLock_);
      for (const auto& [fd, bytes] : cutFds_)
        if (fd == o.fd) cut = bytes;
    }
    // A cut line an earlier failure could not take off again goes first: nothing may be
    // appended to it.
    int err = cut > 0 ? CutPartialLine(o.fd, cut) : 0;
    TAppendResult r;
    if (err == 0) {
      if (cut > 0) {
        std::lock_guard<std::mutex> g(outLock_);
        std::erase_if(cutFds_, [&](const auto& c) { return c.first == o.fd; });
      }
      r = AppendLines(o.fd, o.name, o.text, *o.end);
      err = r.err;
    }
    if (err == 0) {
      NoteWriteSuccess();
      return;
    }
    if (r.cut > 0) {
      std::lock_guard<std::mutex> g(outLock_);
      cutFds_.emplace_back(o.fd, r.cut);
    }
    NoteWriteFailure(o.name, std::strerror(err), LinesLost(o.text, r));
  } catch (...) {
  }
}

void TLogData::NoteWriteFailure(const std::string& fileName, const std::string& reason,
                                uint64_t lost) noexcept {
  try {
    std::lock_guard<std::mutex> g(problemLock_);
    linesLost_ += lost;
    if (failing_.load()) return;
    problemFile_ = ShownName(fileName);
    problem_ = "Event log: cannot write " + problemFile_ + ": " + reason +
               "; Account lines are not being written";
    announce_.push_back(problem_);
    failing_.store(true);
  } catch (...) {
    return;
  }
  WakeToAnnounce();
}

void TLogData::NoteWriteSuccess() noexcept {
  if (!failing_.load(std::memory_order_relaxed)) return;
  try {
    std::lock_guard<std::mutex> g(problemLock_);
    if (!failing_.load()) return;
    announce_.push_back("Event log: writing " + problemFile_ + " again; " +
                        std::to_string(linesLost_) +
                        (linesLost_ == 1 ? " line was" : " lines were") + " lost");
    failing_.store(false);
    problem_.clear();
    linesLost_ = 0;
  } catch (...) {
    return;
  }
  WakeToAnnounce();
}

// The log thread says the lines, not the writer that noticed them.
void TLogData::WakeToAnnounce() noexcept {
  announceWanted_.store(true);
  { std::lock_guard<std::mutex> g(wakeLock_); }
  wake_.notify_one();
}

void TLogData::AnnounceWriteProblems() noexcept {
  if (!announceWanted_.exchange(false)) return;
  std::vector<std::string> lines;
  try {
    std::lock_guard<std::mutex> g(problemLock_);
    lines.swap(announce_);
  } catch (...) {
  }
  // Not held back as a duplicate: a second outage within the window is said too.
  for (const std::string& l : lines) AddErrorLine(l, false);
}

std::string TLogData::EventWriteProblem() const {
  std::lock_guard<std::mutex> g(problemLock_);
  return problem_;
}

void TLogData::WaitForEventWrites(uint64_t ticket) noexcept { WriteUpTo(ticket); }

void TLogData::WriteEventBuffers() {
  TakeEventBatch();
  WriteUpTo(reserved_.load());
}

void TLogData::WriteEventsNow(std::vector<PendingEvent>* held) noexcept {
  WriteUpTo(TakeEventsNow(held));
}

uint64_t TLogData::TakeEventsNow(std::vector<PendingEvent>* held) noexcept {
  uint64_t ticket = 0;
  try {
    CSGuard g(eventLock_);
    DrainEvents();
    if (held)
      for (PendingEvent& e : *held) MoveEvent(e);
    TakeEventBatch();
    // Lines moved here may be in a batch put in line while they were moved (a full
    // buffer); every batch before this one goes to the file first anyway.
    ticket = reserved_.load();
  } catch (...) {
  }
  if (held) held->clear();
  return ticket;
}

bool TLogData::IsEventFile(const LogFile& f) const {
  return &f == &files_[kEvent] || (&f >= eventFiles_ && &f < eventFiles_ + (kEventFiles - 1));
}

void TLogData::HoldAccountEvents() noexcept { ++tAccountHolds; }

void TLogData::ReleaseAccountEvents() noexcept { WriteUpTo(ReleaseHeld()); }

void TLogData::ReleaseAccountEventsInLine() noexcept {
  const uint64_t ticket = ReleaseHeld();
  // After the stop no thread and no close comes to write them.
  if (direct_.load()) WriteUpTo(ticket);
}

uint64_t TLogData::ReleaseHeld() noexcept {
  if (tAccountHolds > 0 && --tAccountHolds > 0) return 0;
  std::vector<PendingEvent>& held = HeldEvents();
  if (std::exchange(tAccountHeld, false)) return TakeEventsNow(&held);
  // Nothing of money: the lines are handed over like any other.
  try {
    for (PendingEvent& e : held) HandOver(std::move(e));
  } catch (...) {
  }
  held.clear();
  return 0;
}

int TLogData::HandOver(PendingEvent&& e) {
  auto* node = new PendingEvent(std::move(e));
  node->next = pendingEvents_.load(std::memory_order_relaxed);
  while (!pendingEvents_.compare_exchange_weak(node->next, node, std::memory_order_seq_cst,
                                               std::memory_order_relaxed)) {
  }
  return pendingCount_.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TLogData::DrainEvents() noexcept {
  PendingEvent* head = pendingEvents_.exchange(nullptr);
  if (!head) return;
  // The stack holds the newest first.
  PendingEvent* oldest = nullptr;
  int count = 0;
  while (head) {
    PendingEvent* next = head->next;
    head->next = oldest;
    oldest = head;
    head = next;
    ++count;
  }
  pendingCount_.fetch_sub(count, std::memory_order_relaxed);
  while (oldest) {
    std::unique_ptr<PendingEvent> e(oldest);
    oldest = e->next;
    MoveEvent(*e);
  }
}

void TLogData::MoveEvent(PendingEvent& e) noexcept {
  try {
    // The day file is looked for once per write of the buffer.
    if (!e.fileName.empty()) WriteDayFileLine(kEvent, e.fileName, e.line);
  } catch (const EFileFailure& f) {
    NoteWriteFailure(e.fileName, f.reason, 1);
  } catch (...) {
    NoteWriteFailure(e.fileName, "unknown error", 1);
  }
  try {
    eventList_.push_back(std::move(e.line));
    TrimList(eventList_, e.maxItems);
  } catch (...) {
  }
}

void TLogData::AddError(std::string_view description) noexcept { AddErrorLine(description, true); }

void TLogData::Debug(std::string_view description) noexcept {
  try {
    AddErrorLine("[debug] " + std::string(description), false);
  } catch (...) {
  }
}

void TLogData::AddErrorLine(std::string_view description, bool dedupe) noexcept {
  try {
    int maxItems = SysVar(vtLogMaxItems).iValue();
    int dupeSeconds = SysVar(vtLogErrorDupes).iValue();
    std::string line;
    {
      CSGuard g(lock_);
      std::string text = OneLine(description);
      if (dedupe) {
        uint32_t window = dupeSeconds > 0 ? static_cast<uint32_t>(dupeSeconds) * 1000u : 0u;
        if (!ErrorIsNew(text, window)) return;
      }
      TDateTime now = Now();
      line = FormatDateTimeText(19, now) + "|" + text;
      errorList_.push_back(line);
      TrimList(errorList_, maxItems);
      try {
        WriteDayLine(kError, "ErrorLog", std::string_view(line).substr(0, 10), line);
        // An error often comes just before the process dies: it is on disk already.
        WriteBuffer(files_[kError]);
      } catch (...) {
      }
    }
    Broadcast([&](ILogBroadcast& b) { b.ErrorLine(line); });
    Push(gErrorEcho, line);
  } catch (...) {
  }
}

void TLogData::AddChat(std::string_view title, std::string_view player,
                       std::string_view chat) noexcept {
  std::string failure;
  try {
    CSGuard g(lock_);
    try {
      TDateTime now = Now();
      std::string line = FormatDateTimeText(19, now) + " ";
      if (!title.empty()) line += "[" + OneLine(title) + "] ";
      line += OneLine(player) + ": " + OneLine(chat);
      WriteDayLine(kChat, "LobbyChat", std::string_view(line).substr(0, 10), line);
    } catch (const std::exception& e) {
      failure = e.what();
      if (failure.empty()) failure = "unknown error";
    }
  } catch (...) {
    return;
  }
  if (!failure.empty()) AddError("Error saving lobby chat (" + failure + ")");
}

int TLogData::AddCallback(std::string_view cdate, std::string_view event) noexcept {
  std::string failure;
  int index = 0;
  try {
    CSGuard g(lock_);
    try {
      // The date becomes part of a file name: nothing but a date may pass.
      if (!IsDateText(cdate)) throw std::runtime_error("invalid date \"" + OneLine(cdate) + "\"");
      TStringList lines(event);
      std::string json = "{";
      bool first = true;
      for (const std::string& l : lines) {
        if (l.empty()) continue;
        size_t eq = l.find('=');
        std::string name = l.substr(0, eq);
        std::string value = eq == std::string::npos ? std::string() : l.substr(eq + 1);
        if (!first) json += ',';
        first = false;
        json += JSONString(name) + ":" + JSONString(value);
      }
      json += "}";
      WriteDayLine(kCallback, "Callback", cdate, json);
      index = cbIndex_ - 1;
    } catch (const std::exception& e) {
      failure = e.what();
      if (failure.empty()) failure = "unknown error";
      index = 0;
    }
  } catch (...) {
    return 0;
  }
  if (!failure.empty()) AddError("Error saving callback log (" + failure + ")");
  return index;
}

// --- Files
// ----------------------------------------------------------------------------------------

void TLogData::WriteDayLine(Kind kind, const char* prefix, std::string_view date,
                            const std::string& line) {
  const std::string folder = LogsFolder();
  if (folder.empty()) throw std::runtime_error("no data folder");
  WriteDayFileLine(kind, DayFile(folder, prefix, date), line);
}

void TLogData::WriteDayFileLine(Kind kind, const std::string& fileName, const std::string& line) {
  if (kind == kEvent && files_[kEvent].name != fileName) SelectEventFile(fileName);
  // The day's file is there (so is its folder) for almost every line: it is looked for at
  // most once a second and at each change of file (a file removed meanwhile is made again
  // by the first line after the next look), and the folder is only made or checked when the
  // file is missing.
  const LogFile& open = files_[kind];
  const int64_t now = SteadyMs();
  const bool fresh = open.fd >= 0 && open.name == fileName && now - open.checkedMs < kRecheckMs;
  struct stat st {};
  const bool exists = fresh || ::stat(fileName.c_str(), &st) == 0;
  if (!exists) EnsureLogsFolder();
  WriteLogLine(kind, fileName, line, exists);
  if (!fresh) files_[kind].checkedMs = now;
}

void TLogData::WriteLogLine(Kind kind, const std::string& fileName, const std::string& line,
                            bool exists) {
  LogFile& f = files_[kind];
  // Lines always go to the file their date names, so a callback's line number refers to the
  // file the API will read it from. A new day (or a file removed under us) finishes the old
  // file and starts the new one.
  if (!exists || f.fd < 0 || f.name != fileName) {
    CloseLogFile(f);
    if (kind == kEvent) PublishEventFiles();
    OpenLogFile(kind, f, fileName, !exists);
    if (kind == kEvent) PublishEventFiles();
    if (kind == kCallback) cbIndex_ = exists ? CountFileLines(fileName) : 0;
  }
  f.buffer += line;
  f.buffer += "\r\n";
  if (kind == kCallback) ++cbIndex_;
  if (direct_) {
    WriteBuffer(f);
  } else if (f.buffer.size() >= kFileBufferBytes) {
    // An event buffer goes in line for the next writer: no one writes under eventLock_
    // while a writer may be out.
    if (kind == kEvent)
      TakeEventBatch();
    else
      WriteBuffer(f);
  }
}

void TLogData::OpenLogFile(Kind kind, LogFile& f, const std::string& fileName, bool create) {
  // Opened to read and write at first: an event file is read once for what a dead
  // process left unwritten, and every file's last line is ended when it was cut. Lines
  // are then appended.
  const int mode = O_CLOEXEC | O_RDWR;
  auto fileEnd = std::make_shared<TFileEnd>();
  int fd = create ? ::open(fileName.c_str(), mode | O_CREAT | O_EXCL, 0600) : -1;
  if (fd < 0 && (!create || errno == EEXIST)) fd = ::open(fileName.c_str(), mode);
  if (fd < 0) ThrowErrno(fileName);
  struct stat st {};
  if (::fstat(fd, &st) != 0) st.st_size = 0;
  int64_t end = st.st_size;
  try {
    if (end == 0) {
      size_t left = 0;
      if (!WriteAllAt(fd, kBOM, end, left)) ThrowErrno(fileName);
    } else {
      if (kind == kEvent) BlankZeroRuns(fd, end);
      if (const int err = EndCutLine(fd)) {
        errno = err;
        ThrowErrno(fileName);
      }
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_APPEND) != 0) ThrowErrno(fileName);
  } catch (...) {
    ::close(fd);
    throw;
  }
  f.fd = fd;
  f.name = fileName;
  f.end = std::move(fileEnd);
}

int TLogData::CountFileLines(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  int count = 0;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i)
      if (buf[i] == '\r') ++count;
  }
  ::close(fd);
  return count;
}

bool TLogData::ErrorIsNew(const std::string& text, uint32_t window) {
  uint32_t now = GetTickCount();
  bool duplicate = false;
  for (size_t i = errorDupes_.size(); i-- > 0;) {
    const Dupe& d = errorDupes_[i];
    if (now - d.tick < window) {
      if (d.text == text) duplicate = true;
    } else {
      errorDupes_.erase(errorDupes_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  if (duplicate) return false;
  errorDupes_.push_back({now, text});
  return true;
}

void TLogData::WriteBuffer(LogFile& f) {
  if (f.buffer.empty() || f.fd < 0) return;
  if (IsEventFile(f)) {
    // The event files go out together, in the order of the batches taken.
    WriteEventBuffers();
    return;
  }
  // A disk that refuses writes loses this second's lines; the log goes on.
  if (f.cutBytes == 0 || CutPartialLine(f.fd, f.cutBytes) == 0)
    f.cutBytes = AppendLines(f.fd, f.name, f.buffer, *f.end).cut;
  f.buffer.clear();
}

void TLogData::Flush(Kind kind, bool lockit) {
  auto flush = [&] {
    if (kind == kEvent)
      WriteEventBuffers();
    else
      WriteBuffer(files_[kind]);
  };
  if (lockit && kind == kEvent) {
    WriteEventsNow();
    AnnounceWriteProblems();
  } else if (lockit) {
    CSGuard g(lock_);
    flush();
  } else {
    flush();
  }
}

void TLogData::FlushEventLog(bool lockit) { Flush(kEvent, lockit); }
void TLogData::FlushErrorLog(bool lockit) { Flush(kError, lockit); }
void TLogData::FlushChatLog(bool lockit) { Flush(kChat, lockit); }
void TLogData::FlushCallbackLog(bool lockit) { Flush(kCallback, lockit); }

void TLogData::CloseLogFile(LogFile& f) {
  if (f.fd >= 0) {
    if (!IsEventFile(f)) {
      WriteBuffer(f);
    } else {
      // Every batch in line for this file is written once this returns, and none comes
      // after it while eventLock_ is held: no writer uses the descriptor any more.
      WriteEventBuffers();
      std::lock_guard<std::mutex> g(outLock_);
      std::erase_if(cutFds_, [&](const auto& c) { return c.first == f.fd; });
    }
    ::close(f.fd);
  }
  f = LogFile{};
}

void TLogData::CloseFile(Kind kind) {
  CloseLogFile(files_[kind]);
  if (kind != kEvent) return;
  for (LogFile& f : eventFiles_) CloseLogFile(f);
  PublishEventFiles();
}

void TLogData::SelectEventFile(const std::string& fileName) {
  // The named file becomes the current one, the current one the most recent other. A
  // file about to be started (a new day) first gets the lines the open ones buffer, and
  // the least recent open one makes room.
  int i = 0;
  while (i < kEventFiles - 1 && eventFiles_[i].name != fileName) ++i;
  if (i == kEventFiles - 1) {
    WriteEventBuffers();
    CloseLogFile(eventFiles_[--i]);
  }
  LogFile picked = std::move(eventFiles_[i]);
  for (; i > 0; --i) eventFiles_[i] = std::move(eventFiles_[i - 1]);
  eventFiles_[0] = std::move(files_[kEvent]);
  files_[kEvent] = std::move(picked);
  PublishEventFiles();
}

void TLogData::PublishEventFiles() {
  auto hash = [](const LogFile& f) { return f.fd >= 0 ? std::hash<std::string>{}(f.name) : 0; };
  openEventFiles_[0].store(hash(files_[kEvent]), std::memory_order_relaxed);
  for (int i = 0; i < kEventFiles - 1; ++i)
    openEventFiles_[i + 1].store(hash(eventFiles_[i]), std::memory_order_relaxed);
}

void TLogData::CloseLogFiles() {
  CSGuard g(lock_);
  CSGuard e(eventLock_);
  DrainEvents();
  for (Kind k : {kCallback, kChat, kError, kEvent}) CloseFile(k);
}

void TLogData::DeleteExpired(const char* const* prefixes, int count, int days) noexcept {
  try {
    if (days <= 0) return;
    std::string folder = LogsFolder();
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
    CSGuard g(lock_);
    CSGuard e(eventLock_);
    DrainEvents();
    std::string cutoffDate = FormatDateTimeText(10, Date() - days);
    for (int p = 0; p < count; ++p) {
      std::string pattern = std::string(prefixes[p]) + "\?\?\?\?-\?\?-\?\?.txt";
      std::string cutoff = std::string(prefixes[p]) + cutoffDate + ".txt";
      for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        if (fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) != 0 || name > cutoff) continue;
        std::string path = entry.path().string();
        for (int k = 0; k < kKindCount; ++k)
          if (files_[k].fd >= 0 && files_[k].name == path) CloseLogFile(files_[k]);
        for (LogFile& f : eventFiles_)
          if (f.fd >= 0 && f.name == path) CloseLogFile(f);
        PublishEventFiles();
        std::filesystem::remove(entry.path(), ec);
      }
    }
  } catch (...) {
  }
}

void TLogData::DeleteExpiredLogs() noexcept {
  static const char* const kPrefixes[] = {"EventLog", "ErrorLog"};
  DeleteExpired(kPrefixes, 2, SysVar(vtLogDays).iValue());
}

void TLogData::DeleteExpiredCallbacks() noexcept {
  static const char* const kPrefixes[] = {"Callback"};
  DeleteExpired(kPrefixes, 1, SysVar(vtCallbackFileDays).iValue());
}

void TLogData::DeleteExpiredChat() noexcept {
  static const char* const kPrefixes[] = {"LobbyChat"};
  DeleteExpired(kPrefixes, 1, SysVar(vtLobbyChatDays).iValue());
}

// --- Reading
// ----------------------------------------------------------------------------------------

std::string TLogData::GetAllEvents() const {
  CSGuard g(eventLock_);
  const_cast<TLogData*>(this)->DrainEvents();
  return JoinLines(eventList_);
}

std::string TLogData::GetAllErrors() const {
  CSGuard g(lock_);
  return JoinLines(errorList_);
}

int TLogData::EventCount() const {
  CSGuard g(eventLock_);
  const_cast<TLogData*>(this)->DrainEvents();
  return static_cast<int>(eventList_.size());
}

int TLogData::ErrorCount() const {
  CSGuard g(lock_);
  return static_cast<int>(errorList_.size());
}

std::string TLogData::GetEvent(int index) const {
  CSGuard g(eventLock_);
  const_cast<TLogData*>(this)->DrainEvents();
  if (index < 0 || static_cast<size_t>(index) >= eventList_.size()) return {};
  return eventList_[static_cast<size_t>(index)];
}

std::string TLogData::GetError(int index) const {
  CSGuard g(lock_);
  if (index < 0 || static_cast<size_t>(index) >= errorList_.size()) return {};
  return errorList_[static_cast<size_t>(index)];
}

void TLogData::ClearEventLog() {
  CSGuard g(eventLock_);
  DrainEvents();
  eventList_.clear();
}

void TLogData::ClearErrorLog() {
  CSGuard g(lock_);
  errorList_.clear();
}

TLogData& LogData() {
  static TLogData* instance = new TLogData(true);
  return *instance;
}

}  // namespace zr

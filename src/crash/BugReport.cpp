#include "crash/BugReport.h"

#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "crash/CrashText.h"
#include "crash/CrashZip.h"
#include "crash/FunctionListing.h"
#include "crash/HoldSafeMutex.h"
#include "crash/SystemFacts.h"
#include "crash/ThreadHelpers.h"

namespace zr {

using namespace crash;  // the text helpers

namespace {

std::atomic<uint64_t> gExceptionNumber{0};
THoldSafeMutex gVersionLock;
std::string gVersionText;

std::string CollapseLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r' || c == '\n') c = ' ';
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

std::string LocalTimeText(int64_t ms, bool withMs) {
  const time_t secs = static_cast<time_t>(ms / 1000);
  tm lt;
  localtime_r(&secs, &lt);
  char buf[64];
  if (withMs) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d, %02d:%02d:%02d, %dms", lt.tm_year + 1900,
                  lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec,
                  static_cast<int>(ms % 1000));
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", lt.tm_year + 1900, lt.tm_mon + 1,
                  lt.tm_mday, lt.tm_hour, lt.tm_min);
  }
  return buf;
}

std::string CompilerText() {
#if defined(__clang__)
  return "clang " __clang_version__;
#else
  return "GNU C++ " __VERSION__;
#endif
}

// The end of the readable mapping that holds the address; 0 when unknown or unreadable.
uintptr_t RegionEnd(uintptr_t address) {
  std::ifstream in("/proc/self/maps");
  std::string line;
  while (std::getline(in, line)) {
    unsigned long lo = 0, hi = 0;
    char perms[8] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %7s", &lo, &hi, perms) == 3 && address >= lo &&
        address < hi)
      return perms[0] == 'r' ? hi : 0;  // a guard page cannot be read
  }
  return 0;
}

TStackTraceOptions OptionsOf(const TIVXSettings& s) {
  TStackTraceOptions o;
  o.hideUglyItems = s.HideUglyItems();
  o.showRelativeAddrs = s.ShowRelativeAddrs();
  o.showRelativeLines = s.ShowRelativeLines();
  return o;
}

}  // namespace

TCpuContext ContextFromSignal(const void* ucontext) {
  TCpuContext c;
  if (!ucontext) return c;
  const mcontext_t& m = static_cast<const ucontext_t*>(ucontext)->uc_mcontext;
  c.rax = m.gregs[REG_RAX], c.rbx = m.gregs[REG_RBX], c.rcx = m.gregs[REG_RCX];
  c.rdx = m.gregs[REG_RDX], c.rsi = m.gregs[REG_RSI], c.rdi = m.gregs[REG_RDI];
  c.rbp = m.gregs[REG_RBP], c.rsp = m.gregs[REG_RSP], c.r8 = m.gregs[REG_R8];
  c.r9 = m.gregs[REG_R9], c.r10 = m.gregs[REG_R10], c.r11 = m.gregs[REG_R11];
  c.r12 = m.gregs[REG_R12], c.r13 = m.gregs[REG_R13], c.r14 = m.gregs[REG_R14];
  c.r15 = m.gregs[REG_R15], c.rip = m.gregs[REG_RIP], c.eflags = m.gregs[REG_EFL];
  return c;
}

uint64_t LastExceptionNumber() { return gExceptionNumber.load(); }

std::string ReportVersionText() {
  std::lock_guard<THoldSafeMutex> g(gVersionLock);
  return gVersionText;
}

void SetReportVersionText(const std::string& text) {
  std::lock_guard<THoldSafeMutex> g(gVersionLock);
  gVersionText = text;
}

std::string CpuRegistersText(const TCpuContext& c) {
  const std::pair<const char*, uint64_t> regs[] = {
      {"rax", c.rax}, {"rbx", c.rbx}, {"rcx", c.rcx}, {"rdx", c.rdx}, {"rsi", c.rsi},
      {"rdi", c.rdi}, {"r8 ", c.r8},  {"r9 ", c.r9},  {"r10", c.r10}, {"r11", c.r11},
      {"r12", c.r12}, {"r13", c.r13}, {"r14", c.r14}, {"r15", c.r15}, {"rip", c.rip},
      {"rsp", c.rsp}, {"rbp", c.rbp}};
  std::string out;
  for (const auto& [name, value] : regs) {
    if (!out.empty()) out += "\r\n";
    out += std::string(name) + " = " + AddressText(value);
  }
  return out;
}

// Reads raw stack memory, redzones of the sanitizer included.
__attribute__((no_sanitize_address)) std::string StackDumpText(uintptr_t sp) {
  if (sp == 0) return {};
  const uintptr_t end = RegionEnd(sp);
  if (end == 0) return {};  // not mapped: nothing can be read safely
  std::string out;
  for (int line = 0; line < 20; ++line) {
    const uintptr_t at = sp + static_cast<uintptr_t>(line) * 16;
    if (at >= end) break;
    std::string hex, chars;
    for (int k = 0; k < 16; ++k) {
      if (k == 8) hex += (at + k < end) ? "- " : "  ";
      if (at + k < end) {
        const unsigned char b = *reinterpret_cast<const volatile unsigned char*>(at + k);
        char two[4];
        std::snprintf(two, sizeof two, "%02x ", b);
        hex += two;
        chars += (b >= 32 && b <= 126) ? static_cast<char>(b) : '.';
      } else {
        hex += "   ";
      }
    }
    if (!out.empty()) out += "\r\n";
    out += AddressText(at) + "  " + hex + " " + chars;
  }
  return out;
}

std::string OtherThreadStackText(ThreadId id, const TStackTraceOptions& options, int timeoutMs) {
  std::vector<uintptr_t> frames;
  if (!SampleThreadStack(id, frames, timeoutMs) || frames.empty()) return ">> stack not accessible";
  return TraceStack(std::move(frames), true, options).text;
}

TIVXException::TIVXException(TExceptType type, std::exception_ptr object, uintptr_t exceptAddr,
                             TExceptSource source, ThreadId crashedThread)
    : TIVXSettings(true),
      type_(type),
      object_(std::move(object)),
      exceptAddr_(exceptAddr),
      source_(source),
      crashedThread_(crashedThread ? crashedThread : CurrentThreadId()),
      creatingThread_(CurrentThreadId()),
      createdMs_(std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count()) {
  auto modified = [this] { Modified(); };
  auto begin = [this] { BeginUpdate(); };
  auto end = [this] { EndUpdate(); };
  header_.SetParent(modified, begin, end);
  sections_.SetParent(modified, begin, end);
  header_.AcceptData();
  sections_.AcceptData();
  ApplyClassFilters();
}

// The row is filter 1's when the object's class or one of its bases is named in
// "F1Classes", else filter 2's for "F2Classes", else the general row; no object matches no
// list.
void TIVXException::ApplyClassFilters() {
  auto listed = [this](const std::string& list) {
    if (!object_) return false;
    const size_t n = list.empty() ? 0 : CountParts(list, ',');
    for (size_t k = 1; k <= n; ++k) {
      const std::string name = TrimText(NthPart(list, k, ','));
      if (!name.empty() && ObjectIsClass(object_, name)) return true;
    }
    return false;
  };
  const std::string row = listed(GetText("F1Classes"))   ? "F1"
                          : listed(GetText("F2Classes")) ? "F2"
                                                         : "Gn";
  createBugReport_ = !GetBool(row + "NoBugRep");
  createScreenShot_ = !GetBool(row + "NoScrShot") && GetInt("ScrShotDepth") > 0;
  callHandlers_ = !GetBool(row + "NoHandlers");
  showSetting_ = GetInt(row + "ShowCfg");
  showAssistant_ = GetText(row + "Assis");
  SetBool("PauseThreads", !GetBool(row + "NoSuspend") && SuspendThreads());
}

TIVXException::~TIVXException() {
  header_.ClearExcParent();
  sections_.ClearExcParent();
}

void TIVXException::SetExceptClassAndMessage(const std::string& cls, const std::string& message) {
  exceptClass_ = cls;
  exceptMessage_ = message;
  classGiven_ = true;
}

void TIVXException::SetContext(const TCpuContext& context) {
  context_ = context;
  hasContext_ = true;
}

void TIVXException::SetPreparedStack(std::vector<uintptr_t> frames, bool topIsInstruction) {
  preparedStack_ = std::move(frames);
  preparedTopIsInstruction_ = topIsInstruction;
}

namespace {
std::atomic<uint32_t> gReportProgress{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free);
}  // namespace

void NoteReportProgress() { gReportProgress.fetch_add(1, std::memory_order_relaxed); }
uint32_t ReportProgress() { return gReportProgress.load(std::memory_order_relaxed); }

void TIVXException::SetPhase(TExceptPhase p) {
  NoteReportProgress();
  if (p == epPostProcessing && complete_.load()) p = epCompleteReport;
  phase_.store(p);
}

void TIVXException::SetCanContinue(bool v) {
  if (!v || canContinue2_) canContinue_ = v;
}

std::string TIVXException::GetExceptClass() {
  if (type_ == etFrozen) return "EFrozen";
  if (!classGiven_ && exceptClass_.empty()) exceptClass_ = ExceptionClassName(object_);
  return exceptClass_;
}

std::string TIVXException::GetExceptMessage() {
  if (type_ == etFrozen) return FrozenMsg();
  if (!classGiven_ && exceptMessage_.empty())
    exceptMessage_ = PunctuateMessage(ExceptionMessageText(object_));
  return exceptMessage_;
}

bool TIVXException::ReportPlaceholderValues(std::string& exceptClass, std::string& errorDetails,
                                            std::string& exceptMessage) const {
  auto* self = const_cast<TIVXException*>(this);  // class and message are found on first use
  exceptClass = self->GetExceptClass();
  exceptMessage = self->GetExceptMessage();
  errorDetails =
      sectionsMade_.load() ? sections_.GetContent("error details") : std::string("%errorDetails%");
  return true;
}

uint32_t TIVXException::GetCallstackCrc(int i) const { return (i >= 0 && i < 3) ? crc_[i] : 0; }

void TIVXException::BeginUpdate() { ++updating_; }

void TIVXException::EndUpdate() {
  if (--updating_ == 0 && dirty_.exchange(false)) Modified();
}

void TIVXException::Modified() {
  if (updating_.load() > 0) {
    dirty_.store(true);
    return;
  }
  {
    std::lock_guard<std::mutex> g(section_);
    ++correctNo_;
    bugReport_.clear();
  }
  if (composing_.load() == 0) NotifyCallbacks();
}

namespace {
thread_local int tNotifying = 0;
}

void TIVXException::NotifyCallbacks() {
  std::vector<TCallbackEntry> copy;
  {
    std::lock_guard<std::mutex> g(callbackLock_);
    copy = callbacks_;
  }
  if (copy.empty() || tNotifying > 0) return;  // a callback's own change tells nobody again
  ++tNotifying;
  try {
    const std::string text = GetBugReport(false);
    const bool complete = complete_.load();
    for (const TCallbackEntry& c : copy) {
      try {
        c.callback(complete, text, *this);
      } catch (...) {
      }
    }
  } catch (...) {
  }
  --tNotifying;
}

int TIVXException::RegisterBugReportCallback(TBugReportCallback callback, bool critical) {
  int id;
  {
    std::lock_guard<std::mutex> g(callbackLock_);
    id = ++nextCallbackId_;
    callbacks_.push_back({id, callback, critical});
  }
  if (composing_.load() == 0) {
    try {
      callback(complete_.load(), GetBugReport(false), *this);
    } catch (...) {
    }
  }
  return id;
}

void TIVXException::UnregisterBugReportCallback(int id) {
  std::lock_guard<std::mutex> g(callbackLock_);
  for (auto it = callbacks_.begin(); it != callbacks_.end(); ++it)
    if (it->id == id) {
      callbacks_.erase(it);
      return;
    }
}

bool TIVXException::CriticalBugReportCallbackExists() {
  std::lock_guard<std::mutex> g(callbackLock_);
  for (const TCallbackEntry& c : callbacks_)
    if (c.critical) return true;
  return false;
}

std::vector<TInnerException> InnerExceptionChain(const std::exception_ptr& object) {
  std::vector<TInnerException> out;
  std::exception_ptr at = object;
  for (int depth = 0; at && depth < 16; ++depth) {
    std::exception_ptr next;
    try {
      std::rethrow_exception(at);
    } catch (const std::nested_exception& n) {
      next = n.nested_ptr();
    } catch (...) {
    }
    if (!next) break;
    TInnerException inner;
    inner.exceptClass = ExceptionClassName(next);
    inner.exceptMessage = PunctuateMessage(ExceptionMessageText(next));
    // The runtime's exception pointer holds the thrown object's address (libstdc++).
    const void* thrown = nullptr;
    static_assert(sizeof(std::exception_ptr) == sizeof(void*));
    std::memcpy(&thrown, &next, sizeof thrown);
    RecordedThrowFrames(thrown, inner.frames);
    out.push_back(std::move(inner));
    at = next;
  }
  return out;
}

void TIVXException::SetBugReport(const std::string& text) {
  Modified();
  std::lock_guard<std::mutex> g(section_);
  bugReport_ = text;
}

TIVXFields& TIVXException::GetBugReportHeader() {
  std::call_once(headerOnce_, [this] { ComposeHeader(); });
  return header_;
}

TIVXFields& TIVXException::GetBugReportSections() {
  std::call_once(sectionsOnce_, [this] {
    ComposeSections();
    sectionsMade_ = true;
    if (!holdBackCompletion_) std::call_once(completeOnce_, [this] { CompleteSections(); });
  });
  return sections_;
}

void TIVXException::ComposeHeader() {
  ++composing_;
  struct TDone {
    std::atomic<int>& n;
    ~TDone() { --n; }
  } done{composing_};
  const std::string program = ProgramPath();
  std::vector<std::pair<std::string, std::string>> fields;
  auto add = [&](const char* name, auto&& compute) {
    std::string value;
    try {
      value = compute();
    } catch (...) {
      return;  // a failing field is left out
    }
    fields.emplace_back(name, value);
  };
  add("date/time", [&] { return LocalTimeText(createdMs_, true); });
  add("computer name", [] { return ComputerNameText(); });
  add("wts client name", [] { return TerminalClientName(); });
  add("user name", [] { return UserNameText() + (UserIsAdministrator() ? "  <admin>" : ""); });
  add("operating system", [] { return OsVersionText(); });
  add("system language", [] { return OsLanguageText(); });
  add("system up time", [] { return SystemUpTimeText(); });
  add("program up time", [] { return ProgramUpTimeText(); });
  const std::string cpu = ProcessorNameText();
  if (!cpu.empty()) {
    const int n = ProcessorCount();
    if (n == 1)
      add("processor", [&] { return cpu; });
    else
      add("processors", [&] { return std::to_string(n) + "x " + cpu; });
  }
  add("physical memory", [] { return MemoryStatusText(); });
  add("free disk space", [&] { return FreeDiskSpaceText(program); });
  add("display mode", [] { return DisplayModeText(); });
  add("process id", [] { return "$" + IntToHexText(static_cast<uint64_t>(getpid())); });
  add("allocated memory", [] { return AllocatedMemoryText(); });
  add("largest free block", [] { return LargestFreeBlockText(); });
  add("command line", [] { return CommandLineText(); });
  add("executable", [&] { return FileNameOnly(program); });
  add("exec. date/time", [&] {
    struct stat st;
    if (stat(program.c_str(), &st) != 0) return std::string();
    return LocalTimeText(static_cast<int64_t>(st.st_mtime) * 1000, false) + "\r\n";
  });
  add("version", [] { return ReportVersionText(); });
  add("compiled with", [] { return CompilerText(); });
  add("vexExcept version", [] { return std::string("5.1.2"); });
  const int beforeCrc = static_cast<int>(fields.size());
  fields.emplace_back("callstack crc", "will be calculated soon");
  fields.emplace_back("exception number", std::to_string(++gExceptionNumber));
  if (type_ == etFrozen) {
    fields.emplace_back("exception message", FrozenMsg());
  } else {
    const std::string cls = GetExceptClass(), msg = GetExceptMessage();
    fields.emplace_back("exception class", cls);
    if (msg != cls && PunctuateMessage(cls) != msg)
      fields.emplace_back("exception message", CollapseLine(msg));
  }
  header_.Lock();
  for (const auto& [name, value] : fields) header_.SetContent(name, value);
  header_.SetAddIndex(beforeCrc - 1);
  header_.Unlock();
}

void TIVXException::ComposeSections() {
  GetBugReportHeader();
  ++composing_;
  struct TDone {
    std::atomic<int>& n;
    ~TDone() { --n; }
  } done{composing_};
  const ThreadId mainThread = static_cast<ThreadId>(getpid());
  auto entryFor = [this](ThreadId id, bool showAll) {
    TThreadStack t;
    t.tid = id;
    t.threadName = ThreadNameText(id, showAll, &t.creatorAddr, &t.creatorTid, listCaptureThreads_);
    return t;
  };
  // A frozen report's thread is the main loop that stopped answering (the creator names it).
  TThreadStack first = entryFor(crashedThread_, true);
  first.exceptThread = type_ != etFrozen;
  threads_.push_back(first);
  if (type_ != etFrozen) {
    for (size_t level = 1; level <= inner_.size(); ++level) {
      TThreadStack t = first;
      t.exceptThread = false;
      t.innerLevel = level;
      t.threadName += ", inner exception level " + std::to_string(level);
      threads_.push_back(t);
    }
  }
  if (first.tid != mainThread) {
    TThreadStack m = entryFor(mainThread, false);
    if (!m.threadName.empty()) threads_.push_back(m);
  }
  if (ListThreads()) {
    for (ThreadId id : ThreadIdList()) {
      if (id == first.tid || id == mainThread) continue;
      TThreadStack t = entryFor(id, false);
      if (!t.threadName.empty()) threads_.push_back(t);
    }
  }
  // Each section's name says whether its thread is suspended and its priority, when the
  // thread can still be read; one that cannot keeps no entry, for there is nothing to walk.
  const bool showRelAddrs = ShowRelativeAddrs(), showRelLines = ShowRelativeLines();
  std::vector<std::pair<std::string, std::string>> placeholders;
  std::vector<TThreadStack> readable;
  for (size_t k = 0; k < threads_.size(); ++k) {
    TThreadStack& t = threads_[k];
    bool suspended = false;
    int priority = 0;
    const bool known = ReadThreadFacts(t.tid, suspended, priority);
    t.threadName += ":";
    if (known && suspended) t.threadName += " <suspended>";
    if (known && priority != 0) t.threadName += " <priority:" + std::to_string(priority) + ">";
    std::string text;
    if (t.innerLevel > 0) {
      const TInnerException& inner = inner_[t.innerLevel - 1];
      text = ">> " + inner.exceptClass + ", " + inner.exceptMessage + "\r\n";
    }
    const uintptr_t location = t.exceptThread ? exceptAddr_ : 0;
    if (known) {
      text += StackAddrText(location, showRelAddrs, showRelLines) +
              "\r\n>> stack will be calculated soon";
    } else {
      text += ">> stack not accessible";
      if (t.exceptThread)
        text += ", exception location: \r\n" + StackAddrText(location, showRelAddrs, showRelLines);
    }
    placeholders.emplace_back(t.threadName, text);
    // The failing thread's stack was taken at the fault: its entry stays in any case.
    if (known || k == 0) readable.push_back(t);
  }
  threads_ = std::move(readable);
  sections_.Lock();
  for (const auto& [name, text] : placeholders) sections_.SetContent(name, text);
  if (ShowCpuRegisters() && hasContext_)
    sections_.SetContent("cpu registers", ">> will be calculated soon");
  if (ShowStackDump() && hasContext_)
    sections_.SetContent("stack dump", ">> will be calculated soon");
  if (ShowDisAsm()) sections_.SetContent("disassembling", ">> will be calculated soon");
  sections_.Unlock();
}

TStackTraceResult TIVXException::GetThreadStack(const TThreadStack& entry, bool& accessible) {
  // Every stack ends in the place that created its thread (the main thread has none).
  TStackTraceOptions options = OptionsOf(*this);
  options.creatorAddr = entry.creatorAddr;
  if (entry.exceptThread) options.exceptAddr = exceptAddr_;
  accessible = true;
  // A frozen report has no failing thread: frames prepared for it are its caller's.
  const bool prepared = entry.exceptThread || (type_ == etFrozen && entry.tid == creatingThread_);
  if (prepared && !preparedStack_.empty())
    return TraceStack(preparedStack_, preparedTopIsInstruction_, options);
  if (entry.tid == CurrentThreadId()) return CurrentThreadStack(options, 3);
  std::vector<uintptr_t> frames;
  if (!SampleThreadStack(entry.tid, frames, sampleTimeoutMs_) || frames.empty()) {
    accessible = false;
    return {};
  }
  return TraceStack(std::move(frames), true, options);
}

void TIVXException::CompleteBugReport() {
  GetBugReportSections();
  std::call_once(completeOnce_, [this] { CompleteSections(); });
}

void TIVXException::CompleteSections() {
  BeginUpdate();
  // Modules whose symbol tables carry only minimal debug information, each once.
  std::vector<std::string> minDebugInfos;
  auto noteMinDebugInfos = [&minDebugInfos](const std::vector<std::string>& found) {
    for (const std::string& entry : found)
      if (std::find(minDebugInfos.begin(), minDebugInfos.end(), entry) == minDebugInfos.end())
        minDebugInfos.push_back(entry);
  };
  const bool showRelAddrs = ShowRelativeAddrs(), showRelLines = ShowRelativeLines();
  for (size_t k = 0; k < threads_.size(); ++k) {
    const TThreadStack& entry = threads_[k];
    std::string text;
    bool accessible = true;
    TStackTraceResult r;
    try {
      if (entry.innerLevel > 0) {
        const TInnerException& inner = inner_[entry.innerLevel - 1];
        text = ">> " + inner.exceptClass + ", " + inner.exceptMessage;
        if (!inner.frames.empty()) {
          const TStackTraceResult innerTrace = TraceStack(inner.frames, false, OptionsOf(*this));
          noteMinDebugInfos(innerTrace.minDebugInfos);
          text += "\r\n" + innerTrace.text;
        }
        sections_.SetContent(entry.threadName, text);
        continue;
      }
      r = GetThreadStack(entry, accessible);
      noteMinDebugInfos(r.minDebugInfos);
      text = r.text;
      if (!accessible) {
        text = ">> stack not accessible";
        if (entry.exceptThread && exceptAddr_)
          text +=
              ", exception location: \r\n" + StackAddrText(exceptAddr_, showRelAddrs, showRelLines);
      } else if (entry.creatorAddr && !text.empty() && text[0] != '>') {
        const size_t lastBreak = text.rfind("\r\n");
        if (lastBreak != std::string::npos)
          text.insert(lastBreak,
                      "\r\n>> created by " + ThreadNameText(entry.creatorTid, true) + " at:");
      }
    } catch (...) {
      text = InternalErrorText("GetThreadReport", showRelAddrs, showRelLines);
    }
    if (k == 0) {
      crc_[0] = r.crc1;
      crc_[1] = r.crc2;
      crc_[2] = r.crc2;
      if (ShowDisAsm()) {
        std::string listing;
        try {
          const uintptr_t at = exceptAddr_ ? exceptAddr_ : r.functionAddr;
          if (r.functionStart)
            listing = ParseFunctionEx(r.functionStart, at, FormatDisassembly(), LimitDisassembly());
        } catch (...) {
          listing = InternalErrorText("GetCleartextDisAsm", showRelAddrs, showRelLines);
        }
        sections_.SetContent("disassembling", listing);
      }
      if (hasContext_) {
        if (ShowCpuRegisters()) sections_.SetContent("cpu registers", CpuRegistersText(context_));
        if (ShowStackDump()) sections_.SetContent("stack dump", StackDumpText(context_.rsp));
      }
    } else if (r.anyLineNumbers) {
      crc_[2] = AddToCrc32(crc_[2], &r.crc2, 4);
    }
    sections_.SetContent(entry.threadName, text.empty() ? ">> stack not accessible" : text);
    NoteReportProgress();
  }
  std::string crcText;
  for (uint32_t c : crc_) {
    if (!crcText.empty()) crcText += ", ";
    crcText += IntToHexPad(c, 8);  // "$" and eight digits
  }
  header_.SetContent("callstack crc", crcText);
  for (const std::string& entry : minDebugInfos) {
    const size_t bar = entry.find('|');
    if (bar != std::string::npos)
      header_.SetContent(entry.substr(0, bar) + ".vex", entry.substr(bar + 1));
  }
  complete_.store(true);
  EndUpdate();
  if (phase_.load() == epPostProcessing) phase_.store(epCompleteReport);
}

std::string TIVXException::Render() {
  const auto header = header_.Items();
  size_t w = 0;
  for (const auto& f : header) w = std::max(w, f.first.size());
  std::string out;
  for (const auto& [name, value] : header) {
    if (!out.empty()) out += "\r\n";
    out += name + std::string(w - name.size(), ' ') + ": " + CollapseLine(value);
  }
  for (const auto& [name, content] : sections_.Items()) {
    out += "\r\n\r\n" + name;
    if (name.find(':') == std::string::npos) out += ":";
    size_t pos = 0;
    while (pos <= content.size()) {
      size_t end = content.find_first_of("\r\n", pos);
      if (end == std::string::npos) end = content.size();
      std::string line = content.substr(pos, end - pos);
      while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) line.pop_back();
      out += "\r\n" + (line.empty() ? std::string(".") : line);
      if (end >= content.size()) break;
      pos =
          end +
          ((content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n') ? 2 : 1);
    }
  }
  return out;
}

std::string TIVXException::GetBugReport(bool mustBeComplete) {
  uint64_t counter;
  {
    std::lock_guard<std::mutex> g(section_);
    // A filter row that makes no report leaves only what was set by hand.
    if (!createBugReport_ || (!bugReport_.empty() && (!mustBeComplete || complete_.load())))
      return bugReport_;
    counter = correctNo_;
  }
  GetBugReportHeader();
  if (mustBeComplete) GetBugReportSections();
  {
    // Composing changed the lists; a change after this point drops the rendering instead.
    std::lock_guard<std::mutex> g(section_);
    counter = correctNo_;
  }
  std::string text = Render();
  std::lock_guard<std::mutex> g(section_);
  if (correctNo_ == counter) bugReport_ = text;
  return text;
}

}  // namespace zr

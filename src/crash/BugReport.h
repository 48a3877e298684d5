#pragma once
// The report object: one caught exception, detected freeze or report asked for by hand. It
// composes its header (system and exception facts) and one section per thread, completes
// every section with its stack, the CPU registers, a stack dump and the disassembly of the
// failing function, and renders the report text (cached until a list changes).
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "crash/CrashServices.h"
#include "crash/CrashSettings.h"
#include "crash/ReportFields.h"
#include "crash/StackTrace.h"

namespace zr {

enum TExceptType { etNormal, etFrozen, etHidden };
enum TExceptSource {
  esManual,
  esThreadWrapper,    // escaped a thread's body
  esSignal,           // hardware fault or abort
  esTerminate,        // std::terminate
  esAntiFreezeCheck,  // the freeze watch
  esHidden,           // caught by the program, reported when its object is released
};
enum TExceptPhase {
  epNotHandledYet,
  epQuickFiltering,
  epMainPhase,
  epPostProcessing,
  epCompleteReport
};

// The x86-64 registers of a fault.
struct TCpuContext {
  uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0, rbp = 0, rsp = 0;
  uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
  uint64_t rip = 0, eflags = 0;
};
// From a signal handler's ucontext_t.
TCpuContext ContextFromSignal(const void* ucontext);

// Process-wide number of the last header composed (the first report of a process is 1).
uint64_t LastExceptionNumber();

// What the program says about itself in the "version" field.
void SetReportVersionText(const std::string& text);
std::string ReportVersionText();

// One nested exception of a report: the exception that was being handled when the
// reported one was raised (std::nested_exception), outermost first.
struct TInnerException {
  std::string exceptClass, exceptMessage;
  std::vector<uintptr_t> frames;  // where it was thrown, innermost first; may be empty
};
// The chain below an exception object (empty when it nests none).
std::vector<TInnerException> InnerExceptionChain(const std::exception_ptr& object);

// Bumped as a report is made (each phase, each thread's section), so a thread waiting for
// a report can tell a slow one from a stuck one. Async-signal-safe to read.
void NoteReportProgress();
uint32_t ReportProgress();

class TIVXException;
// Hears of every change of a report's text and of its completion.
using TBugReportCallback =
    std::function<void(bool complete, const std::string& report, TIVXException& e)>;

class TIVXException : public TIVXSettings {
 public:
  TIVXException(TExceptType type, std::exception_ptr object, uintptr_t exceptAddr,
                TExceptSource source, ThreadId crashedThread);
  ~TIVXException() override;
  TIVXException(const TIVXException&) = delete;
  TIVXException& operator=(const TIVXException&) = delete;

  // For faults that are not C++ objects: the class and message to report.
  void SetExceptClassAndMessage(const std::string& cls, const std::string& message);
  void SetContext(const TCpuContext& context);
  // Return addresses of the failing thread, innermost first (the first the faulting
  // instruction when topIsInstruction).
  void SetPreparedStack(std::vector<uintptr_t> frames, bool topIsInstruction);
  // A trace of the process lists crash capture's own worker and freeze watch too.
  void SetListCaptureThreads(bool v) { listCaptureThreads_ = v; }
  // How long a report waits for another thread to answer the stack probe.
  void SetSampleTimeoutMs(int ms) { sampleTimeoutMs_ = ms; }

  TExceptType GetExceptType() const { return type_; }
  const std::exception_ptr& GetExceptObject() const { return object_; }
  TExceptSource GetSource() const { return source_; }
  TExceptPhase GetPhase() const { return phase_.load(); }
  void SetPhase(TExceptPhase p);
  bool GetCanContinue() const { return canContinue_; }
  void SetCanContinue(bool v);  // true only while continuing was possible at creation
  std::string GetExceptClass();
  std::string GetExceptMessage();
  uintptr_t GetExceptAddr() const { return exceptAddr_; }
  ThreadId GetCrashedThreadId() const { return crashedThread_; }
  uint32_t GetCallstackCrc(int i) const;
  const TCpuContext* GetContext() const { return hasContext_ ? &context_ : nullptr; }

  TIVXFields& GetBugReportHeader();  // composes once
  // Composes once: one section per thread, each first holding the place of its stack; then
  // completes them unless completion is held back.
  TIVXFields& GetBugReportSections();
  // Held back, the sections keep their placeholders until CompleteBugReport is called.
  void SetHoldBackCompletion(bool v) { holdBackCompletion_ = v; }
  // Walks every listed thread and fills every section (once), on the calling thread.
  void CompleteBugReport();
  // The rendered report; the completion runs on the calling thread.
  std::string GetBugReport(bool mustBeComplete = true);
  void SetBugReport(const std::string& text);
  bool Complete() const { return complete_.load(); }

  void BeginUpdate();
  void EndUpdate();

  // Report callbacks: called at once with the present text, then after every change. A
  // critical callback makes the complete report be rendered before the program ends.
  int RegisterBugReportCallback(TBugReportCallback callback, bool critical);
  void UnregisterBugReportCallback(int id);
  bool CriticalBugReportCallbackExists();

  // From the filter row of the exception's class (filter 1, filter 2 or the general row,
  // fixed at creation): whether a report is made, a screenshot taken, handlers called, and
  // how the exception is shown (a TVXShowSetting) with which assistant. The row's NoSuspend
  // turns the report's own "PauseThreads" off.
  bool GetCreateBugReport() const { return createBugReport_; }
  bool GetCreateScreenShot() const { return createScreenShot_; }
  int GetShowSetting() const { return showSetting_; }
  const std::string& GetShowAssistant() const { return showAssistant_; }
  bool GetCallHandlers() const { return callHandlers_; }
  void SetCallHandlers(bool v) { callHandlers_ = v; }
  // Sets the phase and fires the exception handlers registered for it.
  void FireHandlers(TExceptPhase phase, bool& handled);
  void SetInner(std::vector<TInnerException> inner) { inner_ = std::move(inner); }
  const std::vector<TInnerException>& GetInner() const { return inner_; }

  bool GetMailWasSent() const { return mailWasSent_; }
  void SetMailWasSent(bool v) { mailWasSent_ = v; }
  bool FirstCompleteCallback() { return ++firstCompleteCallback_ == 0; }
  // Set when the complete report is to be sent; taken once by whoever sends it.
  void SetSendDue() { sendDue_ = true; }
  bool TakeSendDue() { return sendDue_.exchange(false); }
  bool GetMailWasSaved() const { return mailWasSaved_; }
  void SetMailWasSaved(bool v) { mailWasSaved_ = v; }
  bool FirstAutoSave() { return ++firstAutoSave_ == 0; }

 protected:
  // The report's own class and message, and its "error details" section once the sections
  // are made (the placeholder itself before).
  bool ReportPlaceholderValues(std::string& exceptClass, std::string& errorDetails,
                               std::string& exceptMessage) const override;

 private:
  struct TThreadStack {
    ThreadId tid = 0;
    std::string threadName;
    bool exceptThread = false;
    uintptr_t creatorAddr = 0;
    ThreadId creatorTid = 0;
    size_t innerLevel = 0;  // 0, or the nesting level of an inner exception
  };
  void ApplyClassFilters();
  void NotifyCallbacks();
  void Modified();
  void ComposeHeader();
  void ComposeSections();
  void CompleteSections();
  TStackTraceResult GetThreadStack(const TThreadStack& entry, bool& accessible);
  std::string Render();

  TExceptType type_;
  std::exception_ptr object_;
  uintptr_t exceptAddr_;
  TExceptSource source_;
  ThreadId crashedThread_;
  ThreadId creatingThread_;
  std::atomic<TExceptPhase> phase_{epNotHandledYet};
  bool canContinue_ = true, canContinue2_ = true;
  std::string exceptClass_, exceptMessage_;
  bool classGiven_ = false;
  TCpuContext context_;
  bool hasContext_ = false;
  std::vector<uintptr_t> preparedStack_;
  bool preparedTopIsInstruction_ = false;
  int sampleTimeoutMs_ = 500;
  int64_t createdMs_;  // wall clock at creation
  TIVXFields header_, sections_;
  std::once_flag headerOnce_, sectionsOnce_, completeOnce_;
  bool holdBackCompletion_ = false;
  bool listCaptureThreads_ = false;
  std::atomic<bool> sectionsMade_{false};
  std::vector<TThreadStack> threads_;
  uint32_t crc_[3] = {0, 0, 0};
  std::atomic<bool> complete_{false};
  std::mutex section_;  // the cached text and its change counter
  std::string bugReport_;
  uint64_t correctNo_ = 0;
  std::atomic<int> updating_{0};
  std::atomic<bool> dirty_{false};
  std::atomic<bool> mailWasSaved_{false};
  std::atomic<int> firstAutoSave_{-1};
  std::atomic<int> firstCompleteCallback_{-1};
  std::atomic<bool> mailWasSent_{false};
  std::atomic<bool> sendDue_{false};
  std::atomic<bool> callHandlers_{true};
  bool createBugReport_ = true, createScreenShot_ = false;
  int showSetting_ = 0;
  std::string showAssistant_;
  std::atomic<int> composing_{0};  // no callbacks while the lists are being built
  std::vector<TInnerException> inner_;
  struct TCallbackEntry {
    int id;
    TBugReportCallback callback;
    bool critical;
  };
  std::mutex callbackLock_;
  std::vector<TCallbackEntry> callbacks_;
  int nextCallbackId_ = 0;
};

// The body of a thread section with the stack of another thread taken by the probe signal,
// ">> stack not accessible" when it does not answer within timeoutMs.
std::string OtherThreadStackText(ThreadId id, const TStackTraceOptions& options, int timeoutMs);

// Register lines "rax = ..." of a context; a dump of 20 lines of 16 bytes from its stack
// pointer, ending early at the end of the stack's memory.
std::string CpuRegistersText(const TCpuContext& context);
std::string StackDumpText(uintptr_t stackPointer);

}  // namespace zr

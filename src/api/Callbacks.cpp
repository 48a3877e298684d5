#include "api/Callbacks.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <curl/curl.h>
#include <pcre2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "crash/Threads.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "ring/PlayerServices.h"

namespace zr {

namespace {

std::string OneLineValue(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

// Wakes the posting thread early (new event, stop) instead of letting it poll blindly.
std::mutex gWakeLock;
std::condition_variable gWake;
std::atomic<int> gFailurePauseMs{900};

void Wake() {
  std::lock_guard<std::mutex> g(gWakeLock);
  gWake.notify_all();
}

}  // namespace

std::string BuildCallbackEvent(const CallbackFields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '\r';
    out += OneLineValue(name) + "=" + OneLineValue(value);
  }
  return out;
}

// --- The manager ------------------------------------------------------------------------

struct TCallbackManager::Regex {
  std::string pattern;
  pcre2_code* code = nullptr;  // nullptr: the pattern did not compile
  bool compiled = false;
  ~Regex() {
    if (code) pcre2_code_free(code);
  }
};

TCallbackManager::TCallbackManager() : regex_(std::make_unique<Regex>()) {}
TCallbackManager::~TCallbackManager() = default;

void TCallbackManager::QueueAdd(const CallbackFields& fields) noexcept {
  try {
    std::string event = BuildCallbackEvent(fields);
    WriteGuard g(lock_);
    if (!active_) return;  // the game server is not running: nothing is kept
    const TDateTime now = Now();
    event += "\rTime=" + FormatDateTimeText(19, now);
    if (SysVar(vtCallbackFileSave).bValue()) {
      const int index = LogData().AddCallback(FormatDateTimeText(10, now), event);
      event += "\rIndex=" + IntToStr(index);
    }
    if (Trim(SysVar(vtCallbackURL).sValue()).empty() || queue_.size() >= kQueueMax) return;
    queue_.push_back(std::move(event));
  } catch (...) {
    return;  // raisers never fail on account of a callback
  }
  Wake();
}

bool TCallbackManager::QueueReady() const {
  ReadGuard g(lock_);
  return !queue_.empty();
}

size_t TCallbackManager::QueueCount() const {
  ReadGuard g(lock_);
  return queue_.size();
}

std::string TCallbackManager::QueueNext() {
  WriteGuard g(lock_);
  if (queue_.empty()) return {};
  std::string e = std::move(queue_.front());
  queue_.pop_front();
  return e;
}

bool TCallbackManager::LobbyChatMatch(std::string_view text) noexcept {
  try {
    const std::string pattern = SysVar(vtCallbackLobbyChatRegEx).sValue();
    if (pattern.empty()) return true;
    WriteGuard g(lock_);
    Regex& r = *regex_;
    if (!r.compiled || r.pattern != pattern) {
      if (r.code) pcre2_code_free(r.code);
      int err = 0;
      PCRE2_SIZE offset = 0;
      r.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                             PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &err, &offset, nullptr);
      if (r.code) pcre2_jit_compile(r.code, PCRE2_JIT_COMPLETE);  // optional speed-up
      r.pattern = pattern;
      r.compiled = true;
    }
    if (!r.code) return false;
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(r.code, nullptr);
    if (!md) return false;
    const int rc = pcre2_match(r.code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                               md, nullptr);
    pcre2_match_data_free(md);
    return rc >= 0;
  } catch (...) {
    return false;
  }
}

void TCallbackManager::SetReset(bool on) {
  {
    WriteGuard g(lock_);
    reset_ = on;
  }
  if (on) Wake();
}

bool TCallbackManager::Reset() const {
  ReadGuard g(lock_);
  return reset_;
}

void TCallbackManager::SetActive(bool on) {
  WriteGuard g(lock_);
  active_ = on;
  if (!on) queue_.clear();
}

bool TCallbackManager::Active() const {
  ReadGuard g(lock_);
  return active_;
}

TCallbackManager& CallbackManager() {
  static TCallbackManager* manager =
      new TCallbackManager();  // never freed: raisers may outlive main
  return *manager;
}

void RaiseCallback(TVarType eventSwitch, const CallbackFields& fields) noexcept {
  try {
    if (!SysVar(vtCallbackEnable).bValue() || !SysVar(eventSwitch).bValue()) return;
    CallbackManager().QueueAdd(fields);
  } catch (...) {
  }
}

void RaiseLobbyChatCallback(const std::string& player, const std::string& title,
                            const std::string& chat) noexcept {
  try {
    if (!SysVar(vtCallbackEnable).bValue() || !SysVar(vtCallbackLobbyChat).bValue()) return;
    if (!CallbackManager().LobbyChatMatch(chat)) return;
    CallbackManager().QueueAdd(
        {{"Event", "LobbyChat"}, {"Player", player}, {"Title", title}, {"Chat", chat}});
  } catch (...) {
  }
}

namespace {

// The lower layers' queue is the manager's.
class TManagerQueue final : public ICallbackQueue {
 public:
  void QueueAdd(const CallbackFields& event) override { CallbackManager().QueueAdd(event); }
};

}  // namespace

void BindCallbackServices() {
  // The raisers check their switches themselves.
  static TManagerQueue queue;
  BindCallbackQueue(&queue);
}

void SetCallbackFailurePause(int ms) { gFailurePauseMs.store(ms); }

// --- The posting thread -------------------------------------------------------------------

namespace {

size_t DiscardBody(char*, size_t size, size_t nmemb, void*) { return size * nmemb; }

class TCallbackPoster {
 public:
  TCallbackPoster() { Build(); }
  ~TCallbackPoster() { Free(); }
  TCallbackPoster(const TCallbackPoster&) = delete;
  TCallbackPoster& operator=(const TCallbackPoster&) = delete;

  void Rebuild() {
    Free();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Build();
  }

  // Answers "" when the post reached the server (its status and body are not looked at),
  // else the failure text. fresh: a new connection.
  std::string Post(const std::string& url, const std::string& body, bool fresh) {
    if (!curl_) return "HTTP client not available";
    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl_, CURLOPT_FRESH_CONNECT, fresh ? 1L : 0L);
    const CURLcode rc = curl_easy_perform(curl_);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, nullptr);
    if (rc == CURLE_OK) return {};
    return error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
  }

 private:
  void Build() {
    curl_ = curl_easy_init();
    if (!curl_) return;
    // The server is multi-threaded: no signals for time-outs.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    // Read time-out: a reply that stalls for 30 seconds fails.
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(curl_, CURLOPT_USERAGENT, "Mozilla/5.0 (compatible; ZR Server)");
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
    // The form carries CallbackPassword: the peer must prove who it is.
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl_, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, DiscardBody);
    // No "Expect: 100-continue" round trip before a longer form.
    headers_ = curl_slist_append(nullptr, "Expect:");
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
  }
  void Free() {
    if (curl_) curl_easy_cleanup(curl_);
    curl_ = nullptr;
    curl_slist_free_all(headers_);
    headers_ = nullptr;
  }

  CURL* curl_ = nullptr;
  curl_slist* headers_ = nullptr;
};

// One form field per event line: name and value URL-encoded, joined by "&".
std::string FormBody(const std::string& event) {
  std::string body;
  for (const std::string& line : SplitString(event, '\r')) {
    const size_t eq = line.find('=');
    const std::string name = line.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    if (!body.empty()) body += '&';
    body += URLEncode(name) + "=" + URLEncode(value);
  }
  return body;
}

// Waits ms milliseconds, or without limit when ms < 0; untilEvent ends the wait early at
// a queued event or a reset request. Every one of them (and the stop) notifies gWake after
// its change, so an idle thread sleeps without polling.
bool WaitWhileRunning(TZRThread& self, int ms, bool untilEvent) {
  std::unique_lock<std::mutex> g(gWakeLock);
  auto woken = [&] {
    return self.Terminated() ||
           (untilEvent && (CallbackManager().QueueReady() || CallbackManager().Reset()));
  };
  if (ms < 0)
    gWake.wait(g, woken);
  else
    gWake.wait_for(g, std::chrono::milliseconds(ms), woken);
  return !self.Terminated();
}

void CallbackThreadBody(TZRThread& self) {
  TCallbackManager& manager = CallbackManager();
  TCallbackPoster poster;
  manager.SetActive(true);
  bool outage = false;
  while (!self.Terminated()) {
    if (!WaitWhileRunning(self, -1, true)) break;
    if (manager.Reset()) {
      poster.Rebuild();
      // Logged before the flag clears: whoever waits for the reset finds its line.
      LogData().AddEvent("System", "Callback socket reset");
      manager.SetReset(false);
    }
    if (!manager.QueueReady()) continue;
    std::string event = manager.QueueNext();
    if (event.empty()) continue;
    const std::string password = SysVar(vtCallbackPassword).sValue();
    if (!password.empty()) event += "\rPassword=" + OneLineValue(password);
    const std::string body = FormBody(event);
    const std::string url = Trim(SysVar(vtCallbackURL).sValue());
    std::string error = poster.Post(url, body, false);
    if (!error.empty()) error = poster.Post(url, body, true);
    if (error.empty()) {
      if (outage) LogData().AddError("Callback events resumed");
      outage = false;
      continue;
    }
    if (!outage) LogData().AddError("Callback event error: " + error);
    WaitWhileRunning(self, gFailurePauseMs.load(), false);
    outage = true;
  }
  manager.SetActive(false);
}

std::mutex gThreadLock;
std::unique_ptr<TZRThread> gThread;

}  // namespace

void StartCallbackThread() {
  std::lock_guard<std::mutex> g(gThreadLock);
  if (gThread) return;
  curl_global_init(CURL_GLOBAL_DEFAULT);  // reference-counted; safe before threads post
  gThread = std::make_unique<TZRThread>("ZR_Callback", CallbackThreadBody);
  gThread->Start();
}

void StopCallbackThread() noexcept {
  std::unique_ptr<TZRThread> thread;
  {
    std::lock_guard<std::mutex> g(gThreadLock);
    thread = std::move(gThread);
  }
  if (!thread) return;
  thread->Terminate();
  Wake();
  thread->WaitFor();
  CallbackManager().SetActive(false);
}

bool CallbackThreadRunning() {
  std::lock_guard<std::mutex> g(gThreadLock);
  return gThread != nullptr;
}

}  // namespace zr

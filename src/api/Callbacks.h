#pragma once
// URL callbacks: every subsystem raises its events here; the "ZR_Callback" thread posts
// them in order, one form POST each, to the CallbackURL setting, and the day's callback
// file keeps them when CallbackFileSave is on.
//
// The manager lives for the whole program. Its thread marks it active while it runs;
// events raised while it is inactive (game server stopped or stopping) are dropped, so a
// raiser on any thread never meets a freed manager. Lower layers reach it through the
// callback queue seam (accounts/CallbackQueue.h), bound by BindCallbackServices().
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "accounts/CallbackQueue.h"
#include "foundation/Locks.h"
#include "foundation/SysSettingsVarTypes.h"

namespace zr {

class TZRThread;

// One event builder for every raiser: "Name=Value" lines joined by CR. CR and LF inside a
// name or value become blanks, so a chat line cannot add a field such as "Password=".
std::string BuildCallbackEvent(const CallbackFields& fields);

class TCallbackManager {
 public:
  static constexpr size_t kQueueMax = 10000;

  TCallbackManager();
  ~TCallbackManager();
  TCallbackManager(const TCallbackManager&) = delete;
  TCallbackManager& operator=(const TCallbackManager&) = delete;

  // Any thread. While active: adds Time (and Index with CallbackFileSave, after writing the
  // day's file), then queues the event when CallbackURL is not blank and fewer than
  // kQueueMax wait. Nothing is posted on the caller's thread.
  void QueueAdd(const CallbackFields& fields) noexcept;
  bool QueueReady() const;
  // Removes and answers the oldest event; "" when none waits.
  std::string QueueNext();
  size_t QueueCount() const;

  // CallbackLobbyChatRegEx against a chat text: an empty pattern matches everything; an
  // invalid one matches nothing. Case-sensitive, a match anywhere.
  bool LobbyChatMatch(std::string_view text) noexcept;

  // Asks the thread to rebuild its HTTP client (CallbackEnable switched on).
  void SetReset(bool on);
  bool Reset() const;

  // Set and cleared by the callback thread; clearing empties the queue.
  void SetActive(bool on);
  bool Active() const;

 private:
  struct Regex;

  mutable TMREWSync lock_;
  std::deque<std::string> queue_;
  std::unique_ptr<Regex> regex_;
  bool reset_ = false;
  bool active_ = false;
};

// The one manager, alive from first use to the end of the process.
TCallbackManager& CallbackManager();

// Raises an event when CallbackEnable and the event's own switch are on.
void RaiseCallback(TVarType eventSwitch, const CallbackFields& fields) noexcept;
// The LobbyChat event of a lobby chat line, when its switch is on and the text matches.
void RaiseLobbyChatCallback(const std::string& player, const std::string& title,
                            const std::string& chat) noexcept;

// Binds the lower layers' callback hooks (accounts, ring tables) to the manager.
void BindCallbackServices();

// The posting thread: started at game-server start, stopped (and awaited) at its stop.
// The form POST is sent as application/x-www-form-urlencoded, one field per event line,
// CallbackPassword appended last; HTTPS peers are verified (chain and host name).
void StartCallbackThread();
void StopCallbackThread() noexcept;
bool CallbackThreadRunning();

// Pause after a failed event (ms); tests shorten it.
void SetCallbackFailurePause(int ms);

}  // namespace zr

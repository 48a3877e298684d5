#pragma once
// Who is online: the login and logout queues and the cached full list, turned into packets
// by "ZR_Logins" at most once a second. A session at LogStage 1 owes the full list, one at 2
// follows the change packets, one at 0 receives nothing. The manager lives from program load
// to program end (so login and logout never find it missing); its thread runs while the game
// server runs and sleeps on an event between broadcasts.
// Whoever logs a session out sets its LogStage to 0 before queueing the logout: a broadcast
// in between would otherwise list the player in the full list after sending the removal,
// and a session that takes that list keeps the player for good.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/Locks.h"
#include "foundation/StringList.h"
#include "platform/Clock.h"

namespace zr {

class TPlayerSession;

class TLoginsManager {
 public:
  TLoginsManager();

  void NewLogin(TPlayerSession* ps);
  // Also clears the account's logged-in mark (after the manager's lock is released).
  void NewLogout(const std::string& player);
  bool QueueReady();
  void BroadcastLogins();
  std::string GetLoginList();
  // The full list as the client packet's text, built once per change and shared by every
  // session it goes to.
  std::shared_ptr<const std::string> LoginListText();
  // The full list to one session, at most once per 60 seconds.
  void RefreshLogins(TPlayerSession* ps);
  int InOutTotal();

  // One round of the thread at tick t: broadcasts when something is queued and a second
  // has passed since the last broadcast; answers the ms until the next round (-1: idle).
  int64_t Round(uint32_t t);
  void ResetStamp();
  TEvent& Wake() { return wake_; }

 private:
  struct TLoginEntry {
    std::string player, realName, location, login;
  };
  TMREWSync lock_;
  std::vector<TLoginEntry> loginQueue_;
  std::vector<std::string> logoutQueue_;
  TStringList logAllPacket_;
  std::shared_ptr<const std::string> allText_;         // logAllPacket_'s packet text, once built
  std::unordered_map<double, std::string> timeTexts_;  // LoggedIn -> LoginTimeText, listed ones
  int inOutTotal_ = 0;
  bool stamped_ = false;
  uint32_t last_ = 0;
  TEvent wake_;
};

TLoginsManager& LoginsManager();
// The login time as the client lists it: 19 characters, local converted to UTC.
std::string LoginTimeText(double loggedIn);

void StartLoginsThread();
void StopLoginsThread();

}  // namespace zr

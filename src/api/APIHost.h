#pragma once
// What the API asks of the program around it: the player sessions (the lobby chat, a
// session's message, its termination, the client key given at login) and the machine's
// reboot. The service binds it at start-up (BindSessionsView); the null host, for tests
// that do not care, finds no session and reboots nothing.
#include <string>

#include "platform/SeamSlot.h"

namespace zr {

class IAPIHost {
 public:
  virtual ~IAPIHost() = default;
  // Sends a lobby chat line to every logged-in session (speaker, title, color, text).
  virtual void SendLobbyChat(const std::string& player, const std::string& title,
                             const std::string& color, const std::string& text) = 0;
  // A "Message" packet whose title is the DialogMessage text in the session's language;
  // false when the session is gone.
  virtual bool SendMessage(const std::string& sessionID, const std::string& message) = 0;
  // Logs the session's player out (tables, lists, Logout callback and event), then drops
  // the session: removed when its connection is already gone, else sent the kill message.
  // False when the session is gone.
  virtual bool Terminate(const std::string& sessionID) = 0;
  // The client key the player's session was given at login; false when he has no session.
  virtual bool SessionClientKey(const std::string& player, std::string& key) = 0;
  // Asks the init system to reboot; answers "" or the reason it was refused.
  virtual std::string Reboot() = 0;
};

// No sessions and no reboot service.
class TNullAPIHost : public IAPIHost {
 public:
  void SendLobbyChat(const std::string&, const std::string&, const std::string&,
                     const std::string&) override {}
  bool SendMessage(const std::string&, const std::string&) override { return false; }
  bool Terminate(const std::string&) override { return false; }
  bool SessionClientKey(const std::string&, std::string&) override { return false; }
  std::string Reboot() override { return "no reboot service"; }
};

IAPIHost& APIHost();
// Binds the host (nullptr restores the null one); the caller keeps it alive.
void BindAPIHost(IAPIHost* host);
using ScopedAPIHost = TScopedSeam<IAPIHost, APIHost, BindAPIHost>;

}  // namespace zr

#pragma once
// What the console asks of the program around it: the game server's start and stop, the
// directory listing, the callback manager's reset, the lobby chat and the mail sender. The
// service binds its host at start-up (BindConsoleServices); the null host, for tests that
// do not care, has no game server control and sends nothing.
#include <string>
#include <string_view>

#include "platform/SeamSlot.h"

namespace zr {

class IAdminHost {
 public:
  virtual ~IAdminHost() = default;
  // "" when the server went online/offline, else the text for the administrator.
  virtual std::string StartServer() = 0;
  virtual std::string StopServer() = 0;  // never forced: seated players refuse it
  // Posts the server's entry to the directory (true) or takes it down (false).
  virtual void UpdateListing(bool show) = 0;
  // The callback manager rebuilds its client before the next post.
  virtual void ResetCallbacks() = 0;
  // A lobby chat line to every logged-in player (speaker, colour, text); also raises the
  // lobby-chat callback.
  virtual void SendLobbyChat(const std::string& player, const std::string& color,
                             const std::string& text) = 0;
  // One mail through the server's SMTP sender; errorText empty on success.
  virtual void SendMail(std::string_view to, std::string_view cc, std::string_view bcc,
                        std::string_view subject, std::string_view body,
                        std::string& errorText) = 0;
};

// No game server control, no listing, no players and no mail server.
class TNullAdminHost : public IAdminHost {
 public:
  std::string StartServer() override { return "Game server control is not available"; }
  std::string StopServer() override { return "Game server control is not available"; }
  void UpdateListing(bool) override {}
  void ResetCallbacks() override {}
  void SendLobbyChat(const std::string&, const std::string&, const std::string&) override {}
  void SendMail(std::string_view, std::string_view, std::string_view, std::string_view,
                std::string_view, std::string& errorText) override {
    errorText = "No mail server";
  }
};

IAdminHost& AdminHost();
// Binds the host (nullptr restores the null one); the caller keeps it alive.
void BindAdminHost(IAdminHost* host);
using ScopedAdminHost = TScopedSeam<IAdminHost, AdminHost, BindAdminHost>;

}  // namespace zr

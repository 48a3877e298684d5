#pragma once
// What the console needs of layers above it (the game server's start and stop, the
// directory listing, the callback manager) and of services that arrive later (the lobby
// chat), bound by the service at start-up. Unbound hooks answer as noted.
#include <functional>
#include <string>
#include <string_view>

namespace zr {

struct TAdminServices {
  // "" when the server went online/offline, else the text for the administrator.
  // Unbound: "Game server control is not available".
  std::function<std::string()> StartServer;
  std::function<std::string()> StopServer;  // never forced: seated players refuse it
  // Posts the server's entry to the directory (true) or takes it down (false).
  std::function<void(bool show)> UpdateListing;
  // The callback manager rebuilds its client before the next post.
  std::function<void()> ResetCallbacks;
  // A lobby chat line to every logged-in player (speaker, colour, text); also raises the
  // lobby-chat callback. Unbound: the line reaches nobody.
  std::function<void(const std::string& player, const std::string& color, const std::string& text)> SendLobbyChat;
  // One mail; errorText empty on success. Unbound: the server's SMTP sender.
  std::function<void(std::string_view to, std::string_view cc, std::string_view bcc, std::string_view subject,
                     std::string_view body, std::string& errorText)>
      SendMail;
};
TAdminServices& AdminServices();

}  // namespace zr

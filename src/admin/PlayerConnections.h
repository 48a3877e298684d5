#pragma once
// The player sessions as the console's connection view needs them, bound at start-up by
// BindSessionsView.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ZRObject.h"
#include "platform/SeamSlot.h"

namespace zr {

// The player-connection grid's column count (TConnSettings, admin/ConnectSettings.h).
inline constexpr int kConnColumns = 12;

struct TPlayerConnRow {
  std::array<std::string, kConnColumns> values;  // in TConnSettings order, times as texts
  std::string player;                            // empty before login
  std::string pc;
  int language = 0;
  bool disconnected = false;  // the client's connection is already gone
};

class TPlayerSessionsView {
 public:
  virtual ~TPlayerSessionsView() = default;
  // Session ids in registry key order.
  virtual std::vector<std::string> SessionIDs() = 0;
  // The session's row; false when it is gone.
  virtual bool Row(const std::string& id, TPlayerConnRow& row) = 0;
  // Runs fn holding the session's own lock; false (fn not run) when the session is gone.
  virtual bool WithSessionLock(const std::string& id, const std::function<void()>& fn) = 0;
  // The message dialog (title, text) in the session's client.
  virtual void SendMessage(const std::string& id, const std::string& title,
                           const std::string& text) = 0;
  // {"Command":"Debug","AdminID":adminID} to the session; false when it is gone.
  virtual bool SendDebugRequest(const std::string& id, const std::string& adminID) = 0;
  // Off every ring table and waiting list, out of the tournaments that unregister on
  // logout, and off the who-is-online list (session id's listing ends first).
  virtual void LogoutPlayer(const std::string& id, const std::string& player) = 0;
  virtual void RemoveSession(const std::string& id) = 0;
  virtual void SendKillMessage(const std::string& id, const std::string& text) = 0;
  // Asks the GUI thread to refresh the directory listing.
  virtual void RefreshDirectory() = 0;
  // HTML text of where the player waits, sits and is registered.
  virtual std::string SearchReport(const std::string& player) = 0;
  // The player side's row-change queue; nullptr when there is none.
  virtual TGUIUpdate* ConnectionsQueue() = 0;
};

// The player side hands a client's debug answer to the console that asked: "Info" goes
// out as JSON when it is valid JSON, else as a string.
void SendConnectionsDebug(const std::string& adminID, const std::string& playerID,
                          const std::string& info);

// No player side: no sessions.
class TNullPlayerSessionsView : public TPlayerSessionsView {
 public:
  std::vector<std::string> SessionIDs() override { return {}; }
  bool Row(const std::string&, TPlayerConnRow&) override { return false; }
  bool WithSessionLock(const std::string&, const std::function<void()>&) override { return false; }
  void SendMessage(const std::string&, const std::string&, const std::string&) override {}
  bool SendDebugRequest(const std::string&, const std::string&) override { return false; }
  void LogoutPlayer(const std::string&, const std::string&) override {}
  void RemoveSession(const std::string&) override {}
  void SendKillMessage(const std::string&, const std::string&) override {}
  void RefreshDirectory() override {}
  std::string SearchReport(const std::string&) override { return {}; }
  TGUIUpdate* ConnectionsQueue() override { return nullptr; }
};

TPlayerSessionsView& PlayerSessionsView();
// Binds an implementation (nullptr restores the null one); the caller keeps it alive.
void BindPlayerSessionsView(TPlayerSessionsView* view);
using ScopedPlayerSessionsView =
    TScopedSeam<TPlayerSessionsView, PlayerSessionsView, BindPlayerSessionsView>;

}  // namespace zr

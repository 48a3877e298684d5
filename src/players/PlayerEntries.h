#pragma once
// The player side as the network layer's listeners reach it: the WebSocket steps of
// Sessions.h over the network connections (BindPlayerSide), and the player web routes
// (PlayerPages, bound by BindProgramHooks).
#include "net/ConnectionEntries.h"
#include "platform/SeamSlot.h"

namespace zr {

// The player web routes (WebRoutes.h's PlayerCommandGet).
class IPlayerPages {
 public:
  virtual ~IPlayerPages() = default;
  virtual void CommandGet(TWebConnection& connection, THttpRequest& request,
                          THttpResponse& response, bool isLocal) = 0;
};
// No routes: every page answers 404.
class TNullPlayerPages : public IPlayerPages {
 public:
  void CommandGet(TWebConnection&, THttpRequest&, THttpResponse& response, bool) override {
    response.SetStatus(404);
  }
};
IPlayerPages& PlayerPages();
void BindPlayerPages(IPlayerPages* pages);
using ScopedPlayerPages = TScopedSeam<IPlayerPages, PlayerPages, BindPlayerPages>;

// The process-wide player entries.
IPlayerEntries& PlayerSideEntries();
// Binds the player entries and the player look-ups that lower layers call.
void BindPlayerSide();

}  // namespace zr

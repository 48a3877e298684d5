// The network connections seen as player connections. Each player WebSocket gets one
// link object, shared with its session, that outlives the network connection: once the
// connection has ended the link answers as a closed socket.
//
// Only the connection's own thread writes to and waits on its socket. A frame another
// thread must write whatever it takes (a kill message from the expiry sweep or a login
// elsewhere) is handed to the connection's thread, which writes it at its next step before
// anything queued; a close from another thread is a request the connection's thread
// carries out after those frames.
//
// Once a close frame has gone out on the connection (the server's own, or its answer to
// the client's), the protocol allows no more data on it: every later text is dropped.
#include "players/PlayerEntries.h"

#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "accounts/ConnectionLog.h"
#include "platform/Clock.h"
#include "platform/net/NetErrors.h"
#include "platform/net/WebSocketFrames.h"
#include "players/PlayerLookups.h"
#include "players/Sessions.h"

namespace zr {

namespace {

class TWebPlayerLink final : public TPlayerConnection {
 public:
  explicit TWebPlayerLink(TWebConnection& c)
      : conn_(&c), owner_(std::this_thread::get_id()), peer_(c.PeerIP()) {}

  TConnContext& Context() override { return *conn_; }
  bool ReadFrame(std::string& text, bool& close) override {
    FlushHandedOver();
    TWebConnection* c = Attached();
    if (!c) throw EConnClosed();
    // A step that only a wake or the ping's time started has nothing to read.
    if (c->NoInputSinceWait()) return false;
    uint16_t code = 0;
    ReadWSFrame(*c, close, text, &code);
    // The peer learns why before the loop's pause and close.
    if (close) WriteClose(c, code);
    return !text.empty();
  }
  void WriteText(std::string_view text) override {
    if (OnOwnThread()) {
      // No lock while writing: a stalled reader must not hold up threads that only wake us.
      TWebConnection* c = Attached();
      if (!c || !c->Connected()) throw EConnClosed();
      if (closeSent_) return;
      if (!TryWriteWSFrame(*c, text)) throw EConnClosed("Write failed");
      return;
    }
    std::lock_guard<std::mutex> g(m_);
    if (!conn_ || !conn_->Connected()) throw EConnClosed();
    if (closeSent_) return;
    handedOver_.emplace_back(text);
    conn_->Wake();
  }
  void WriteTexts(const std::vector<std::string_view>& texts) override {
    if (!OnOwnThread()) {
      for (std::string_view t : texts) WriteText(t);
      return;
    }
    TWebConnection* c = Attached();
    if (!c || !c->Connected()) throw EConnClosed();
    if (closeSent_) return;
    if (!TryWriteWSFrames(*c, texts)) throw EConnClosed("Write failed");
  }
  bool WriteTextsNow(const std::vector<std::string_view>& texts) noexcept override {
    try {
      const std::string bytes = WSFramesBytes(texts);
      std::lock_guard<std::mutex> g(m_);
      // After the close frame the texts are dropped: taken as sent, never written.
      if (conn_ && closeSent_) return true;
      // A handed-over frame or a close asked for goes first: those wait for the connection's
      // thread, and so does everything after them.
      if (!conn_ || !handedOver_.empty() || closeRequested_) return false;
      if (!conn_->WriteNow(bytes, {})) return false;
      // Attached under the lock: the record outlives it.
      ConnectData().TickTCP(*conn_);
      return true;
    } catch (...) {
      return false;
    }
  }
  void SendClose(uint16_t code) noexcept override {
    if (OnOwnThread()) WriteClose(Attached(), code);
  }
  void CloseSocket() noexcept override {
    if (!OnOwnThread()) {
      // Another thread only asks: the connection's thread writes what was handed over
      // (a kill message) and then closes, at once.
      std::lock_guard<std::mutex> g(m_);
      if (!conn_) return;
      closeRequested_ = true;
      conn_->Wake();
      return;
    }
    {
      std::lock_guard<std::mutex> g(m_);
      closeRequested_ = true;
    }
    FlushHandedOver();
  }
  bool Connected() const noexcept override {
    std::lock_guard<std::mutex> g(m_);
    return conn_ && conn_->Connected();
  }
  std::string PeerIP() const override { return peer_; }
  void Wake() noexcept override {
    int thread = 0;
    {
      std::lock_guard<std::mutex> g(m_);
      if (conn_) thread = conn_->MarkWake();
    }
    // Outside the lock: the woken thread's first step takes it.
    TNetConnection::SignalWake(thread);
  }
  void RequestStepBy(int64_t dueMs) noexcept override {
    std::lock_guard<std::mutex> g(m_);
    if (conn_ && OnOwnThread()) conn_->RequestStepBy(dueMs);
  }
  bool IsNetworkError(const std::exception& e) const noexcept override {
    return dynamic_cast<const ENetError*>(&e) != nullptr;
  }

  // The connection is ending: nothing of it may be touched from now on.
  void Detach() {
    std::lock_guard<std::mutex> g(m_);
    conn_ = nullptr;
    handedOver_.clear();
  }
  // The connection's thread, at the start of each step: frames handed over, then a close
  // that was asked for. The frames are written outside the lock.
  void FlushHandedOver() {
    std::deque<std::string> frames;
    bool close;
    TWebConnection* c;
    {
      std::lock_guard<std::mutex> g(m_);
      frames.swap(handedOver_);
      close = closeRequested_;
      c = conn_;
    }
    if (!c) return;
    if (!closeSent_)
      for (const std::string& f : frames) WriteWSFrame(c, f);
    if (close) {
      c->DiscardInput();
      c->Disconnect();
    }
  }

 private:
  // A thread id can be reused after its thread ended: every own-thread path also checks
  // that the connection is still attached.
  bool OnOwnThread() const { return std::this_thread::get_id() == owner_; }
  TWebConnection* Attached() {
    std::lock_guard<std::mutex> g(m_);
    return conn_;
  }
  // The connection's thread. The mark is set under the lock before the frame goes out, so
  // a writer on another thread that takes the lock after it writes nothing more.
  void WriteClose(TWebConnection* c, uint16_t code) {
    if (!c) return;
    {
      std::lock_guard<std::mutex> g(m_);
      if (closeSent_) return;
      closeSent_ = true;
    }
    SendWSClose(c, code);
  }

  mutable std::mutex m_;
  TWebConnection* conn_;
  const std::thread::id owner_;
  const std::string peer_;
  std::deque<std::string> handedOver_;
  bool closeRequested_ = false;
  // Set once on the connection's thread; read there without the lock, elsewhere under it.
  bool closeSent_ = false;
};

// The link of the connection this thread serves: every step would otherwise look it up
// under the entries' one mutex, which thousands of connection threads then queue on. Set
// and cleared only on the connection's own thread (connect, forget).
struct TLinkCache {
  const TWebConnection* connection = nullptr;
  std::shared_ptr<TWebPlayerLink> link;
};
thread_local TLinkCache tLinkCache;

class TPlayerSideEntries final : public IPlayerEntries {
 public:
  void PlayerCommandGet(TWebConnection& connection, THttpRequest& request, THttpResponse& response,
                        bool isLocal) override {
    PlayerPages().CommandGet(connection, request, response, isLocal);
  }
  void PlayerConnect(TWebConnection& connection, const std::string& ip,
                     const std::string& proxy) override {
    auto link = std::make_shared<TWebPlayerLink>(connection);
    {
      std::lock_guard<std::mutex> g(m_);
      links_[&connection] = link;
    }
    tLinkCache = {&connection, link};
    zr::PlayerConnect(link, ip, proxy);
    // A refused connection has no record: the listener never calls PlayerDisconnect for it.
    if (!connection.ConnectRec()) Forget(connection);
  }
  void PlayerExecute(TWebConnection& connection) override {
    if (auto link = Find(connection)) {
      link->FlushHandedOver();
      zr::PlayerExecute(link);
    } else {
      connection.Disconnect();
    }
  }
  void PlayerDisconnect(TWebConnection& connection) override {
    std::shared_ptr<TWebPlayerLink> link = Find(connection);
    if (!link) return;
    try {
      zr::PlayerDisconnect(link);
    } catch (...) {
      Forget(connection);
      throw;
    }
    Forget(connection);
  }

 private:
  // The connection is ending: its link lets go of it.
  void Forget(TWebConnection& connection) {
    if (tLinkCache.connection == &connection) tLinkCache = {};
    std::shared_ptr<TWebPlayerLink> link;
    {
      std::lock_guard<std::mutex> g(m_);
      auto it = links_.find(&connection);
      if (it == links_.end()) return;
      link = it->second;
      links_.erase(it);
    }
    link->Detach();
  }
  std::shared_ptr<TWebPlayerLink> Find(TWebConnection& connection) {
    if (tLinkCache.connection == &connection) return tLinkCache.link;
    std::lock_guard<std::mutex> g(m_);
    auto it = links_.find(&connection);
    return it == links_.end() ? nullptr : it->second;
  }

  std::mutex m_;
  std::unordered_map<TWebConnection*, std::shared_ptr<TWebPlayerLink>> links_;
};

TPlayerSideEntries& Entries() {
  static TPlayerSideEntries* e = new TPlayerSideEntries;
  return *e;
}

}  // namespace

ZR_DEFINE_SEAM(IPlayerPages, TNullPlayerPages, PlayerPages, BindPlayerPages);

IPlayerEntries& PlayerSideEntries() { return Entries(); }

void BindPlayerSide() {
  BindPlayerEntries(&Entries());
  BindPlayerLookups();
}

}  // namespace zr

// The three connection steps the WebSocket listener calls on a player connection's thread.
#include <exception>
#include <optional>

#include "accounts/ConnectionLog.h"
#include "crash/CrashServices.h"
#include "foundation/ClientLogGate.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/SysSettings.h"
#include "foundation/TextUtils.h"
#include "platform/Clock.h"
#include "players/Sessions.h"

namespace zr {

namespace {

TConnectRec* RecordOf(TPlayerConnection& c) { return c.Context().ConnectRec(); }

void ClearPendingReconnect(TPlayerSession& s, const std::shared_ptr<TPlayerConnection>& c) {
  if (s.Reconnection() != c) return;
  CSGuard g(s.PlayerLock());
  if (s.Reconnection() == c) s.SetReconnection(nullptr);
}

void NameThread(const std::string& name) { RegisterThreadName(CurrentThreadId(), name); }

// A new session for a connection without one, or nothing (close 4003) at MaxSessions.
// Disconnected sessions waiting for a reconnect count too.
ZRHold<TPlayerSession> CreateSession(const std::shared_ptr<TPlayerConnection>& c, TConnectRec& rec,
                                     bool& close) {
  ZRObjectList& list = SessionList();
  std::shared_ptr<TPlayerSession> session;
  {
    // The count and the filing under one hold, so two connections cannot both take the
    // last place.
    ZRObjectList::TChangeHold hold(list);
    if (hold.Count() < SysVar(vtMaxSessions).iValue()) {
      std::string id = Globals().NextSessionID();
      session = std::make_shared<TPlayerSession>(c, id, rec.IP(), rec.Proxy());
      if (hold.AddKeyObject(id, session)) {
        rec.SetID(id);
      } else {
        session.reset();  // an ID still held from before the counter was reset
      }
    }
  }
  if (!session) {
    c->SendClose(4003);
    close = true;
    return {};
  }
  NameThread("WebSocket Player (" + session->ID() + " - " + IPWithProxy(rec.IP(), rec.Proxy()) +
             ")");
  return OpenHold(session);
}

}  // namespace

void PlayerConnect(const std::shared_ptr<TPlayerConnection>& c, const std::string& ip,
                   const std::string& proxy) {
  int n = ConnectData().AddTCP(c->Context(), "", ip, proxy);
  if (n == 0) {
    NameThread("WebSocket Player (" + IPWithProxy(ip, proxy) + ")");
    return;
  }
  c->SendClose(static_cast<uint16_t>(4000 + n));
  SleepMs(1000);
  c->CloseSocket();
}

namespace {

// The session this thread's connection speaks for, as last looked up: a step opens it
// without the session registry's lock (a removed session is killed, so it no longer opens,
// and the registry is asked again).
struct TSessionCache {
  std::string id;
  std::weak_ptr<TPlayerSession> session;
};
thread_local TSessionCache tSessionCache;

ZRHold<TPlayerSession> StepSession(const std::string& id) {
  if (id.empty()) return {};
  if (id == tSessionCache.id)
    if (ZRHold<TPlayerSession> s = OpenHold(tSessionCache.session.lock())) return s;
  ZRHold<TPlayerSession> s = GetSession(id);
  tSessionCache = {id, s ? s.ptr() : nullptr};
  return s;
}

}  // namespace

void PlayerExecute(const std::shared_ptr<TPlayerConnection>& c) {
  TConnectRec* rec = RecordOf(*c);
  if (!rec) return;  // refused at connect: nothing of it is ours
  ZRHold<TPlayerSession> session = StepSession(rec->ID());
  // A connection whose session moved to a reconnect no longer sends its frames.
  if (session && session->Connection() == c) {
    session->QueueSend(kSendPerStep);
    // The next step comes at once while frames wait, else when the ping falls due.
    const uint32_t idle = session->MsSinceLastFrame();
    const int64_t now = GetTickCount64();
    c->RequestStepBy(session->QueueCount() > 0 ? now
                     : idle > kPingIdleMs      ? now
                                               : now + (kPingIdleMs - idle) + 1);
  }

  std::string text;
  bool close = false;
  // The request's packets, to this client and others, leave together when it is handled.
  std::optional<TDeferWakes> together;
  if (c->ReadFrame(text, close) && !text.empty()) {
    together.emplace();
    ClientRequest request = ParseJSONObject(text);
    if (!session) {
      std::string response = request.Values("Response");
      if (SameRequestName(response, "Session")) {
        session = CreateSession(c, *rec, close);
      } else if (SameRequestName(response, "Reconnect")) {
        session = GetSession(request.Values("ID"));
        if (session) {
          session->SetReconnection(c);
        } else {
          SendSessionGone(*c);
          close = true;
        }
      }
      // Anything else is ignored; the connection stays open.
    }
    if (session) {
      try {
        session->ProcessPacket(request, c);
      } catch (const std::exception& e) {
        ClearPendingReconnect(*session, c);
        if (!c->IsNetworkError(e))
          LogData().AddError("PlayerExecute error: " + std::string(e.what()));
        throw;
      }
      // A take-over that did not happen in this step (a packet out of sequence) is not
      // left waiting for another connection's request.
      ClearPendingReconnect(*session, c);
    }
  }
  together.reset();
  session.Release();
  if (close) {
    SleepMs(1000);
    c->CloseSocket();
  }
}

void PlayerDisconnect(const std::shared_ptr<TPlayerConnection>& c) {
  TConnectRec* rec = RecordOf(*c);
  if (!rec) return;
  ZRHold<TPlayerSession> session = GetSession(rec->ID());
  if (!session) return;
  std::string id, name, pc;
  {
    CSGuard g(session->PlayerLock());
    // An old socket closing after a reconnect must not mark the live session disconnected.
    if (session->Connection() != c) return;
    session->SetStatus("Discon");
    session->SetDisconnected(Now());
    session->SetConnection(nullptr);
    id = session->ID();
    name = session->Player();
    pc = session->PC();
    if (name.empty()) name = "IP " + session->IP();
    session->QueueConsoleRef();
  }
  LogData().AddEvent("Connect", name + " disconnects session " + id + ", PC " + ClientLogText(pc));
}

void SendSessionGone(TPlayerConnection& c) {
  std::string text = std::string(R"({"Command":"Message","Text":)") +
                     JSONString(LangVar(lkMessageSessionExpired).Value(0)) +
                     R"(,"Disconnect":"Yes"})";
  try {
    c.WriteText(text);
  } catch (...) {
    // written as WriteWSFrame does: errors are swallowed
  }
}

}  // namespace zr

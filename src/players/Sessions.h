#pragma once
// Player sessions: one TPlayerSession per player client, filed in SessionList under its
// ID (8 upper-case hex digits). A session outlives its WebSocket: when the socket is lost
// it stays registered, marked "Discon", until the client reconnects or the expiry sweep
// removes it.
//
// Any thread sends to a client only through SendPacket/SendMessage, which queue the text
// and then send what is queued (a table thread at its next pause, so a step's packets
// leave together: DeferredWakes.h): all of it in one write that the socket takes without
// waiting, else by the connection's thread, which is woken and writes what is queued at
// its steps (QueueSend); no other thread ever waits for a client. The send lock is held
// from taking texts off the queue to handing their frames over, so a reconnect's
// take-over never lands between. Lock order: PlayerLock, then the send lock, then the
// field lock.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/LangSettings.h"
#include "foundation/LockedFields.h"
#include "foundation/Locks.h"
#include "foundation/StringList.h"
#include "foundation/Types.h"
#include "foundation/ZRObject.h"
#include "players/PlayerConnection.h"

namespace zr {

// A parsed client request: Name=Value lines, string values unquoted.
using ClientRequest = TStringList;
// A server packet: Name=Value lines whose values are JSON literals, "Command" first.
using ClientPacket = TStringList;
// A packet's text as the client receives it, built once and shared by every session's out
// queue that sends it (a broadcast costs one text, not one per session).
using TSharedText = std::shared_ptr<const std::string>;

// Out queue limits: the newest text is dropped beyond either.
inline constexpr int kSessionQueueMax = 1000;
inline constexpr size_t kSessionQueueMaxBytes = 8u * 1024 * 1024;
// At most this many queued frames are written per connection step.
inline constexpr int kSendPerStep = 100;
// A ping goes out after this long without a frame.
inline constexpr uint32_t kPingIdleMs = 20000;
// The client's version text every "Session" request must carry.
inline constexpr const char* kClientVersion = "7.29";

class TAccountData;

// The arguments of TPlayerSession::LoadTable (the values the "OpenTable" packet carries).
struct TLoadTableArgs {
  std::string Table, TT, Game, Limit, Mix, Graphic, OnColor, OffColor;
  bool Beep = false, SnG = false, Straddle = false, Primary = true, CanResign = false,
       OnBreak = false;
  Currency RebuyFee = 0;
  Currency MinChip = 0;
};

class TPlayerSession : public ZRObject,
                       public TLockedFields<TPlayerSession>,
                       public IWakeable,
                       public std::enable_shared_from_this<TPlayerSession> {
 public:
  TPlayerSession(std::shared_ptr<TPlayerConnection> connection, std::string id, std::string ip,
                 std::string proxyIP);
  // Closes a still-connected socket (errors ignored).
  ~TPlayerSession() override;

  // ---- properties (SessionFields.inc): getters take the read side, setters the write side ----
#define ZR_SESS_FIELD(type, Name, member, init) \
  type Name() const { return Get(member); }     \
  void Set##Name(type v) { Put(member, std::move(v)); }
#define ZR_SESS_READ(type, Name, member, init) \
  type Name() const { return Get(member); }
#include "players/SessionFields.inc"
#undef ZR_SESS_FIELD
#undef ZR_SESS_READ
  // Between frames: a frame going out finishes on the connection it started on.
  void SetConnection(std::shared_ptr<TPlayerConnection> v);
  // A reconnect's take-over: the new connection, and the out queue emptied, with no frame
  // going out in between.
  void TakeOverConnection(std::shared_ptr<TPlayerConnection> v);
  // The three selections are filed in the selected-game index (SessionsSelecting).
  void SetCurrentRingGame(std::string v);
  void SetCurrentTournament(std::string v);
  void SetCurrentSitNGo(std::string v);
  // Also files the session under the name in the player index (SessionsOfPlayer).
  void SetPlayer(std::string v);

  // Serialises disconnect, reconnect, logout and the login of the same player elsewhere.
  TCriticalSection& PlayerLock() { return playerLock_; }

  // The client settings (Name=Value, values JSON literals) and the table lists (type
  // letter + table name), each copied or replaced whole under the lock.
  void SetClientSettings(TStringList v);
  TStringList OpenTables() const { return Get(open_); }
  TStringList SittingTables() const { return Get(sitting_); }
  TStringList WaitingTables() const { return Get(waiting_); }
  void SetSittingTables(TStringList v);
  void SetWaitingTables(TStringList v);
  // Adds or removes one entry of a table list (sorted, repeats ignored).
  enum TTableList { tlOpen, tlSitting, tlWaiting };
  void AddTable(TTableList list, std::string_view entry);
  void RemoveTable(TTableList list, std::string_view entry);
  bool HasTable(TTableList list, std::string_view entry) const;

  // ---- sending (any thread) ----
  // Queues the packet while the session is connected; a disconnected session drops it.
  // Never writes and never waits.
  void SendPacket(const ClientPacket& packet);
  // The same for a packet the client answers (its action buttons, a seat offer): a
  // deferring sender writes what is queued at its next pause, where other packets may be
  // gathered with those of the next few milliseconds' steps (DeferredWakes.h).
  void SendPrompt(const ClientPacket& packet);
  // The same for a text already built (PacketText); empty texts are not sent.
  void SendShared(const TSharedText& text);
  void SendMessage(std::string_view title, std::string_view msg, std::string_view table,
                   std::string_view tt);
  void SendLoginError(std::string_view error);
  void SendValidation();
  // Writes the kill message at once, waits a second, removes the session and closes its
  // socket; a disconnected session is left untouched.
  void SendKillMessage(std::string_view msg);

  // ---- the out queue ----
  void QueueAdd(std::string text);
  // prompt: what is queued leaves at the sender's next pause, not gathered.
  void QueueAddShared(TSharedText text, bool prompt = false);
  std::string QueueNext();
  TSharedText QueueTake();
  void QueueClear();
  int QueueCount() const;
  // Sends up to max queued texts (or the ping when idle), each its own frame, in one
  // write; only the connection's thread calls it. Answers the frames written: 0 when
  // nothing was due or the write failed (the texts taken are lost with the connection).
  // Queues the console's "Ref" once when a frame went out.
  int QueueSend(int max = kSendPerStep);
  // What is queued, from any thread: written at once in one write when the socket takes it
  // without waiting (SendQueuedNow), else left to the connection's thread, which is woken.
  void Wake() noexcept override;
  // Queues the console's "Ref" of this row unless one is waiting already: every packet in
  // and out changes the row's counters, and the waiting "Ref" reads them when taken.
  void QueueConsoleRef();
  // Held while frames go to the connection.
  std::mutex& SendLock() { return sendLock_; }

 private:
  bool WriteLocked(std::string_view text);  // SendString with the send lock held
  // Up to max queued texts (or, for the connection's thread, the ping when due), in order,
  // under the send lock; write(texts) hands their frames over. The connection's thread
  // (owner) takes the texts off the queue first; another thread only once write answered
  // true. Written texts count as sent (ping clock, packets out, the console's "Ref").
  // Answers the frames handed over, -1 when write answered false.
  template <class Write>
  int SendQueued(int max, bool owner, Write&& write);
  void PopQueued(size_t n);  // under the field lock's write side
 public:
  // Milliseconds since the last frame went out (the ping's clock).
  uint32_t MsSinceLastFrame() const;
  // One text frame on the current connection under the send lock; false on any failure.
  bool SendString(std::string_view text);

  // ---- requests (the connection's thread) ----
  // Logs request + " error: \"" + table + "\" (" + type + ") not found, session ID: " + ID;
  // before login these lines are bounded and the name cut (ClientLogGate.h).
  void LogTableNotFound(std::string_view request, std::string_view table,
                        std::string_view type) const;
  // Checks ID, connection and packet number, then runs the handler of "Response".
  bool ProcessPacket(const ClientRequest& packet, const std::shared_ptr<TPlayerConnection>& conn);

  // Handlers of this layer; the dispatch table (Dispatch.cpp) names every request.
  void ProcessSession(const ClientRequest& packet);
  void ProcessReconnect(const ClientRequest& packet);
  void ProcessLogin(const ClientRequest& packet);
  void ProcessNewAccount(const ClientRequest& packet);
  void ProcessChangeAccount(const ClientRequest& packet);
  void ProcessResendValCode(const ClientRequest& packet);
  void ProcessResetPassword(const ClientRequest& packet);
  void ProcessLoginRequest(const ClientRequest& packet);
  void ProcessPong(const ClientRequest& packet);
  // Chat, money, lobby and account-menu handlers (Chat.cpp, MoneyRequests.cpp,
  // LobbyRequests.cpp, AccountMenu.cpp).
  void ProcessChat(const ClientRequest& packet);
  void ProcessLobbyChat(const ClientRequest& packet);
  void ProcessBalance(const ClientRequest& packet);
  void ProcessBalanceReset(const ClientRequest& packet);
  void ProcessTransfer(const ClientRequest& packet);
  void ProcessTransactions(const ClientRequest& packet);
  void ProcessRingGameLobby(const ClientRequest& packet);
  void ProcessTournamentLobby(const ClientRequest& packet);
  void ProcessRefreshLists(const ClientRequest& packet);
  void ProcessLogins(const ClientRequest& packet);
  void ProcessGameSelected(const ClientRequest& packet);
  void ProcessTableInfo(const ClientRequest& packet);
  void ProcessTableSelect(const ClientRequest& packet);
  void ProcessFAQ(const ClientRequest& packet);
  void ProcessNews(const ClientRequest& packet);
  void ProcessPlayerSearch(const ClientRequest& packet);
  void ProcessDebug(const ClientRequest& packet);
  void ProcessLogoutRequest(const ClientRequest& packet);
  void ProcessLogout(const ClientRequest& packet);
  void ProcessSuspend(const ClientRequest& packet);
  void ProcessPermissions(const ClientRequest& packet);
  void ProcessTickets(const ClientRequest& packet);
  void ProcessPlayerNote(const ClientRequest& packet);
  void ProcessPlayerSettings(const ClientRequest& packet);

  bool IsDupeIP() const;
  bool IsDupePC() const;

  // ---- table views (TableViews.cpp): the open, sitting and waiting lists ----
  void OpenTable(const std::string& table, const std::string& tt);
  void CloseTable(const std::string& table, const std::string& tt);
  bool IsTableOpen(const std::string& table, const std::string& tt) const;
  void AddSitting(const std::string& table, const std::string& tt);
  void RemoveSitting(const std::string& table, const std::string& tt);
  void AddWaiting(const std::string& table, const std::string& tt);
  void RemoveWaiting(const std::string& table, const std::string& tt);
  std::string GetSitting() const;  // JSON array of the entries
  std::string GetWaiting() const;
  void InitSitWait();
  bool IsSeated(const std::string& table, const std::string& tt) const;
  // Empty when the account may chat at the table (or the game is gone), else the refusal.
  std::string AllowObserverChat(const TAccountData* acct, const std::string& table,
                                const std::string& tt) const;
  std::string AllowPlayerChat(const TAccountData* acct, const std::string& table,
                              const std::string& tt) const;
  void BadPassword(const std::string& game, const std::string& tt, bool local);
  void LoadTable(const TLoadTableArgs& a);
  void LoadSeated();

  // ---- table and registration requests (TableRequests.cpp) ----
  void ProcessOpenTable(const ClientRequest& packet);
  void ProcessCloseTable(const ClientRequest& packet);
  void ProcessRequestSeat(const ClientRequest& packet);
  void ProcessRSVP(const ClientRequest& packet);
  void ProcessAddChips(const ClientRequest& packet);
  void ProcessButton(const ClientRequest& packet);
  void ProcessSitOut(const ClientRequest& packet);
  void ProcessStraddle(const ClientRequest& packet);
  void ProcessRunItTwice(const ClientRequest& packet);
  void ProcessMixedChoice(const ClientRequest& packet);
  void ProcessLeaveSeat(const ClientRequest& packet);
  void ProcessResignTournament(const ClientRequest& packet);
  void ProcessEndBreakRequest(const ClientRequest& packet);
  void ProcessICMChopRequest(const ClientRequest& packet);
  void ProcessICMChopSelect(const ClientRequest& packet);
  void ProcessRegister(const ClientRequest& packet);
  void ProcessRegisterPay(const ClientRequest& packet);
  void ProcessRegisterRequest(const ClientRequest& packet);
  void ProcessUnregister(const ClientRequest& packet);
  void ProcessStartCode(const ClientRequest& packet);
  void ProcessStartNow(const ClientRequest& packet);

  // A client text in this session's language slot.
  std::string Text(TLangKey key) const;

 private:
  TStringList& ListOf(TTableList list);
  const TStringList& ListOf(TTableList list) const;
  // Mails a code and answers the client; see AccountRequests.cpp.
  bool MailCode(const std::string& player, const std::string& address, TLangKey subjectKey,
                TLangKey bodyKey, bool withName, const std::string& code, std::string& error);

#define ZR_SESS_FIELD(type, Name, member, init) type member = init;
#define ZR_SESS_READ(type, Name, member, init) type member = init;
#include "players/SessionFields.inc"
#undef ZR_SESS_FIELD
#undef ZR_SESS_READ
  TStringList open_;
  uint32_t ping_ = 0;
  const TRefWaiting refWaiting_ = std::make_shared<std::atomic<bool>>(false);
  std::deque<TSharedText> queue_;
  size_t queueBytes_ = 0;
  // Held while frames go to the connection (see the file comment); never held by a thread
  // that waits for anything but the socket.
  std::mutex sendLock_;
  TStringList sitting_;
  bool sessionStarted_ = false;  // "Session" ran once; a second one is ignored
  TStringList waiting_;
  TCriticalSection playerLock_;
  std::mutex indexLock_;  // SetPlayer's name and its index entry change together
};

using TPlayerSessionPtr = std::shared_ptr<TPlayerSession>;

// Every session, keyed by ID.
ZRObjectList& SessionList();
// The console's player-connection rows: "Add", "Ref", "Del" with a session ID.
TGUIUpdate& ConnectionsGUIQueue();
// Opens a session by ID; empty when there is none.
ZRHold<TPlayerSession> GetSession(std::string_view id);
// The registered sessions that may hold the player's name (A-Z folded), in ID order, as
// SessionList orders them: every packet for a player looks its session up, so this is an
// index instead of a walk. Callers still compare Player(), which may change meanwhile.
std::vector<ZRHold<TPlayerSession>> SessionsOfPlayer(std::string_view player);

// The registered sessions whose selected game may be game: ring ("R": CurrentRingGame) or
// tournament ("T": CurrentTournament or CurrentSitNGo), in ID order. An index instead of a
// walk of every session at every seat change; callers still compare the selection, which
// may change meanwhile.
std::vector<ZRHold<TPlayerSession>> SessionsSelecting(std::string_view game, std::string_view type);
// Every registered session, opened, in ID order, taken under one hold of the registry.
std::vector<ZRHold<TPlayerSession>> AllSessions();

// The packet as the client receives it: {"Name":value,...} in line order.
std::string PacketText(const ClientPacket& packet);
TSharedText SharedPacketText(const ClientPacket& packet);

// Forgets when each account was last mailed a code (at most one code mail a minute).
void ClearCodeMailLimits();

// The stored password-hash form: 8 hex digits, "-", 64 upper-case hex digits.
bool IsStoredHashForm(std::string_view hash);

// ---- connection steps (the WebSocket listener, on the connection's own thread) ----
// Admits or refuses (close 4000 + n) a new player connection.
void PlayerConnect(const std::shared_ptr<TPlayerConnection>& c, const std::string& ip,
                   const std::string& proxy);
// One step: queued frames out, at most one frame in, dispatch.
void PlayerExecute(const std::shared_ptr<TPlayerConnection>& c);
// The connection has ended.
void PlayerDisconnect(const std::shared_ptr<TPlayerConnection>& c);
// The session-gone message, written directly on a connection without a session.
void SendSessionGone(TPlayerConnection& c);

// The connection whose request the calling thread is handling (inside a handler).
const TPlayerConnection* RequestConnection();

// The handler of a request name (ASCII letters compared without case); nullptr for a name
// outside the table.
using TRequestHandler = void (TPlayerSession::*)(const ClientRequest&);
TRequestHandler FindRequestHandler(std::string_view response);
// Request names compare with ASCII letters folded (no other folding).
bool SameRequestName(std::string_view a, std::string_view b);
// The 54 request names in table order.
int RequestNameCount();
const char* RequestName(int i);

}  // namespace zr

// The session object, its registry and its out queue.
#include "players/Sessions.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "accounts/ConnectionLog.h"
#include "cards/PRNG.h"
#include "foundation/ClientLogGate.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Json.h"
#include "foundation/Text.h"
#include "platform/Clock.h"
#include "platform/GatheredWakes.h"

namespace zr {

namespace {

const char* const kPingPacket = R"({"Command":"Ping","Pong":"No"})";

// The connection whose request this thread is handling.
thread_local const TPlayerConnection* tRequestConnection = nullptr;

struct RequestConnectionScope {
  explicit RequestConnectionScope(const TPlayerConnection* c) : prev(tRequestConnection) {
    tRequestConnection = c;
  }
  ~RequestConnectionScope() { tRequestConnection = prev; }
  const TPlayerConnection* prev;
};

}  // namespace

ZRObjectList& SessionList() {
  // Never destroyed: connection threads may still release sessions while the process ends.
  static ZRObjectList* list = new ZRObjectList;
  return *list;
}

TGUIUpdate& ConnectionsGUIQueue() {
  static TGUIUpdate* queue = new TGUIUpdate;
  return *queue;
}

namespace {

// Folded name -> (session ID -> the session that filed it). An entry outlives a rename or
// a removal from SessionList until the session changes its name again or is destroyed;
// lookups check each entry against the registry, so a stale one is only skipped.
struct TPlayerIndex {
  std::mutex lock;
  std::unordered_map<std::string, std::map<std::string, const TPlayerSession*>> byName;
};
TPlayerIndex& PlayerIndex() {
  static TPlayerIndex* index = new TPlayerIndex;  // outlives every session
  return *index;
}
std::string FoldName(std::string_view name) { return AsciiLower(name); }
void Unfile(const std::string& name, const std::string& id, const TPlayerSession* s) {
  if (name.empty()) return;
  TPlayerIndex& index = PlayerIndex();
  std::lock_guard<std::mutex> g(index.lock);
  auto it = index.byName.find(FoldName(name));
  if (it == index.byName.end()) return;
  auto entry = it->second.find(id);
  if (entry != it->second.end() && entry->second == s) it->second.erase(entry);
  if (it->second.empty()) index.byName.erase(it);
}

// Selection kind ('R' ring, 'T' tournament, 'S' sit-and-go) + game -> (session ID -> the
// session that filed it); like the player index, entries are checked against the registry.
struct TSelectedIndex {
  std::mutex lock;
  std::unordered_map<std::string, std::map<std::string, const TPlayerSession*>> byGame;
};
TSelectedIndex& SelectedIndex() {
  static TSelectedIndex* index = new TSelectedIndex;  // outlives every session
  return *index;
}
void Refile(char kind, const std::string& old, const std::string& now, const std::string& id,
            const TPlayerSession* s) {
  if (old == now) return;
  TSelectedIndex& index = SelectedIndex();
  std::lock_guard<std::mutex> g(index.lock);
  if (!old.empty()) {
    auto it = index.byGame.find(kind + old);
    if (it != index.byGame.end()) {
      auto entry = it->second.find(id);
      if (entry != it->second.end() && entry->second == s) it->second.erase(entry);
      if (it->second.empty()) index.byGame.erase(it);
    }
  }
  if (!now.empty()) index.byGame[kind + now][id] = s;
}

// The filed sessions that are still the registered ones, in ID order.
std::vector<ZRHold<TPlayerSession>> OpenFiled(
    const std::map<std::string, const TPlayerSession*>& filed) {
  std::vector<ZRHold<TPlayerSession>> out;
  for (const auto& [id, s] : filed) {
    ZRHold<TPlayerSession> held = GetSession(id);
    if (held && held.get() == s) out.push_back(std::move(held));
  }
  return out;
}

}  // namespace

void TPlayerSession::SetCurrentRingGame(std::string v) {
  std::lock_guard<std::mutex> g(indexLock_);
  const std::string old = CurrentRingGame();
  Put(currentRingGame_, v);
  Refile('R', old, v, ID(), this);
}

void TPlayerSession::SetCurrentTournament(std::string v) {
  std::lock_guard<std::mutex> g(indexLock_);
  const std::string old = CurrentTournament();
  Put(currentTournament_, v);
  Refile('T', old, v, ID(), this);
}

void TPlayerSession::SetCurrentSitNGo(std::string v) {
  std::lock_guard<std::mutex> g(indexLock_);
  const std::string old = CurrentSitNGo();
  Put(currentSitNGo_, v);
  Refile('S', old, v, ID(), this);
}

std::vector<ZRHold<TPlayerSession>> SessionsSelecting(std::string_view game,
                                                      std::string_view type) {
  if (game.empty()) return {};
  std::map<std::string, const TPlayerSession*> filed;
  {
    TSelectedIndex& index = SelectedIndex();
    std::lock_guard<std::mutex> g(index.lock);
    for (char kind : type == "R" ? std::string_view("R") : std::string_view("TS")) {
      auto it = index.byGame.find(kind + std::string(game));
      if (it != index.byGame.end()) filed.insert(it->second.begin(), it->second.end());
    }
  }
  return OpenFiled(filed);
}

std::vector<ZRHold<TPlayerSession>> AllSessions() {
  std::vector<ZRHold<TPlayerSession>> out;
  for (ZRHold<TPlayerSession>& s : SessionList().Snapshot<TPlayerSession>())
    out.push_back(std::move(s));
  return out;
}

void TPlayerSession::SetPlayer(std::string v) {
  const std::string id = ID();
  std::string old;
  {
    std::lock_guard<std::mutex> g(indexLock_);  // two renames of one session file in order
    old = Player();
    Put(player_, v);
    if (FoldName(old) == FoldName(v)) return;
    Unfile(old, id, this);
    if (v.empty()) return;
    TPlayerIndex& index = PlayerIndex();
    std::lock_guard<std::mutex> ig(index.lock);
    index.byName[FoldName(v)][id] = this;
  }
}

std::vector<ZRHold<TPlayerSession>> SessionsOfPlayer(std::string_view player) {
  std::vector<std::pair<std::string, const TPlayerSession*>> filed;
  {
    TPlayerIndex& index = PlayerIndex();
    std::lock_guard<std::mutex> g(index.lock);
    auto it = index.byName.find(FoldName(player));
    if (it == index.byName.end()) return {};
    filed.assign(it->second.begin(), it->second.end());
  }
  std::vector<ZRHold<TPlayerSession>> out;
  for (const auto& [id, s] : filed) {
    ZRHold<TPlayerSession> held = GetSession(id);
    if (held && held.get() == s) out.push_back(std::move(held));
  }
  return out;
}

ZRHold<TPlayerSession> GetSession(std::string_view id) {
  if (id.empty()) return {};
  return SessionList().GetKey<TPlayerSession>(id);
}

std::string PacketText(const ClientPacket& packet) {
  std::string s = "{";
  for (int i = 0; i < packet.Count(); ++i) {
    if (i > 0) s += ',';
    const std::string& line = packet[i];
    size_t eq = line.find('=');
    s += '"';
    s.append(line, 0, eq == std::string::npos ? line.size() : eq);
    s += "\":";
    if (eq != std::string::npos) s.append(line, eq + 1, std::string::npos);
  }
  s += '}';
  return s;
}

TSharedText SharedPacketText(const ClientPacket& packet) {
  return std::make_shared<const std::string>(PacketText(packet));
}

TPlayerSession::TPlayerSession(std::shared_ptr<TPlayerConnection> connection, std::string id,
                               std::string ip, std::string proxyIP)
    : connection_(std::move(connection)),
      created_(Now()),
      id_(std::move(id)),
      ip_(std::move(ip)),
      proxyIP_(std::move(proxyIP)),
      reconKey_(RandomHex(10)),
      status_("Ok"),
      ping_(GetTickCount()) {
  lastAction_ = created_;
  for (TStringList* l : {&clientSettings_, &open_, &sitting_, &waiting_}) {
    l->SetSorted(true);
    l->SetDuplicates(TStringList::dupIgnore);
  }
}

TPlayerSession::~TPlayerSession() {
  try {
    Unfile(player_, id_, this);
    Refile('R', currentRingGame_, "", id_, this);
    Refile('T', currentTournament_, "", id_, this);
    Refile('S', currentSitNGo_, "", id_, this);
  } catch (...) {
  }
  try {
    if (disconnected_ == 0 && connection_ && connection_->Connected()) connection_->CloseSocket();
  } catch (...) {
  }
}

std::string TPlayerSession::Text(TLangKey key) const { return LangVar(key).Value(Language()); }

void TPlayerSession::SetClientSettings(TStringList v) {
  v.SetSorted(true);
  v.SetDuplicates(TStringList::dupIgnore);
  Put(clientSettings_, std::move(v));
}

void TPlayerSession::SetSittingTables(TStringList v) {
  v.SetSorted(true);
  v.SetDuplicates(TStringList::dupIgnore);
  Put(sitting_, std::move(v));
}

void TPlayerSession::SetWaitingTables(TStringList v) {
  v.SetSorted(true);
  v.SetDuplicates(TStringList::dupIgnore);
  Put(waiting_, std::move(v));
}

TStringList& TPlayerSession::ListOf(TTableList list) {
  return list == tlOpen ? open_ : list == tlSitting ? sitting_ : waiting_;
}

const TStringList& TPlayerSession::ListOf(TTableList list) const {
  return list == tlOpen ? open_ : list == tlSitting ? sitting_ : waiting_;
}

void TPlayerSession::AddTable(TTableList list, std::string_view entry) {
  WriteGuard g(Lock());
  ListOf(list).Add(std::string(entry));
}

void TPlayerSession::RemoveTable(TTableList list, std::string_view entry) {
  WriteGuard g(Lock());
  TStringList& l = ListOf(list);
  int i = l.IndexOf(entry);
  if (i >= 0) l.Delete(i);
}

bool TPlayerSession::HasTable(TTableList list, std::string_view entry) const {
  ReadGuard g(Lock());
  return ListOf(list).IndexOf(entry) >= 0;
}

// ---- sending ----

void TPlayerSession::SetConnection(std::shared_ptr<TPlayerConnection> v) {
  std::lock_guard<std::mutex> send(sendLock_);
  Put(connection_, std::move(v));
}

void TPlayerSession::TakeOverConnection(std::shared_ptr<TPlayerConnection> v) {
  std::lock_guard<std::mutex> send(sendLock_);
  Put(connection_, std::move(v));
  QueueClear();
}

void TPlayerSession::SendPacket(const ClientPacket& packet) {
  if (packet.Count() == 0 || Disconnected() != 0) return;
  QueueAdd(PacketText(packet));
}

void TPlayerSession::SendPrompt(const ClientPacket& packet) {
  if (packet.Count() == 0 || Disconnected() != 0) return;
  QueueAddShared(std::make_shared<const std::string>(PacketText(packet)), true);
}

void TPlayerSession::SendShared(const TSharedText& text) {
  if (!text || text->empty() || Disconnected() != 0) return;
  QueueAddShared(text);
}

void TPlayerSession::SendMessage(std::string_view title, std::string_view msg,
                                 std::string_view table, std::string_view tt) {
  ClientPacket p;
  p.AddPair("Command", "\"Message\"");
  p.AddPair("Title", JSONString(title));
  p.AddPair("Text", JSONString(msg));
  p.AddPair("Table", JSONString(table));
  p.AddPair("Type", JSONString(tt));
  SendPacket(p);
}

void TPlayerSession::SendLoginError(std::string_view error) {
  ClientPacket p;
  p.AddPair("Command", "\"Login\"");
  p.AddPair("Status", "\"Error\"");
  p.AddPair("Text", JSONString(error));
  SendPacket(p);
}

void TPlayerSession::SendValidation() {
  ClientPacket p;
  p.AddPair("Command", "\"ValidateAccount\"");
  SendPacket(p);
}

void TPlayerSession::SendKillMessage(std::string_view msg) {
  std::shared_ptr<TPlayerConnection> c = Connection();
  if (Disconnected() != 0 || !c) return;
  SendString(std::string(R"({"Command":"Message","Text":)") + JSONString(msg) +
             R"(,"Disconnect":"Yes"})");
  SleepMs(1000);
  SessionList().RemoveObject(this);
  c->CloseSocket();
}

// ---- the out queue ----

void TPlayerSession::QueueAdd(std::string text) {
  QueueAddShared(std::make_shared<const std::string>(std::move(text)));
}

void TPlayerSession::QueueAddShared(TSharedText text, bool prompt) {
  std::shared_ptr<TPlayerConnection> c;
  {
    WriteGuard g(Lock());
    // A stalled client must not hold unbounded memory: the newest text is dropped.
    if (static_cast<int>(queue_.size()) >= kSessionQueueMax ||
        queueBytes_ + text->size() > kSessionQueueMaxBytes)
      return;
    queueBytes_ += text->size();
    queue_.push_back(std::move(text));
    c = connection_;
  }
  if (!c) return;
  // Held by this session while a table thread defers: its packets leave in one write, and
  // those of steps that follow within a few milliseconds join them unless the client must
  // answer this one first.
  if (std::shared_ptr<TPlayerSession> self = weak_from_this().lock()) {
    if (prompt)
      WakeSoon(self);
    else
      WakeGathered(self);
  } else
    c->Wake();
}

std::string TPlayerSession::QueueNext() {
  TSharedText t = QueueTake();
  return t ? *t : std::string();
}

TSharedText TPlayerSession::QueueTake() {
  WriteGuard g(Lock());
  if (queue_.empty()) return {};
  TSharedText s = std::move(queue_.front());
  queue_.pop_front();
  queueBytes_ -= s->size();
  return s;
}

void TPlayerSession::QueueClear() {
  WriteGuard g(Lock());
  queue_.clear();
  queueBytes_ = 0;
}

int TPlayerSession::QueueCount() const {
  ReadGuard g(Lock());
  return static_cast<int>(queue_.size());
}

template <class Write>
int TPlayerSession::SendQueued(int max, bool owner, Write&& write) {
  std::vector<std::string_view> texts;
  // Only a holder of the send lock takes texts off the front, so a write that must not
  // wait leaves them queued until it went through. The connection's thread (owner) takes
  // them first: a write that waits for a slow client must not count them against the cap.
  std::vector<TSharedText> held;
  size_t n;
  {
    WriteGuard g(Lock());
    n = std::min(queue_.size(), static_cast<size_t>(std::max(max, 0)));
    held.assign(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
    if (owner) PopQueued(n);
    if (owner && n == 0 && static_cast<uint32_t>(GetTickCount() - ping_) > kPingIdleMs)
      texts.emplace_back(kPingPacket);
  }
  texts.reserve(std::max<size_t>(n, 1));
  for (const TSharedText& t : held)
    if (!t->empty()) texts.emplace_back(*t);
  if (texts.empty() && n == 0) return 0;
  if (!write(texts)) return -1;
  {
    WriteGuard g(Lock());
    if (!owner) PopQueued(n);
    if (texts.empty()) return 0;
    ping_ = GetTickCount();
    packetsOut_ += static_cast<int64_t>(texts.size());
  }
  QueueConsoleRef();
  return static_cast<int>(texts.size());
}

void TPlayerSession::PopQueued(size_t n) {
  for (size_t i = 0; i < n; ++i) {
    queueBytes_ -= queue_.front()->size();
    queue_.pop_front();
  }
}

int TPlayerSession::QueueSend(int max) {
  std::shared_ptr<TPlayerConnection> c = Connection();
  if (Disconnected() != 0 || !c || max <= 0) return 0;
  // From taking the texts to writing them: a take-over must not land in between.
  std::lock_guard<std::mutex> send(sendLock_);
  // Taken off the queue also when the write fails: they are lost with the connection.
  bool ok = true;
  const int sent = SendQueued(max, true, [&](const std::vector<std::string_view>& texts) {
    if (texts.empty()) return true;
    try {
      c->WriteTexts(texts);
    } catch (...) {
      ok = false;
    }
    ConnectData().TickTCP(c->Context());
    return true;
  });
  return ok ? sent : 0;
}

void TPlayerSession::QueueConsoleRef() {
  if (refWaiting_->exchange(true, std::memory_order_acq_rel)) return;
  ConnectionsGUIQueue().QueueRef(ID(), refWaiting_);
}

void TPlayerSession::Wake() noexcept {
  std::shared_ptr<TPlayerConnection> c = Connection();
  if (!c) return;
  // Taken without waiting: while the connection's thread holds it, it sends; a step that
  // leaves texts queued is followed by another at once.
  std::unique_lock<std::mutex> send(sendLock_, std::try_to_lock);
  int sent = -1;
  if (send.owns_lock() && Disconnected() == 0) {
    try {
      sent = SendQueued(kSendPerStep, false, [&](const std::vector<std::string_view>& texts) {
        return texts.empty() || c->WriteTextsNow(texts);
      });
    } catch (...) {
      sent = -1;  // no room to gather the texts: the connection's thread sends them
    }
  }
  if (send.owns_lock()) send.unlock();
  // What the socket did not take now, or more than one step's worth, is the thread's.
  if (sent < 0 || QueueCount() > 0) c->Wake();
}

uint32_t TPlayerSession::MsSinceLastFrame() const {
  ReadGuard g(Lock());
  return static_cast<uint32_t>(GetTickCount() - ping_);
}

bool TPlayerSession::SendString(std::string_view text) {
  // The send lock is held for the whole frame, so frames of different threads (a kill
  // message from the sweep, a queued frame) never interleave. The field lock is not: a
  // frame the socket is slow to take must not hold up threads that only queue.
  std::lock_guard<std::mutex> send(sendLock_);
  return WriteLocked(text);
}

bool TPlayerSession::WriteLocked(std::string_view text) {
  const std::shared_ptr<TPlayerConnection> c = Connection();
  if (!c) return false;
  try {
    c->WriteText(text);
    return true;
  } catch (...) {
    return false;
  }
}

const TPlayerConnection* RequestConnection() { return tRequestConnection; }

void TPlayerSession::LogTableNotFound(std::string_view request, std::string_view table,
                                      std::string_view type) const {
  const bool guest = Player().empty();
  const std::string text = std::string(request) + " error: \"" + ClientLogText(table) + "\" (" +
                           ClientLogText(type) + ") not found, session ID: " + ID();
  if (guest)
    AddClientError(ID(), IP(), text);
  else
    LogData().AddError(text);
}

void TPlayerSession::ProcessPong(const ClientRequest&) {}

// ---- dispatch ----

bool TPlayerSession::ProcessPacket(const ClientRequest& packet,
                                   const std::shared_ptr<TPlayerConnection>& conn) {
  const std::string response = packet.Values("Response");
  const std::string id = packet.Values("ID");
  const bool isSession = SameRequestName(response, "Session");
  if (id.empty() && !isSession) return false;
  // A connection that lost its session to a reconnect cannot speak for it.
  const bool takeOver = conn != Connection();
  if (takeOver && !SameRequestName(response, "Reconnect")) return false;
  if (!isSession) {
    int64_t pnum = 0;
    if (!TryStrToInt64(packet.Values("PNum"), pnum)) pnum = 0;
    // A take-over from another connection moves the packet number only once its proof
    // holds (ProcessReconnect): failed attempts must not push the live client out of
    // sequence.
    bool inSequence;
    {
      WriteGuard g(Lock());
      if (!takeOver) ++packetsIn_;
      inSequence = pnum > lastPNum_;
      if (inSequence && !takeOver) lastPNum_ = pnum;
    }
    if (!inSequence) {
      const std::string player = Player();
      const std::string text = "Out of sequence packet (" + IntToStr(pnum) + ") received from " +
                               player + ", IP " + IP();
      if (takeOver && conn)  // a stranger's connection: bounded by its own address
        AddClientError(conn->PeerIP() + " for " + ID(), conn->PeerIP(), text);
      else if (player.empty())
        AddClientError(ID(), IP(), text);
      else
        LogData().AddError(text);
      return false;
    }
  }
  bool result = false;
  if (TRequestHandler handler = FindRequestHandler(response)) {
    RequestConnectionScope scope(conn.get());
    try {
      (this->*handler)(packet);
    } catch (const std::exception& e) {
      if (!conn || !conn->IsNetworkError(e))
        LogData().AddError("ProcessPacket error: " + std::string(e.what()) + ", ID=" + ID() +
                           ", Response=" + ClientLogText(response));
      throw;
    }
    result = true;
    // A take-over that failed leaves the session as it was: a stranger who knows its ID
    // must not keep it from expiring.
    if (takeOver) {
      if (conn != Connection()) return result;
      WriteGuard g(Lock());
      ++packetsIn_;
    }
    SetLastAction(Now());
  }
  QueueConsoleRef();
  return result;
}

}  // namespace zr

// The session's table views: which tables are open on the client, where the player sits
// and waits, and the opening of a table window with the packets that paint it.
#include "accounts/Accounts.h"
#include "foundation/Json.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "players/PlayerHooks.h"
#include "players/Sessions.h"
#include "players/TablePackets.h"
#include "ring/RingGames.h"

namespace zr {

namespace {

std::string ListJSON(const TStringList& l) {
  std::string s = "[";
  for (int i = 0; i < l.Count(); ++i) {
    if (i > 0) s += ',';
    s += JSONString(l[i]);
  }
  return s + "]";
}

ClientPacket Head(std::string_view command, const std::string& table, const std::string& type) {
  ClientPacket p;
  p.AddPair("Command", JSONString(command));
  p.AddPair("Table", JSONString(table));
  p.AddPair("Type", JSONString(type));
  return p;
}

std::string YN(bool b) { return JSONString(YesNo(b)); }

}  // namespace

void TPlayerSession::OpenTable(const std::string& table, const std::string& tt) {
  ViewerIndexOpen(*this, TableKey(table, tt));
}

void TPlayerSession::CloseTable(const std::string& table, const std::string& tt) {
  ViewerIndexClose(*this, TableKey(table, tt));
}

bool TPlayerSession::IsTableOpen(const std::string& table, const std::string& tt) const {
  return HasTable(tlOpen, TableKey(table, tt));
}

void TPlayerSession::AddSitting(const std::string& table, const std::string& tt) {
  AddTable(tlSitting, TableKey(table, tt));
}
void TPlayerSession::RemoveSitting(const std::string& table, const std::string& tt) {
  RemoveTable(tlSitting, TableKey(table, tt));
}
void TPlayerSession::AddWaiting(const std::string& table, const std::string& tt) {
  AddTable(tlWaiting, TableKey(table, tt));
}
void TPlayerSession::RemoveWaiting(const std::string& table, const std::string& tt) {
  RemoveTable(tlWaiting, TableKey(table, tt));
}

std::string TPlayerSession::GetSitting() const { return ListJSON(SittingTables()); }
std::string TPlayerSession::GetWaiting() const { return ListJSON(WaitingTables()); }

void TPlayerSession::InitSitWait() {
  const std::string player = Player();
  TStringList sitting, waiting;
  if (!player.empty()) {
    for (ZRHold<TRingGame>& g : RingGameList().Snapshot<TRingGame>()) {
      const std::string key = TableKey(g->GameID(), kRingType);
      if (g->WaitPosition(player) > 0) waiting.Add(key);
      if (g->PlayerToSeat(player) > 0) sitting.Add(key);
    }
    for (const TTourneyPlace& t : TourneySide().TourneyPlaces(player)) {
      if (t.Registered) waiting.Add(TableKey(t.GameID, "T"));
      if (!t.SeatedTable.empty()) sitting.Add(TableKey(t.GameID, "T"));
    }
  }
  SetSittingTables(std::move(sitting));
  SetWaitingTables(std::move(waiting));
}

bool TPlayerSession::IsSeated(const std::string& table, const std::string& tt) const {
  const std::string player = Player();
  if (player.empty()) return false;
  if (tt == kRingType) {
    ZRHold<TRingGame> g = GetRingGame(table);
    return g && g->PlayerToSeat(player) > 0;
  }
  std::string tourney;
  int n = 0;
  SplitTourneyTable(table, tourney, n);
  for (const TTourneyPlace& t : TourneySide().TourneyPlaces(player)) {
    if (!SameRequestName(t.GameID, tourney) || t.SeatedTable.empty()) continue;
    std::string seatedTourney;
    int seatedN = 0;
    SplitTourneyTable(t.SeatedTable, seatedTourney, seatedN);
    // A name without a table number names no table: nobody is seated at it.
    return n != 0 && seatedN == n;
  }
  return false;
}

// The observer and player chat checks differ only in the permission read and the text.
static std::string ChatRefusal(const TPlayerSession& s, const TAccountData* acct,
                               const std::string& table, const std::string& tt, bool observer) {
  std::string perm;
  if (tt == kRingType) {
    ZRHold<TRingGame> g = GetRingGame(table);
    if (!g) return {};
    perm = observer ? g->PermObserverChat() : g->PermPlayerChat();
  } else {
    std::string tourney;
    int n = 0;
    SplitTourneyTable(table, tourney, n);
    if (!TourneySide().ChatPermission(tourney, observer, perm)) return {};
  }
  if (acct != nullptr ? acct->HasPermission(perm) : perm.empty()) return {};
  return s.Text(observer ? lkMessageObserverChatPerm : lkMessagePlayerChatPerm);
}

std::string TPlayerSession::AllowObserverChat(const TAccountData* acct, const std::string& table,
                                              const std::string& tt) const {
  return ChatRefusal(*this, acct, table, tt, true);
}

std::string TPlayerSession::AllowPlayerChat(const TAccountData* acct, const std::string& table,
                                            const std::string& tt) const {
  return ChatRefusal(*this, acct, table, tt, false);
}

void TPlayerSession::BadPassword(const std::string& game, const std::string& tt, bool local) {
  ClientPacket p = Head("BadPassword", game, tt);
  p.AddPair("Local", YN(local));
  SendPacket(p);
}

void TPlayerSession::LoadTable(const TLoadTableArgs& a) {
  OpenTable(a.Table, a.TT);
  const std::string on = Trim(a.OnColor).empty() ? SysVar(vtTableTextColorOn).sValue() : a.OnColor;
  const std::string off =
      Trim(a.OffColor).empty() ? SysVar(vtTableTextColorOff).sValue() : a.OffColor;
  const int slot = ViewerSlot(*this);

  ClientPacket open = Head("OpenTable", a.Table, a.TT);
  open.AddPair("Game", JSONString(a.Game));
  open.AddPair("Limit", JSONString(a.Limit));
  open.AddPair("Mix", JSONString(a.Mix));
  open.AddPair("Graphic", JSONString(a.Graphic));
  open.AddPair("OnColor", JSONString(on));
  open.AddPair("OffColor", JSONString(off));
  open.AddPair("Beep", YN(a.Beep));
  open.AddPair("SnG", YN(a.SnG));
  open.AddPair("Straddle", YN(a.Straddle));
  open.AddPair("Primary", YN(a.Primary));
  open.AddPair("CanResign", YN(a.CanResign));
  open.AddPair("OnBreak", YN(a.OnBreak));
  open.AddPair("RebuyFee", FormatAmount(a.RebuyFee));
  open.AddPair("MinChip", FormatAmount(a.MinChip));
  SendPacket(open);

  SendPacket(BuildTablePacket(a.Table, a.TT));

  ClientPacket info = BuildTableInfo(a.Table, a.TT, slot);
  if (info.Count() > 0) {
    info.AddPair("Target", JSONString("Table"));
    SendPacket(info);
  }

  const auto banners = GetTableBannerTexts(a.Table, a.TT, slot);
  ClientPacket b = Head("TableBanners", a.Table, a.TT);
  b.AddPair("Left", JSONString(banners[0]));
  b.AddPair("Middle", JSONString(banners[1]));
  b.AddPair("Right", JSONString(banners[2]));
  SendPacket(b);

  ClientPacket m = Head("TableMessage", a.Table, a.TT);
  m.AddPair("Text", JSONString(GetWaitStatusText(Player(), a.Table, a.TT, slot)));
  SendPacket(m);

  std::string hand;
  if (GetTableHandNumber(a.Table, a.TT, hand)) {
    ClientPacket h = Head("TableHeader", a.Table, a.TT);
    h.AddPair("Hand", JSONString(hand));
    SendPacket(h);
  }

  if (a.Straddle) {
    ClientPacket s = Head("Straddle", a.Table, a.TT);
    s.AddPair("Check", YN(IsPlayerStraddled(Player(), a.Table, a.TT)));
    SendPacket(s);
  }
}

void TPlayerSession::LoadSeated() {
  const std::string player = Player();
  if (player.empty()) return;
  for (ZRHold<TRingGame>& held : RingGameList().Snapshot<TRingGame>()) {
    TRingGame& g = *held;
    if (g.PlayerToSeat(player) <= 0) continue;
    TLoadTableArgs a;
    a.Table = g.GameID();
    a.TT = kRingType;
    a.Game = g.ShortType();
    a.Limit = g.ShortLimit();
    a.Mix = g.ShortMix();
    a.Graphic = g.GraphicID();
    a.OnColor = g.TableColorOn();
    a.OffColor = g.TableColorOff();
    a.Straddle = g.StraddleOk();
    a.Primary = g.PrimaryCurrency();
    a.MinChip = g.SmallestChip();
    LoadTable(a);
    EngineCommand c;
    c.Command = "Reconnect";
    c.Player = player;
    g.QueueAdd(std::move(c));
  }
  ITourneySide& tourneys = TourneySide();
  for (const TTourneyPlace& t : tourneys.TourneyPlaces(player)) {
    if (t.SeatedTable.empty()) continue;
    TLoadTableArgs a;
    if (!tourneys.LoadArgs(t.SeatedTable, a)) continue;
    a.Table = t.SeatedTable;
    a.TT = "T";
    LoadTable(a);
    EngineCommand c;
    c.Command = "Reconnect";
    c.Player = player;
    tourneys.QueueTable(t.SeatedTable, c);
  }
}

}  // namespace zr

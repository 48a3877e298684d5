// The players' tournament requests: register (and the terms before it), unregister, the
// start code and start-now votes. None of them registers anybody: each checks permission
// or password and queues a command for the director, except the start code, which marks
// the start reason at once. The lobby's tournament questions are answered here too.
#include "tournaments/TourneyRequests.h"

#include "accounts/Accounts.h"
#include "accounts/PWHack.h"
#include "foundation/ClientLogGate.h"
#include "foundation/EventLog.h"
#include "foundation/GameTypes.h"
#include "foundation/Json.h"
#include "foundation/LangSettings.h"
#include "foundation/Money.h"
#include "foundation/Secrets.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "players/Lobby.h"
#include "players/PlayerLookups.h"
#include "players/Sessions.h"
#include "players/TablePackets.h"
#include "players/TourneySide.h"
#include "ring/PlayerServices.h"
#include "tournaments/TourneyDirector.h"
#include "tournaments/TourneyTable.h"

namespace zr {

namespace {

bool Passes(const std::string& player, const std::string& perm) {
  ZRHold<TAccountData> a = GetAccount(player);
  return a && a->HasPermission(perm);
}

TTourneyCommand Command(TPlayerSession& s, const char* name) {
  TTourneyCommand c;
  c.Command = name;
  c.Player = s.Player();
  c.Lang = IntToStr(SessionLanguage(ViewerSlot(s)));
  return c;
}

// Permission when the tournament names one, else the password: true when the player may go
// on; a refusal is answered here.
bool Admitted(TPlayerSession& s, TTournament& t, const ClientRequest& r, const std::string& perm,
              TLangKey refusal) {
  const std::string table = r.Values("Table"), type = r.Values("Type");
  if (!Trim(perm).empty()) {
    if (Passes(s.Player(), Trim(perm))) return true;
    s.SendMessage(s.Text(lkDialogMessage), s.Text(refusal), table, type);
    return false;
  }
  if (SameSecret(r.Values("Password"), t.Password())) return true;
  s.BadPassword(table, type, false);
  return false;
}

void Register(TPlayerSession& s, const ClientRequest& r) {
  ZRHold<TTournament> t = GetTournament(r.Values("Table"));
  if (!t || t->GameStatus() < tsRegistering || t->PreRegPeriod()) return;
  if (!Admitted(s, *t, r, t->PermRegister(), lkMessageRegPerm)) return;
  TTourneyCommand c = Command(s, "Register");
  c.Notify = "Yes";
  c.Source = "Client";
  c.IgnoreTicket = r.Values("IgnoreTicket") == "Yes" ? "Yes" : "No";
  QueueTourneyCommand(*t, std::move(c));
}

void RegisterRequest(TPlayerSession& s, const ClientRequest& r) {
  const std::string table = r.Values("Table");
  ZRHold<TTournament> t = GetTournament(table);
  if (!t || t->GameStatus() < tsRegistering) return;
  if (t->PreRegPeriod()) {
    s.SendMessage(s.Text(lkDialogMessage), s.Text(lkMessageRegOpen), table, "T");
    return;
  }
  const bool password = !t->Password().empty(), primary = t->PrimaryCurrency();
  const Currency price = t->BuyIn() + t->EntryFee();
  const std::string ticket = t->Ticket();
  const bool required = t->TicketRequired(), funded = t->TicketFunded();
  t = {};
  ZRHold<TAccountData> a = GetAccount(s.Player());
  if (!a) return;
  const Currency balance = primary ? a->Balance() : a->Balance2();
  const bool has = !ticket.empty() && a->HasTicket(ticket) > 0;
  a = {};
  ClientPacket p;
  p.Add("Command=\"RegisterRequest\"");
  p.Add("Table=" + JSONString(table));
  p.Add("BuyIn=" + (required && funded ? std::string("-1") : FormatAmount(price)));
  p.Add("Ticket=" + JSONString(ticket));
  p.Add(std::string("TicketRequired=") + (required ? "\"Yes\"" : "\"No\""));
  p.Add(std::string("HasTicket=") + (has ? "\"Yes\"" : "\"No\""));
  p.Add(std::string("Password=") + (password ? "\"Yes\"" : "\"No\""));
  p.Add("Balance=" + FormatAmount(balance));
  p.Add(std::string("Primary=") + (primary ? "\"Yes\"" : "\"No\""));
  s.SendPacket(p);
}

void Unregister(TPlayerSession& s, const ClientRequest& r) {
  ZRHold<TTournament> t = GetTournament(r.Values("Table"));
  if (!t) return;
  if (!Admitted(s, *t, r, t->PermUnregister(), lkMessageUnregPerm)) return;
  QueueTourneyCommand(*t, Command(s, "Unregister"));
}

void StartCode(TPlayerSession& s, const ClientRequest& r) {
  const std::string table = r.Values("Table");
  ZRHold<TTournament> t = GetTournament(table);
  if (!t) return;
  const std::string title = s.Text(lkDialogMessage);
  const int code = StrToIntDef(r.Values("Code"), 0);
  if (t->StartCode() == 0) {
    s.SendMessage(title, FillPlaceholders(s.Text(lkStartCodeDisabled), {XMLEscape(table)}), "", "");
    return;
  }
  if (t->GameStatus() != tsRegistering) {
    s.SendMessage(title, FillPlaceholders(s.Text(lkStartCodeNoReg), {XMLEscape(table)}), "", "");
    return;
  }
  if (t->WaitCount() < 2) {
    s.SendMessage(title, s.Text(lkStartCodeNoMin), "", "");
    return;
  }
  // A wrong code counts as a failed attempt for the address, as for a ring table's code.
  if (InvalidLogins().IsBlocked(s.IP()) || code != t->StartCode()) {
    InvalidLogins().AddIP(s.IP());
    s.SendMessage(title, s.Text(lkStartCodeIncorrect), "", "");
    return;
  }
  t->SetStartReason(srCode);
  LogData().AddEvent("Table",
                     s.Player() + " enters tournament start code for " + ClientLogText(table));
}

void StartNow(TPlayerSession& s, const ClientRequest& r) {
  ZRHold<TTournament> t = GetTournament(r.Values("Table"));
  if (!t) return;
  TTourneyCommand c = Command(s, "StartNow");
  c.Checked = r.Values("Checked");
  QueueTourneyCommand(*t, std::move(c));
}

// ---- table requests ----

EngineCommand TableCommand(TPlayerSession& s, const char* name) {
  EngineCommand c;
  c.Command = name;
  c.Player = s.Player();
  c.Lang = SessionLanguage(ViewerSlot(s));
  return c;
}

// The tournament and the table a "T" table name addresses (table number within
// 1..GetTableCount); both empty when either is missing.
struct TTableAddress {
  ZRHold<TTournament> Tourney;
  TTourneyTablePtr Table;
};
TTableAddress Address(const std::string& tableName) {
  TTableAddress a;
  std::string name;
  int n = 0;
  SplitTourneyTable(tableName, name, n);
  a.Tourney = GetTournament(name);
  if (!a.Tourney || n < 1 || n > GetTableCount(*a.Tourney)) return {};
  a.Table = FindTourneyTable(tableName);
  if (!a.Table) return {};
  return a;
}

void OpenTable(TPlayerSession& s, const ClientRequest& r) {
  std::string table = r.Values("Table");
  std::string name;
  int n = 0;
  SplitTourneyTable(table, name, n);
  ZRHold<TTournament> t = GetTournament(name);
  if (!t) {
    s.LogTableNotFound("OpenTable", name, "T");
    return;
  }
  if (n < 1 || n > GetTableCount(*t)) return;
  const std::string player = s.Player();
  const std::string perm = Trim(t->PermRegister());
  if (!perm.empty()) {
    ZRHold<TAccountData> a = GetAccount(player);
    if (player.empty() || !a) return;
    if (!a->HasPermission(perm) && !a->HasPermission(t->PermObserve())) {
      s.SendMessage(s.Text(lkDialogMessage), s.Text(lkMessageObservePerm), table, "T");
      return;
    }
  } else if (t->PrivateGame() &&
             (player.empty() || (IsSeated(*t, player, 0) == 0 && WaitPosition(*t, player) == 0))) {
    if (!SameSecret(r.Values("Password"), t->Password())) {
      s.BadPassword(table, "T", false);
      return;
    }
  }
  TTourneyTablePtr x = FindTourneyTable(table);
  if (!x) return;
  TLoadTableArgs a = TourneyLoadTableArgs(*t, *x, table);
  t = {};
  s.LoadTable(a);
  x->QueueAdd(TableCommand(s, "Reconnect"));
}

void AddChips(TPlayerSession& s, const ClientRequest& r) {
  const std::string table = r.Values("Table");
  TTableAddress a = Address(table);
  if (!a.Table) return;
  TTournament& t = *a.Tourney;
  TLangKey refusal = lkCount;
  const char* command = nullptr;
  if (t.RebuyLevels() == 0)
    refusal = lkChipsNoRebuys;
  else if (t.AddOnPeriod())
    command = "AddOn";
  else if (t.RebuyPeriod())
    command = "Rebuy";
  else
    refusal = lkChipsRebuyExpired;
  if (command) {
    a.Table->QueueAdd(TableCommand(s, command));
    return;
  }
  s.SendMessage(s.Text(lkDialogMessage), s.Text(refusal), table, "T");
}

// The requests that only pass a command to the table.
void ToTable(TPlayerSession& s, const ClientRequest& r, const std::string& response) {
  TTableAddress a = Address(r.Values("Table"));
  if (!a.Table) return;
  EngineCommand c;
  if (response == "Button") {
    c = TableCommand(s, "ButtonClick");
    c.Button = r.Values("Button");
    c.Amount = r.Values("Amount");
  } else if (response == "SitOut") {
    c = TableCommand(s, "SitOut");
    c.Box = r.Values("Box");
    c.Checked = r.Values("Checked") == "Yes";
  } else if (response == "ResignTournament") {
    if (!a.Tourney->CanResign()) return;
    c = TableCommand(s, "Resign");
  } else if (response == "EndBreakRequest") {
    c = TableCommand(s, "EndBreak");
    c.Checked = ParseYesNo(r.Values("Checked"), false);
  } else if (response == "ICMChopRequest") {
    c = TableCommand(s, "ICMChop");
    c.Checked = ParseYesNo(r.Values("Checked"), false);
  } else if (response == "ICMChopSelect") {
    c = TableCommand(s, "ICMChopSelect");
    c.Choice = r.Values("Select");
  } else {
    return;
  }
  a.Table->QueueAdd(std::move(c));
}

}  // namespace

TLoadTableArgs TourneyLoadTableArgs(TTournament& t, TTourneyTable& x, const std::string& table) {
  TLoadTableArgs a;
  a.Table = table;
  a.TT = "T";
  a.Game = x.ShortType();
  a.Limit = x.ShortLimit();
  a.Mix = ShortMix(t);
  a.Graphic = x.GetGraphicID();
  a.OnColor = t.TableColorOn();
  a.OffColor = t.TableColorOff();
  a.SnG = IsSitnGo(t);
  a.Primary = t.PrimaryCurrency();
  a.CanResign = t.CanResign();
  a.OnBreak = x.GetOnBreak();
  a.MinChip = 10000;  // 1.00: tournament chips are whole
  a.RebuyFee = t.RebuyCost() + t.RebuyFee();
  return a;
}

std::function<void(TPlayerSession&, const std::string&, const ClientRequest&)>&
TourneyTableRequest() {
  static std::function<void(TPlayerSession&, const std::string&, const ClientRequest&)> hook;
  return hook;
}

void HandleTourneyRequest(TPlayerSession& s, const std::string& response, const ClientRequest& r) {
  if (response == "Register") return Register(s, r);
  if (response == "RegisterRequest") return RegisterRequest(s, r);
  if (response == "Unregister") return Unregister(s, r);
  if (response == "StartCode") return StartCode(s, r);
  if (response == "StartNow") return StartNow(s, r);
  if (response == "OpenTable") return OpenTable(s, r);
  if (response == "AddChips") return AddChips(s, r);
  if (auto& table = TourneyTableRequest()) return table(s, response, r);
  ToTable(s, r, response);
}

// The start's or a new round's table in the player's client: the table window, an empty
// table message, and the sit-out state he starts in.
void OpenTourneyTableFor(TTournament& t, const std::string& player, const std::string& table) {
  TTourneyTablePtr x = FindTourneyTable(table);
  if (!x) return;
  if (ZRHold<TPlayerSession> s = GetSession(FindPlayerSessionID(player))) {
    TLoadTableArgs a = TourneyLoadTableArgs(t, *x, table);
    s->LoadTable(a);
  }
  PlayerServices().SendPlayerTableMessage(player, table, "T", "");
  PlayerServices().SendSitOut(player, table, "T", true);
}

// The tournament named in a table name, and the table; either may be missing.
static ZRHold<TTournament> TourneyOfTable(const std::string& table) {
  std::string name;
  int n = 0;
  SplitTourneyTable(table, name, n);
  return GetTournament(name);
}

static std::array<std::string, 3> BannerTexts(const std::string& table, int lang) {
  std::array<std::string, 3> b;
  TTourneyTablePtr x = FindTourneyTable(table);
  if (!x) return b;
  b[0] = GameTypeText(x->GetCurrentGame(), lang);
  if (x->GetOnBreak()) {
    b[1] = LangVar(lkTableMessageBreak).Value(lang);
  } else if (x->GetOnSync()) {
    ZRHold<TTournament> t = TourneyOfTable(table);
    if (t && TablesRemaining(*t) > 1) b[1] = LangVar(lkTableMessageSync).Value(lang);
  }
  b[2] = x->GetStakesBanner();
  return b;
}

static std::string WaitStatusText(const std::string& player, const std::string& table, int lang) {
  ZRHold<TTournament> t = TourneyOfTable(table);
  if (!t || (!player.empty() && IsSeated(*t, player, 0) != 0)) return {};
  const int pos = player.empty() ? 0 : WaitPosition(*t, player);
  if (pos > 0)
    return FillPlaceholders(LangVar(lkTableMessagePosition).Value(lang), {IntToStr(pos)});
  return LangVar(lkTableMessageRegister).Value(lang);
}

// What the player side asks of the tournaments.
class TTourneySide final : public ITourneySide {
 public:
  std::vector<std::string> LobbyRows(const std::vector<std::string>& names, int lang) override {
    std::vector<std::string> keys = names;
    if (keys.empty())
      for (const std::string& k : SplitString(TournamentList().GetKeyList(), '\n'))
        if (!Trim(k).empty()) keys.push_back(Trim(k));
    std::vector<std::string> rows;
    for (const std::string& k : keys) {
      ZRHold<TTournament> t = GetTournament(k);
      if (!t || t->GameStatus() == tsClosed) continue;
      rows.push_back(GetLobbyPacket(*t, lang));
    }
    return rows;
  }
  std::string PlayerPacket(const std::string& game) override {
    ZRHold<TTournament> t = GetTournament(game);
    return t ? GetPlayerPacket(*t) : std::string();
  }
  std::string WaitPacket(const std::string& game) override {
    ZRHold<TTournament> t = GetTournament(game);
    return t ? GetWaitPacket(*t) : std::string();
  }
  std::string TableSelectLines(const std::string& game) override {
    ZRHold<TTournament> t = GetTournament(game);
    if (!t) return "";
    const bool password = !t->Password().empty() && t->PrivateGame();
    return "Name=" + JSONString(t->GameID()) + "\r\nPassword=" + (password ? "\"Yes\"" : "\"No\"") +
           "\r\nPlayers=" + PlayerCounts(*t);
  }
  std::string TourneyInfoPacket(const std::string& game, int lang) override {
    ZRHold<TTournament> t = GetTournament(game);
    return t ? GetInfoPacket(*t, "", lang) : std::string();
  }
  int TableCount(const std::string& game) override {
    ZRHold<TTournament> t = GetTournament(game);
    return t ? GetTableCount(*t) : -1;
  }
  bool ChatPermission(const std::string& game, bool observer, std::string& perm) override {
    ZRHold<TTournament> t = GetTournament(game);
    if (!t) return false;
    perm = observer ? t->PermObserverChat() : t->PermPlayerChat();
    return true;
  }
  bool UnregLogout(const std::string& game) override {
    ZRHold<TTournament> t = GetTournament(game);
    return t && t->UnregLogout();
  }
  void QueueUnregister(const std::string& game, const std::string& player) override {
    if (ZRHold<TTournament> t = GetTournament(game)) {
      TTourneyCommand c;
      c.Command = "Unregister";
      c.Player = player;
      QueueTourneyCommand(*t, std::move(c));
    }
  }
  std::vector<TTourneyPlace> TourneyPlaces(const std::string& player) override {
    std::vector<TTourneyPlace> out;
    for (ZRHold<TTournament>& t : TournamentList().Snapshot<TTournament>()) {
      // A closing tournament still holds its seats until its tables have closed.
      if (t->GameStatus() == tsClosed) continue;
      TTourneyPlace p;
      p.GameID = t->GameID();
      p.Registered = WaitPosition(*t, player) > 0;
      p.SeatedTable = SeatedTable(*t, player);
      if (!p.Registered && p.SeatedTable.empty()) continue;
      p.Primary = t->PrimaryCurrency();
      p.Paid = PlayerPaid(*t, player);
      p.BuyInAndFee = t->BuyIn() + t->EntryFee();
      out.push_back(std::move(p));
    }
    return out;
  }

  TStringList TablePacket(const std::string& table) override {
    TTourneyTablePtr x = FindTourneyTable(table);
    return x ? x->TablePacketLines() : TStringList();
  }
  std::string InfoPacket(const std::string& table, int lang) override {
    ZRHold<TTournament> t = TourneyOfTable(table);
    return t ? GetInfoPacket(*t, table, lang) : std::string();
  }
  std::array<std::string, 3> Banners(const std::string& table, int lang) override {
    return BannerTexts(table, lang);
  }
  std::string WaitStatus(const std::string& player, const std::string& table, int lang) override {
    return WaitStatusText(player, table, lang);
  }
  bool HandNumber(const std::string& table, std::string& hand) override {
    TTourneyTablePtr x = FindTourneyTable(table);
    if (!x) return false;
    hand = x->GetHandNumber();
    return true;
  }
  int TablePlayers(const std::string& table) override {
    std::string name;
    int n = 0;
    SplitTourneyTable(table, name, n);
    ZRHold<TTournament> t = GetTournament(name);
    if (!t) return 0;
    ITourneyTable* x = GetTable(*t, n);
    return x ? x->Players(false) : 0;
  }
  void HandHistory(const std::string& table, const std::string& line) override {
    if (TTourneyTablePtr x = FindTourneyTable(table)) x->HandHistory(line);
  }
  bool QueueTable(const std::string& table, const EngineCommand& c) override {
    TTourneyTablePtr x = FindTourneyTable(table);
    if (!x) return false;
    x->QueueAdd(c);
    return true;
  }
  bool LoadArgs(const std::string& table, TLoadTableArgs& args) override {
    ZRHold<TTournament> t = TourneyOfTable(table);
    TTourneyTablePtr x = FindTourneyTable(table);
    if (!t || !x) return false;
    args = TourneyLoadTableArgs(*t, *x, table);
    return true;
  }
  void Request(TPlayerSession& s, const std::string& response, const ClientRequest& r) override {
    HandleTourneyRequest(s, response, r);
  }
};

void BindTourneyRequests() {
  static TTourneySide side;
  BindTourneySide(&side);
}

}  // namespace zr

// Table, registration and start requests. None of them changes a table: each checks what
// the session, the table's settings and the account can tell, then queues one engine
// command that the table's own thread runs. Values a client sends become typed command
// fields. Seats, choices and amounts are parsed strictly: one that does not parse makes the
// request do nothing. Flags are read as the tables read them: exactly "Yes" is on and any
// other text off, except the run-it-twice box, "yes" or "no" in any letter case.
// Tournament branches go to the tournaments through TourneySide().Request.
#include "accounts/Accounts.h"
#include "accounts/PWHack.h"
#include "foundation/AmountRules.h"
#include "foundation/ClientLogGate.h"
#include "foundation/EventLog.h"
#include "foundation/Money.h"
#include "foundation/Secrets.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "players/Sessions.h"
#include "players/TablePackets.h"
#include "ring/RingGames.h"

namespace zr {

namespace {

// A whole decimal integer: optional "-" and at most nine digits, nothing else.
bool StrictInt(const std::string& text, int32_t& out) {
  size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
  if (text.size() == i || text.size() - i > 9) return false;
  for (size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return false;
  out = static_cast<int32_t>(std::stol(text));
  return true;
}

// A flag of a table command: exactly "Yes" is on, any other text (none included) off.
bool YesFlag(const std::string& text) { return text == "Yes"; }

bool StrictAmount(const std::string& text) {
  Currency c = 0;
  return TryParseAmount(text, c) && c >= 0;
}

// AddChips: "Min", "Max", "Last" or an amount.
bool ValidChipsAmount(const std::string& text) {
  return text == "Min" || text == "Max" || text == "Last" || StrictAmount(text);
}

// ButtonClick: Fold and Show carry the show mask, one "u" (up) or "d" (down) per hole
// card; the others an amount or nothing.
bool ValidButtonAmount(const std::string& button, const std::string& amount) {
  if (amount.empty()) return true;
  if (button == "Fold" || button == "Show") {
    if (amount.size() > 7) return false;
    for (char c : amount)
      if (c != 'u' && c != 'd') return false;
    return true;
  }
  return StrictAmount(amount);
}

bool IsRing(const ClientRequest& r) { return r.Values("Type") == kRingType; }

}  // namespace

// The language slot a command carries: clamped to the enabled slots.
static int CommandLang(const TPlayerSession& s) { return SessionLanguage(ViewerSlot(s)); }

static EngineCommand Cmd(const TPlayerSession& s, const char* name) {
  EngineCommand c;
  c.Command = name;
  c.Player = s.Player();
  c.Lang = CommandLang(s);
  return c;
}

static bool TourneyRequest(TPlayerSession& s, const char* response, const ClientRequest& r) {
  TourneySide().Request(s, response, r);
  return true;
}

static bool PassesPermission(const std::string& player, const std::string& perm) {
  ZRHold<TAccountData> a = GetAccount(player);
  return a && a->HasPermission(perm);
}

void TPlayerSession::ProcessOpenTable(const ClientRequest& r) {
  const std::string table = r.Values("Table"), type = r.Values("Type");
  if (type != kRingType) {
    // A bare tournament name opens its table 1, named so in every packet that follows.
    std::string tourney;
    int n = 0;
    SplitTourneyTable(table, tourney, n);
    ClientRequest named = r;
    if (n == 0) named.SetValue("Table", table + " - Table 1");
    TourneyRequest(*this, "OpenTable", named);
    return;
  }
  ZRHold<TRingGame> g = GetRingGame(table);
  if (!g) {
    LogTableNotFound("OpenTable", table, "R");
    return;
  }
  const std::string player = Player();
  const std::string permPlay = Trim(g->PermPlay());
  if (!permPlay.empty()) {
    ZRHold<TAccountData> a = GetAccount(player);
    if (player.empty() || !a) return;
    if (!a->HasPermission(permPlay) && !a->HasPermission(g->PermObserve())) {
      SendMessage(Text(lkDialogMessage), Text(lkMessageObservePerm), table, type);
      return;
    }
  } else if (g->PrivateGame() && (player.empty() || g->PlayerToSeat(player) == 0)) {
    if (!SameSecret(r.Values("Password"), g->Password())) {
      BadPassword(table, type, false);
      return;
    }
  }
  TLoadTableArgs a;
  a.Table = table;
  a.TT = kRingType;
  a.Game = g->ShortType();
  a.Limit = g->ShortLimit();
  a.Mix = g->ShortMix();
  a.Graphic = g->GraphicID();
  a.OnColor = g->TableColorOn();
  a.OffColor = g->TableColorOff();
  a.Straddle = g->StraddleOk();
  a.Primary = g->PrimaryCurrency();
  a.MinChip = g->SmallestChip();
  LoadTable(a);
  g->QueueAdd(Cmd(*this, "Reconnect"));
}

void TPlayerSession::ProcessCloseTable(const ClientRequest& r) {
  const std::string table = r.Values("Table"), type = r.Values("Type");
  CloseTable(table, type);
  if (Player().empty() || type != kRingType) return;
  if (ZRHold<TRingGame> g = GetRingGame(table)) g->QueueAdd(Cmd(*this, "UnseatPlayer"));
}

void TPlayerSession::ProcessRequestSeat(const ClientRequest& r) {
  if (Player().empty() || !IsRing(r)) return;
  int32_t seat = 0;
  if (!StrictInt(r.Values("Seat"), seat) || seat <= 0) return;
  const std::string table = r.Values("Table");
  ZRHold<TRingGame> g = GetRingGame(table);
  if (!g) return;
  if (g->GameStatus() < rsPaused) {
    SendMessage(Text(lkDialogMessage), Text(lkMessageTableClosed), g->GameID(), kRingType);
    return;
  }
  const std::string permPlay = Trim(g->PermPlay());
  if (!permPlay.empty()) {
    if (!PassesPermission(Player(), permPlay)) {
      SendMessage(Text(lkDialogMessage), Text(lkMessagePlayPerm), table, r.Values("Type"));
      return;
    }
  } else if (!SameSecret(r.Values("Password"), g->Password())) {
    BadPassword(table, r.Values("Type"), true);
    return;
  }
  if (!g->AllowDupeIPs() && g->IsDupeIP(IP())) {
    SendMessage(Text(lkDialogMessage), FillPlaceholders(Text(lkMessageDupeIP), {XMLEscape(table)}),
                table, kRingType);
    return;
  }
  EngineCommand c = Cmd(*this, "SeatRequest");
  c.Seat = seat;
  c.IP = IP();
  g->QueueAdd(std::move(c));
}

void TPlayerSession::ProcessRSVP(const ClientRequest& r) {
  if (Player().empty() || !IsRing(r)) return;
  const std::string buyIn = r.Values("BuyIn");
  // A buy-in too large to read reaches the table, which answers with its maximum.
  if (!(StrictAmount(buyIn) || AmountTooLarge(buyIn) > 0)) return;
  ZRHold<TRingGame> g = GetRingGame(r.Values("Table"));
  if (!g) return;
  EngineCommand c = Cmd(*this, "SeatPlayer");
  c.BuyIn = buyIn;
  c.AutoRebuy = YesFlag(r.Values("AutoRebuy"));
  g->QueueAdd(std::move(c));
}

void TPlayerSession::ProcessAddChips(const ClientRequest& r) {
  if (Player().empty()) return;
  if (!IsRing(r)) {
    TourneyRequest(*this, "AddChips", r);
    return;
  }
  const std::string amount = r.Values("Amount");
  if (!ValidChipsAmount(amount)) return;
  ZRHold<TRingGame> g = GetRingGame(r.Values("Table"));
  if (!g) return;
  EngineCommand c = Cmd(*this, "AddChips");
  c.Amount = amount;
  c.AutoRebuy = YesFlag(r.Values("AutoRebuy"));
  g->QueueAdd(std::move(c));
}

void TPlayerSession::ProcessButton(const ClientRequest& r) {
  if (Player().empty()) return;
  if (!IsRing(r)) {
    TourneyRequest(*this, "Button", r);
    return;
  }
  const std::string button = r.Values("Button"), amount = r.Values("Amount");
  if (!ValidButtonAmount(button, amount)) return;
  ZRHold<TRingGame> g = GetRingGame(r.Values("Table"));
  if (!g) return;
  EngineCommand c = Cmd(*this, "ButtonClick");
  c.Button = button;
  c.Amount = amount;
  g->QueueAdd(std::move(c));
}

void TPlayerSession::ProcessSitOut(const ClientRequest& r) {
  if (Player().empty()) return;
  if (!IsRing(r)) {
    TourneyRequest(*this, "SitOut", r);
    return;
  }
  const std::string box = r.Values("Box");
  if (box != "SitHand" && box != "SitBlind") return;
  ZRHold<TRingGame> g = GetRingGame(r.Values("Table"));
  if (!g) return;
  EngineCommand c = Cmd(*this, "SitOut");
  c.Box = box;
  c.Checked = YesFlag(r.Values("Checked"));
  g->QueueAdd(std::move(c));
}

void TPlayerSession::ProcessStraddle(const ClientRequest& r) {
  if (Player().empty() || !IsRing(r)) return;
  ZRHold<TRingGame> g = GetRingGame(r.Values("Table"));
  if (!g || !g->StraddleOk()) return;
  EngineCommand c = Cmd(*this, "Straddle");
  c.Checked = YesFlag(r.Values("Checked"));
  g->QueueAdd(std::move(c));
}

void TPlayerSession::ProcessRunItTwice(const ClientRequest& r) {
  if (Player().empty() || !IsRing(r)) return;
  ZRHold<TRingGame> g = GetRingGame(r.Values("Table"));
  if (!g) return;
  EngineCommand c = Cmd(*this, "RunItTwice");
  c.Checked = ParseYesNo(r.Values("Checked"), false);
  g->QueueAdd(std::move(c));
}

void TPlayerSession::ProcessMixedChoice(const ClientRequest& r) {
  if (Player().empty()) return;
  int32_t choice = 0;
  if (!StrictInt(r.Values("Choice"), choice) || choice < 0) return;
  ZRHold<TRingGame> g = GetRingGame(r.Values("Table"));
  if (!g) return;
  EngineCommand c = Cmd(*this, "MixedChoice");
  c.Choice = IntToStr(choice);
  g->QueueAdd(std::move(c));
}

void TPlayerSession::ProcessLeaveSeat(const ClientRequest& r) {
  if (Player().empty() || !IsRing(r)) return;
  if (ZRHold<TRingGame> g = GetRingGame(r.Values("Table"))) g->QueueAdd(Cmd(*this, "UnseatPlayer"));
}

void TPlayerSession::ProcessResignTournament(const ClientRequest& r) {
  if (!Player().empty()) TourneyRequest(*this, "ResignTournament", r);
}
void TPlayerSession::ProcessEndBreakRequest(const ClientRequest& r) {
  if (!Player().empty()) TourneyRequest(*this, "EndBreakRequest", r);
}
void TPlayerSession::ProcessICMChopRequest(const ClientRequest& r) {
  if (!Player().empty()) TourneyRequest(*this, "ICMChopRequest", r);
}
void TPlayerSession::ProcessICMChopSelect(const ClientRequest& r) {
  if (!Player().empty()) TourneyRequest(*this, "ICMChopSelect", r);
}

// ---- registration and start ----

void TPlayerSession::ProcessRegister(const ClientRequest& r) {
  if (Player().empty()) return;
  if (!IsRing(r)) {
    TourneyRequest(*this, "Register", r);
    return;
  }
  const std::string table = r.Values("Table");
  ZRHold<TRingGame> g = GetRingGame(table);
  if (!g || g->GameStatus() < rsPaused) return;
  const std::string permPlay = Trim(g->PermPlay());
  if (!permPlay.empty()) {
    if (!PassesPermission(Player(), permPlay)) {
      SendMessage(Text(lkDialogMessage), Text(lkMessagePlayPerm), table, r.Values("Type"));
      return;
    }
  } else if (!SameSecret(r.Values("Password"), g->Password())) {
    BadPassword(table, r.Values("Type"), false);
    return;
  }
  EngineCommand c = Cmd(*this, "Register");
  c.IP = IP();
  g->QueueAdd(std::move(c));
}

void TPlayerSession::ProcessRegisterPay(const ClientRequest& r) {
  ClientRequest copy = r;
  copy.SetValue("IgnoreTicket", "Yes");
  ProcessRegister(copy);
}

void TPlayerSession::ProcessRegisterRequest(const ClientRequest& r) {
  if (!Player().empty()) TourneyRequest(*this, "RegisterRequest", r);
}

void TPlayerSession::ProcessUnregister(const ClientRequest& r) {
  if (Player().empty()) return;
  if (!IsRing(r)) {
    TourneyRequest(*this, "Unregister", r);
    return;
  }
  if (ZRHold<TRingGame> g = GetRingGame(r.Values("Table"))) g->QueueAdd(Cmd(*this, "Unregister"));
}

void TPlayerSession::ProcessStartCode(const ClientRequest& r) {
  if (Player().empty()) return;
  if (!IsRing(r)) {
    TourneyRequest(*this, "StartCode", r);
    return;
  }
  const std::string table = r.Values("Table");
  ZRHold<TRingGame> g = GetRingGame(table);
  if (!g) return;
  const std::string title = Text(lkDialogMessage);
  int32_t code = 0;
  if (!StrictInt(r.Values("Code"), code)) code = 0;
  if (g->StartCode() == 0) {
    SendMessage(title, FillPlaceholders(Text(lkStartCodeDisabled), {XMLEscape(table)}), "", "");
    return;
  }
  if (g->GameStatus() != rsWaiting) {
    SendMessage(title, Text(lkStartCodeNoWait), "", "");
    return;
  }
  // A wrong code counts as a failed attempt for the address, so codes cannot be tried
  // without limit; a blocked address is refused without testing the code.
  if (InvalidLogins().IsBlocked(IP()) || code != g->StartCode()) {
    InvalidLogins().AddIP(IP());
    SendMessage(title, Text(lkStartCodeIncorrect), "", "");
    return;
  }
  g->SetGameStatus(rsRunning);
  const std::string id = g->GameID();
  g = {};
  PlayerServices().SendTableBanners(id, kRingType);
  LogData().AddEvent("Table",
                     Player() + " enters ring game start code for " + ClientLogText(table));
}

void TPlayerSession::ProcessStartNow(const ClientRequest& r) {
  if (!Player().empty()) TourneyRequest(*this, "StartNow", r);
}

}  // namespace zr

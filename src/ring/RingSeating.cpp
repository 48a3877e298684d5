// The waiting list, seat offers and reservations, buying in, leaving, rathole records and
// the removal of idle seats.
#include <algorithm>
#include <optional>

#include "accounts/AccountSettings.h"
#include "accounts/Accounts.h"
#include "foundation/AmountRules.h"
#include "foundation/DateText.h"
#include "foundation/Globals.h"
#include "foundation/Money.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "ring/RingGames.h"

namespace zr {

namespace {

constexpr double kSecondsPerDay = 86400.0;

std::string TableText(TLangKey key, int slot, const std::string& table) {
  return FillPlaceholders(LangVar(key).Value(slot), {XMLEscape(table)});
}

int WaitIndex(const TStringList& waiting, std::string_view player) {
  for (int i = 0; i < waiting.Count(); ++i)
    if (SameText(waiting.Names(i), player)) return i;
  return -1;
}

int WaitLineSlot(const std::string& value) {
  const size_t bar = value.find('|');
  if (bar == std::string::npos) return 0;
  return StrToIntDef(value.substr(bar + 1, 99), 0);
}

}  // namespace

// ---- waiting list --------------------------------------------------------------------

void TRingGame::RegisterWaiting(const std::string& player, const std::string& ip, int lang) {
  if (player.empty()) return;
  const std::string table = GameID();
  if (FindSeat(player) != 0) {
    PlayerServices().SendPlayerMessage(player, TableText(lkMessageAlreadySeated, lang, table), "",
                                       "");
    return;
  }
  bool added = false;
  {
    WriteGuard g(Lock());
    if (WaitIndex(Waiting, player) < 0) {
      // Separators in the address would forge a language or a line.
      std::string address = ip;
      for (char& c : address)
        if (c == '|' || c == '=' || c == '\r' || c == '\n') c = ' ';
      Waiting.Add(player + "=" + address + "|" + IntToStr(lang));
      added = true;
    }
  }
  if (!added) {
    PlayerServices().SendPlayerMessage(player, TableText(lkMessageAlreadyWaiting, lang, table),
                                       table, kRingType);
    return;
  }
  PlayerServices().AddPlayerWaiting(player, table, kRingType);
  PlayerServices().SendTableWaitMessages(table, kRingType);
  BuildLobbyPacket();
  BuildPlayerInfo();
  BuildWaitPacket();
  RingCallback(
      vtCallbackRingGameWait,
      {{"Event", "RingGameWait"}, {"Name", table}, {"Player", player}, {"Action", "Join"}});
}

void TRingGame::UnregisterWaiting(const std::string& player, int lang) {
  if (player.empty()) return;
  const std::string table = GameID();
  if (FindSeat(player) != 0) {
    PlayerServices().SendPlayerMessage(player, TableText(lkMessageAlreadySeated, lang, table), "",
                                       "");
    return;
  }
  int index;
  {
    ReadGuard g(Lock());
    index = WaitIndex(Waiting, player);
  }
  if (index < 0) {
    PlayerServices().SendPlayerMessage(player, TableText(lkMessageNotWaiting, lang, table), table,
                                       kRingType);
    return;
  }
  PlayerServices().RemovePlayerWaiting(player, table, kRingType);
  {
    WriteGuard g(Lock());
    Waiting.Delete(index);
  }
  PlayerServices().SendTableWaitMessages(table, kRingType);
  BuildLobbyPacket();
  BuildPlayerInfo();
  BuildWaitPacket();
  RingCallback(
      vtCallbackRingGameWait,
      {{"Event", "RingGameWait"}, {"Name", table}, {"Player", player}, {"Action", "Leave"}});
}

bool TRingGame::OfferSeats() {
  int first, last;
  SeatsInRange(first, last);
  int seat = 0;
  for (int s = first; s <= last && seat == 0; ++s)
    if (Seat[static_cast<size_t>(s)].Status == ssEmpty) seat = s;
  if (seat == 0) return false;  // every pass of a full table ends here
  std::string player, value;
  {
    WriteGuard g(Lock());
    if (Waiting.Count() == 0) return false;
    player = Waiting.Names(0);
    value = Waiting.ValueFromIndex(0);
  }
  const std::string table = GameID();
  const size_t bar = value.find('|');
  const std::string address = value.substr(0, bar);
  const int lang = WaitLineSlot(value);
  PlayerServices().RemovePlayerWaiting(player, table, kRingType);
  {
    WriteGuard g(Lock());
    const int index = WaitIndex(Waiting, player);
    if (index >= 0) Waiting.Delete(index);
  }
  RingCallback(
      vtCallbackRingGameWait,
      {{"Event", "RingGameWait"}, {"Name", table}, {"Player", player}, {"Action", "Leave+"}});
  if (!AllowDupeIPs() && IsDupeIP(address)) {
    BuildWaitPacket();
    PlayerServices().SendPlayerMessage(player, TableText(lkMessageDupeIP, lang, table), table,
                                       kRingType);
    return true;
  }
  // A player already seated here (he registered before sitting down) is not seated twice.
  if (FindSeat(player) != 0) {
    BuildWaitPacket();
    return true;
  }
  ReserveSeat(seat, player, address);
  BuildLobbyPacket();
  BuildPlayerInfo();
  BuildWaitPacket();
  BuildBalancePacket();
  BuildTablePacket();
  PlayerServices().LoadPlayerTable(player, table, kRingType, SmallestChip(), PrimaryCurrency(),
                                   StraddleOk(), TableColorOff(), TableColorOn(), TableGraphic(),
                                   ShortMix(), ShortLimit(), ShortType());
  InviteToSeat(player, seat);
  return true;
}

// ---- seat requests and buying in -----------------------------------------------------

void TRingGame::SeatRequest(const std::string& player, int seat, const std::string& ip) {
  if (player.empty() || seat < 1 || seat > std::min(Seats(), kRingMaxSeats)) return;
  {
    ReadGuard g(Lock());
    if (Waiting.Count() > 0) return;
  }
  if (FindSeat(player) != 0 || Seat[static_cast<size_t>(seat)].Status != ssEmpty) return;
  ReserveSeat(seat, player, ip);
  BuildLobbyPacket();
  BuildPlayerInfo();
  BuildBalancePacket();
  BuildTablePacket();
  InviteToSeat(player, seat);
}

void TRingGame::ReserveSeat(int seat, const std::string& player, const std::string& ip) {
  ResetSeat(seat);
  TRingGameSeat& s = Seat[static_cast<size_t>(seat)];
  s.Status = ssReserved;
  s.Action = paReserved;
  s.Player = player;
  s.SitoutStart = Now();
  s.IP = ip;
}

void TRingGame::InviteToSeat(const std::string& player, int seat) {
  const std::string table = GameID();
  PlayerServices().SendPlayerTableMessage(player, table, kRingType, "");
  PlayerServices().SendTableWaitMessages(table, kRingType);
  PlayerServices().SendReserve(table, kRingType, player, seat);
  Currency mn, mx, def;
  const bool rathole = RatholeBuyIn(player, mn, mx, def);
  PlayerServices().SendInvite(player, table, SysVar(vtInviteSeconds).iValue(), mn, mx, def,
                              PrimaryCurrency(), rathole);
}

bool TRingGame::RatholeBuyIn(const std::string& player, Currency& minimum, Currency& maximum,
                             Currency& def, TRathole* rathole) {
  const TDateTime now = Now();
  const bool keep = RatholeMinutes() > 0;
  for (size_t i = RatholeList.size(); i-- > 0;)
    if (!keep || RatholeList[i].second.Expires <= now)
      RatholeList.erase(RatholeList.begin() + static_cast<std::ptrdiff_t>(i));
  minimum = BuyInMin();
  maximum = BuyInMax();
  def = BuyInDef();
  for (const auto& [name, rec] : RatholeList) {
    if (name != player) continue;
    minimum = std::max(minimum, rec.Chips);
    maximum = std::max(maximum, rec.Chips);
    def = minimum;
    if (rathole) *rathole = rec;
    return true;
  }
  return false;
}

void TRingGame::SeatPlayer(const std::string& player, bool autoRebuy, int lang,
                           const std::string& buyIn) {
  const std::string table = GameID();
  const bool primary = PrimaryCurrency();
  const Currency chip = MinChip > 0 ? MinChip : 1;
  auto finish = [&] {
    BuildLobbyPacket();
    BuildPlayerInfo();
    BuildBalancePacket();
    BuildTablePacket();
    SendTablePacket(false);
    if (CurrentGameRules().SixPlus()) PlayerServices().SendRules6Holdem(player, table, kRingType);
  };
  auto release = [&](int seat) {
    ResetSeat(seat);
    PlayerServices().SendTableWaitMessages(table, kRingType);
  };
  // An amount outside the limits frees the seat and names the limit it missed.
  auto refuse = [&](int seat, TLangKey text, Currency limit) {
    release(seat);
    PlayerServices().SendPlayerMessage(
        player, FillPlaceholders(LangVar(text).Value(lang), {FormatCurrency(primary, limit)}),
        table, kRingType);
  };
  Currency amount = RoundDownToChip(ParseAmount(buyIn, 0), chip);
  const int seat = FindSeat(player);
  if (seat == 0 || Seat[static_cast<size_t>(seat)].Status != ssReserved) return finish();
  if (AmountTooLarge(buyIn) > 0) {
    Currency mn, mx, def;
    RatholeBuyIn(player, mn, mx, def);
    refuse(seat, lkBuyInMessageMax, mx);
    return finish();
  }
  if (amount <= 0) {  // he declined the seat: nothing to tell him
    release(seat);
    return finish();
  }
  if (!AccountsManager().MoneyWritable()) {
    // Money taken now could never be stored: a restart would lose it.
    release(seat);
    PlayerServices().SendPlayerMessage(player, kMoneyNotSavedText, table, kRingType);
    return finish();
  }
  ZRHold<TAccountData> acct = GetAccount(player);
  if (!acct) return finish();
  const Currency balance = primary ? acct->Balance() : acct->Balance2();
  Currency mn, mx, def;
  TRathole rec;
  const bool rathole = RatholeBuyIn(player, mn, mx, def, &rec);
  const bool negative = SysVar(primary ? vtBalanceNegative : vtBalanceNegative2).bValue();
  // The table's limits hold whatever the client sent: above the maximum is cut to it,
  // beyond the balance to the balance, and what is then below the minimum is refused with
  // the minimum named.
  amount = std::min(amount, mx);
  if (!negative) {
    if (balance < mn) {
      acct.Release();
      release(seat);
      PlayerServices().SendPlayerMessage(player, TableText(lkBuyInChips, lang, table), table,
                                         kRingType);
      return finish();
    }
    amount = std::min(amount, RoundDownToChip(balance, chip));
  }
  if (amount < mn) {
    acct.Release();
    refuse(seat, lkBuyInMessageMin, mn);
    return finish();
  }
  // The debit, the house Ring credit and the crash list are stored as one step.
  std::optional<TMoneyStep> step(std::in_place);
  const Currency taken = primary ? acct->DecBalance(amount, table, negative ? negAllow : negSkip)
                                 : acct->DecBalance2(amount, table, negative ? negAllow : negSkip);
  if (taken != amount) {
    // Give back anything a partial debit took; the reservation stays.
    if (taken > 0) {
      if (primary)
        acct->IncBalance(taken, table);
      else
        acct->IncBalance2(taken, table);
    }
    return finish();
  }
  const std::string name = acct->Player();
  if (primary)
    HouseAccounts().IncRingBalance(amount, name + " joins " + table);
  else
    HouseAccounts().IncRingBalance2(amount, name + " joins " + table);
  TRingGameSeat& s = Seat[static_cast<size_t>(seat)];
  s.Avatar = acct->Avatar();
  s.AvatarCrc = AvatarCrcText(acct->AvatarFile());
  s.Title = acct->Title();
  s.Level = acct->Level();
  s.RealName = SysVar(vtClientRealNames).bValue() ? acct->RealName() : "";
  s.Gender = SysVar(vtClientGender).bValue() ? acct->Gender() : "";
  s.Location = acct->Location();
  s.Custom = SysVar(vtClientCustom1).bValue() ? acct->Custom(1) : "";
  acct->SaveAccount();
  acct.Release();
  s.Chips = amount;
  SaveCrashList(seat);
  step.reset();

  const TGameRules& game = CurrentGameRules();
  const bool stud = game.Stud(), six = game.SixPlus();
  if (stud || six) {
    s.Status = ssPlaying;
    s.Action = paNone;
  } else {
    s.Status = ssSkip;
    s.Action = paWait;
    s.WaitForBigBlind = true;
  }
  s.SitoutStart = 0;
  s.StartTime = Now();
  s.Chips = amount;
  s.BustAdd = std::min(amount, BuyInMax());
  s.AutoRebuy = autoRebuy ? s.BustAdd : 0;
  s.OweBB = !(stud || six);
  s.OweSB = false;
  s.OweB6 = false;
  s.Prev6 = false;
  s.Lang = lang;
  if (rathole) {
    s.Flops = rec.Flops;
    s.FlopHands = rec.FlopHands;
    s.Hands = rec.Hands;
    s.Net = rec.Net;
    s.StartTime = rec.StartTime;
    s.TimeBank = rec.TimeBank;
    s.Wins = rec.Wins;
    s.RebuyCount = rec.Rebuys;
    s.LastChips = s.Chips;
  }
  LogTable(player + " joins " + table);
  RingCallback(vtCallbackRingGameJoin, {{"Event", "RingGameJoin"},
                                        {"Name", table},
                                        {"Player", player},
                                        {"Amount", FormatAmount(amount)}});
  PlayerServices().SendPacketToPlayer(player, BuildPlayerStats(seat));
  // 6+ Hold'em seats him playing, as stud does: he waits for no blind, and nothing would
  // take a "Waiting for Big Blind" away again.
  if (stud || six) {
    PlayerServices().SendSitOut(player, table, kRingType, true);
  } else {
    PlayerServices().SendPlayerTableMessage(player, table, kRingType,
                                            LangVar(lkTableMessageWaiting).Value(lang));
    TButtonsPacket b;
    b.Button2 = "Start";
    PlayerServices().SendButtons(player, table, kRingType, b);
    PlayerServices().SendSitOut(player, table, kRingType, false);
  }
  PlayerServices().AddPlayerSitting(player, table, kRingType);
  finish();
}

// ---- leaving -------------------------------------------------------------------------

void TRingGame::UnseatPlayer(const std::string& player) {
  const int seat = FindSeat(player);
  if (seat == 0) return;
  TRingGameSeat& s = Seat[static_cast<size_t>(seat)];
  // Before the deal his antes and dead blinds are in the pots with no record of him
  // (Vacated is for seats dealt in): he stays until the hand has settled them and the
  // summary has written his post.
  if (s.HoldsCards() || s.Bet != 0 || s.DeadPost || (!s.DealtIn && SeatPotChips(seat) != 0)) {
    s.Status = ssRemove;
    return;
  }
  const std::string table = GameID();
  if (s.DealtIn) {
    TVacated& v = Vacated[static_cast<size_t>(seat)];
    v.DealtIn = true;
    v.Player = s.Player;
    v.Stack = s.LastChips;
    v.Avatar = s.Avatar;
    v.AvatarCrc = s.AvatarCrc;
    // Both boards: a hand run twice has split every contribution between them. Once the
    // pots are paid nothing of them is his any more.
    v.PotChips = HandSettled ? TRingPots{} : s.PotChips;
    if (s.Hands > 0) s.Summary.Net = s.Chips - s.LastChips - s.Added;
    v.Summary = s.Summary;
  }
  if (s.Hands > 0) SaveRathole(seat);
  const Currency chips = PaySeatOut(seat);
  PlayerServices().SendSitOut(player, table, kRingType, false);
  PlayerServices().RemovePlayerSitting(player, table, kRingType);
  PlayerServices().SendTableWaitMessages(table, kRingType);
  LogTable(player + " leaves " + table);
  LeaveCallback(player, chips, s.Net, false);
  ResetSeat(seat);
  BuildLobbyPacket();
  BuildPlayerInfo();
  BuildBalancePacket();
  BuildTablePacket();
  SendTablePacket(false);
}

Currency TRingGame::PaySeatOut(int seat) {
  TRingGameSeat& s = Seat[static_cast<size_t>(seat)];
  const Currency chips = s.Chips;
  TMoneyStep step;
  PayRefund(s.Player, chips, PrimaryCurrency(), GameID());
  // The list saved with the payment owes the seat nothing more; its stack at the hand's
  // start (which a seat not dealt in would otherwise still be listed for) is paid now.
  s.Chips = 0;
  s.LastChips = 0;
  s.Added = 0;
  SaveCrashList(seat);
  return chips;
}

void TRingGame::SaveRathole(int seat) {
  TRingGameSeat& s = Seat[static_cast<size_t>(seat)];
  const std::string player = s.Player;
  std::erase_if(RatholeList, [&](const auto& r) { return r.first == player; });
  if (s.LastChips > 0) s.Net += s.Chips - s.LastChips - s.Added;
  if (RatholeMinutes() <= 0 || s.Chips <= BuyInMin()) return;
  TRathole r;
  r.Chips = s.Chips;
  r.Flops = s.Flops;
  r.FlopHands = s.FlopHands;
  r.Hands = s.Hands;
  r.Net = s.Net;
  r.Rebuys = s.RebuyCount;
  r.StartTime = s.StartTime;
  r.TimeBank = s.TimeBank;
  r.Wins = s.Wins;
  r.Expires = Now() + RatholeMinutes() * 60.0 / kSecondsPerDay;
  RatholeList.emplace_back(player, r);
}

void TRingGame::RemoveIdleSeats() {
  const std::string table = GameID();
  const TDateTime now = Now();
  bool emptied = false;
  bool waiting;
  {
    ReadGuard g(Lock());
    waiting = Waiting.Count() > 0;
  }
  int first, last;
  SeatsInRange(first, last);
  for (int seat = first; seat <= last; ++seat) {
    TRingGameSeat& s = Seat[static_cast<size_t>(seat)];
    if (s.SitoutStart == 0 || !s.HasPlayer()) continue;
    const bool reserved = s.Status == ssReserved;
    const double seconds = reserved ? SysVar(vtInviteSeconds).iValue() : SitoutMinutes() * 60.0;
    if (now < s.SitoutStart + seconds / kSecondsPerDay) continue;
    if (SitoutRelaxed() && !waiting && !reserved) continue;
    const std::string player = s.Player;
    if (s.Hands > 0) SaveRathole(seat);
    const Currency chips = PaySeatOut(seat);
    PlayerServices().SendClear(player, table, kRingType);
    PlayerServices().RemovePlayerSitting(player, table, kRingType);
    LogTable(player + " removed from " + table + " via " +
             (reserved ? "expired reservation" : "sitout timer"));
    LeaveCallback(player, chips, s.Net, true);
    ResetSeat(seat);
    emptied = true;
  }
  if (emptied) {
    BuildLobbyPacket();
    BuildPlayerInfo();
    BuildBalancePacket();
    BuildTablePacket();
    SendTablePacket(false);
  }
}

}  // namespace zr

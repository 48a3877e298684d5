// The table's command dispatch and the commands of a seated player: buttons, sit-out and
// straddle boxes, run it twice, mixed choice, reconnection and added chips.
#include <algorithm>
#include <optional>

#include "accounts/Accounts.h"
#include "foundation/DateText.h"
#include "foundation/GameTypes.h"
#include "foundation/Json.h"
#include "foundation/Money.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "ring/RingGames.h"

namespace zr {

namespace {

int ClampSlot(int lang) { return lang < 0 || lang >= kRingSlots ? 0 : lang; }

}  // namespace

// ---- dispatch ------------------------------------------------------------------------

void TRingGame::RunCommand(const EngineCommand& c) {
  const std::string& name = c.Command;
  const int lang = ClampSlot(c.Lang);
  // Betting buttons are most of a table's commands: asked first.
  if (SameText(name, "ButtonClick")) {
    ButtonClick(c.Player, c.Button, ParseAmount(c.Amount, 0), c.Amount);
  } else if (SameText(name, "SeatRequest")) {
    SeatRequest(c.Player, c.Seat, c.IP);
  } else if (SameText(name, "Register")) {
    RegisterWaiting(c.Player, c.IP, lang);
  } else if (SameText(name, "Unregister")) {
    UnregisterWaiting(c.Player, lang);
  } else if (SameText(name, "SeatPlayer")) {
    SeatPlayer(c.Player, c.AutoRebuy, lang, c.BuyIn);
  } else if (SameText(name, "UnseatPlayer")) {
    UnseatPlayer(c.Player);
  } else if (SameText(name, "AddChips")) {
    AddChipsRequest(c.Player, c.Amount, c.AutoRebuy);
  } else if (SameText(name, "SitOut")) {
    SetSitOut(c.Player, c.Box, c.Checked);
  } else if (SameText(name, "Reconnect")) {
    ReconnectPlayer(c.Player);
  } else if (SameText(name, "Straddle")) {
    SetStraddle(c.Player, c.Checked);
  } else if (SameText(name, "MixedChoice")) {
    SetMixedChoice(c.Player, StrToIntDef(c.Choice, -1));
  } else if (SameText(name, "RunItTwice")) {
    SetRunItTwice(c.Player, c.Checked);
  }
}

int TRingGame::FindSeat(std::string_view player) const {
  if (player.empty()) return 0;
  int first, last;
  SeatsInRange(first, last);
  for (int s = first; s <= last; ++s)
    if (Seat[static_cast<size_t>(s)].Player.get() == player) return s;
  return 0;
}

// ---- small helpers -------------------------------------------------------------------

// One rule for the deal, the busted players' rebuy offer and "Ready". At a mixed table the
// stud games ask the bet unit, as the rotation's other games do.
Currency TRingGame::PlayStake() const {
  const TGameRules& game = CurrentGameRules();
  if (game.Stud() && !IsMixedGame()) return CurrentAnte() + BringIn();
  if (game.SixPlus()) return 2 * CurrentAnte();
  return CurrentAnte() + BetUnit();
}

void TRingGame::SendReadyButtons(int seat) {
  const TRingGameSeat& s = Seat[static_cast<size_t>(seat)];
  TButtonsPacket b;
  if (!CurrentGameRules().Stud() && (s.OweSB || s.OweBB)) b.Button1 = "Wait";
  b.Button2 = "Ready";
  PlayerServices().SendButtons(s.Player, GameID(), kRingType, b);
}

void TRingGame::HistoryLine(TLangKey key, std::initializer_list<std::string_view> values) {
  const TLangVar& var = LangVar(key);
  // Slots without a text of their own read the default (the same text object): fill each
  // distinct text once.
  std::array<const std::string*, kRingSlots> texts;
  std::array<std::string, kRingSlots> lines;
  for (int i = 0; i < kRingSlots; ++i) {
    const size_t at = static_cast<size_t>(i);
    texts[at] = &var.ValueRef(i);
    size_t same = 0;
    while (same < at && texts[same] != texts[at] && *texts[same] != *texts[at]) ++same;
    if (same == at) lines[at] = FillPlaceholders(*texts[at], values);
    HHList.Add(i, lines[same]);
  }
  HandHistory(lines[0]);
}

void TRingGame::HistoryLineSent(TLangKey key, std::initializer_list<std::string_view> values) {
  HistoryLine(key, values);
  SendHistoryLines();
  HHList.Clear();
}

void TRingGame::DealerSays(TLangKey key, std::initializer_list<std::string_view> values) {
  LanguageTexts text;
  FillLanguageSlotsFromVar(text, key);
  FillPlaceholders(text, values);
  DealerChat(text);
}

// ---- seat commands -------------------------------------------------------------------

void TRingGame::ButtonClick(const std::string& player, const std::string& caption, Currency amount,
                            const std::string& amountText) {
  const int seat = FindSeat(player);
  if (seat == 0) return;
  TRingGameSeat& s = Seat[static_cast<size_t>(seat)];
  const std::string table = GameID();
  if (caption == "Add Chips" || caption == "Sitout" || caption == "Leave") {
    s.BustWait = false;
  } else if (caption == "Start") {
    ShowSitOut(seat, false);
  } else if (caption == "Wait") {
    s.Status = ssSkip;
    s.Action = paWait;
    s.WaitForBigBlind = true;
    TButtonsPacket b;
    b.Button2 = "Ready";
    PlayerServices().SendButtons(player, table, kRingType, b);
    PlayerServices().SendSitOut(player, table, kRingType, false);
    BuildTablePacket();
    PlayerServices().SendActionChips(table, kRingType, "", s.Action, s.Action, 0, seat, s.Chips);
  } else if (caption == "Ready") {
    if (s.Chips < PlayStake() && s.Rebuy.empty()) {
      SendReadyButtons(seat);
      std::string text = FillPlaceholders(LangVar(lkChipsOption).Value(s.Lang), {XMLEscape(table)});
      PlayerServices().SendPlayerMessage(player, text, table, kRingType);
      return;
    }
    s.WaitForBigBlind = false;
    s.SitoutNextHand = false;
    s.SitoutNextBlind = false;
    s.Action = paNone;
    BuildTablePacket();
    PlayerServices().SendSitOut(player, table, kRingType, true);
    SendTablePacket(false);
  } else {
    s.Button = caption;
    if (caption == "Fold" || caption == "Show") {
      s.Amount = 0;
      s.ShowMask = amountText;
    } else {
      s.Amount = RoundDownToChip(std::max<Currency>(amount, 0), MinChip > 0 ? MinChip : 1);
    }
  }
}

void TRingGame::SetSitOut(const std::string& player, const std::string& box, bool checked) {
  const int seat = FindSeat(player);
  if (seat == 0) return;
  TRingGameSeat& s = Seat[static_cast<size_t>(seat)];
  if (box == "SitHand")
    s.SitoutNextHand = checked;
  else if (box == "SitBlind")
    s.SitoutNextBlind = checked;
}

void TRingGame::SetStraddle(const std::string& player, bool checked) {
  const int seat = FindSeat(player);
  if (seat != 0) Seat[static_cast<size_t>(seat)].Straddle = checked;
}

void TRingGame::SetMixedChoice(const std::string& player, int choice) {
  const int seat = FindSeat(player);
  if (seat != 0) Seat[static_cast<size_t>(seat)].Choice = choice;
}

void TRingGame::SetRunItTwice(const std::string& player, bool checked) {
  const int seat = FindSeat(player);
  if (seat == 0 || !RunItTwice()) return;
  Seat[static_cast<size_t>(seat)].RunTwice = checked;
  SendRunItTwiceFlags();
}

// Every seat's run-it-twice box to the viewers, for the marks over the seats.
void TRingGame::SendRunItTwiceFlags() {
  if (!SysVar(vtRunTwiceIcon).bValue()) return;
  std::string seats = "[";
  for (int i = 1; i <= std::clamp(Seats(), 0, kRingMaxSeats); ++i)
    seats += std::string(i > 1 ? "," : "") +
             (Seat[static_cast<size_t>(i)].RunTwice ? "\"Yes\"" : "\"No\"");
  PlayerServices().SendRunItTwice(GameID(), kRingType, seats + "]");
  BuildTablePacket();
}

void TRingGame::ReconnectPlayer(const std::string& player) {
  const int seat = FindSeat(player);
  if (seat == 0) return;
  TRingGameSeat& s = Seat[static_cast<size_t>(seat)];
  const std::string table = GameID();
  if (s.Status == ssSitOut) {
    SendReadyButtons(seat);
    PlayerServices().SendSitOut(player, table, kRingType, false);
    return;
  }
  if (s.HoldsCards()) {
    THoleCards own{};
    if (CurrentGameRules().Stud()) {
      own[0] = s.Cards[0];
      own[1] = s.Cards[1];
      own[2] = s.Cards[6];
    } else {
      for (size_t i = 0; i < 6; ++i) own[i] = s.Cards[i];
    }
    PlayerServices().SendECards(player, table, kRingType, HandNumber.get(), own, true);
  }
  PlayerServices().SendSitOut(player, table, kRingType, true);
  if (Turn == seat) s.Reconnect = true;
}

void TRingGame::AddChipsRequest(const std::string& player, const std::string& amount,
                                bool autoRebuy) {
  const int seat = FindSeat(player);
  if (seat == 0) return;
  TRingGameSeat& s = Seat[static_cast<size_t>(seat)];
  if (s.Status == ssReserved) return;
  s.Rebuy = amount;
  s.AutoRebuy = autoRebuy ? -1 : 0;
}

void TRingGame::ShowSitOut(int seat, bool clearButtons) {
  TRingGameSeat& s = Seat[static_cast<size_t>(seat)];
  const std::string table = GameID();
  s.WaitForBigBlind = false;
  s.SitoutStart = 0;
  s.Action = paNone;
  BuildTablePacket();
  PlayerServices().SendPlayerTableMessage(s.Player, table, kRingType, "");
  if (clearButtons) PlayerServices().SendClear(s.Player, table, kRingType);
  PlayerServices().SendSitOut(s.Player, table, kRingType, true);
  SendTablePacket(false);
}

std::string TRingGame::MixedGamesList(int slot) const {
  const std::vector<std::string> games = GameList();
  std::string out = "[";
  for (size_t i = 0; i < games.size(); ++i) {
    if (i > 0) out += ",";
    out += JSONString(GameTypeText(games[i], slot));
  }
  return out + "]";
}

void TRingGame::ResetMixedGame() {
  {
    WriteGuard g(Lock());
    MixedHandCount = 0;
    gameListIndex_ = 0;
    Changed();
    MixedChooser = 0;
  }
  PlayerServices().SendTableBanners(GameID(), kRingType);
  PlayerServices().SendTableGame(GameID(), kRingType, ShortType(), StraddleOk(), ShortLimit());
}

// ---- added chips ---------------------------------------------------------------------

void TRingGame::ProcessRebuys() {
  // Every serve pass comes here: settle the usual case, nothing to buy, from the seats alone.
  bool any = false;
  for (int seat = 1; seat <= kRingMaxSeats && !any; ++seat) {
    const TRingGameSeat& s = Seat[static_cast<size_t>(seat)];
    any = !s.HoldsCards() && (!s.Rebuy.empty() || (s.AutoRebuy > 0 && s.Chips < s.AutoRebuy));
  }
  if (!any) return;
  const std::string table = GameID();
  const bool primary = PrimaryCurrency();
  const Currency buyInMin = BuyInMin(), buyInMax = BuyInMax();
  const Currency chip = MinChip > 0 ? MinChip : 1;
  int first, last;
  SeatsInRange(first, last);
  // The pass's rebuys are stored as one step: their Account lines reach the disk in one write,
  // and the crash list, saved once after the last of them, is committed with them. It is
  // saved on the way out, before the step ends, also when something stops the pass early.
  TMoneyStep pass;
  struct TSaveAtEnd {
    TRingGame& table;
    bool bought = false;
    ~TSaveAtEnd() {
      if (bought) table.SaveCrashList();
    }
  } saved{*this};
  bool& bought = saved.bought;
  for (int seat = first; seat <= last; ++seat) {
    TRingGameSeat& s = Seat[static_cast<size_t>(seat)];
    if (!s.HasPlayer() || s.Status == ssReserved || s.HoldsCards() || s.Chips >= buyInMax) continue;
    if (s.Rebuy.empty() && s.AutoRebuy <= 0) continue;
    const std::string player = s.Player;
    Currency target;
    if (!s.Rebuy.empty()) {
      if (s.Rebuy == "Min")
        target = buyInMin;
      else if (s.Rebuy == "Max")
        target = buyInMax;
      else if (s.Rebuy == "Last")
        target = s.BustAdd;
      else
        target = s.Chips + RoundDownToChip(std::max<Currency>(ParseAmount(s.Rebuy, 0), 0), chip);
      s.Rebuy.clear();
      target = std::min(target, buyInMax);
      if (target < buyInMin) {
        PlayerServices().SendPlayerMessage(
            player, FillPlaceholders(LangVar(lkChipsRebuyMin).Value(s.Lang), {XMLEscape(table)}),
            table, kRingType);
        continue;
      }
      if (s.AutoRebuy == -1) s.AutoRebuy = target;
      s.BustAdd = target;
    } else {
      target = std::min(s.AutoRebuy, buyInMax);
    }
    if (target <= s.Chips) continue;
    if (!AccountsManager().MoneyWritable()) {
      // Chips bought now could never be stored: a restart would lose the payment.
      s.AutoRebuy = 0;
      PlayerServices().SendPlayerMessage(player, kMoneyNotSavedText, table, kRingType);
      continue;
    }
    ZRHold<TAccountData> acct = GetAccount(player);
    if (!acct) continue;
    // The debit, the house Ring credit and the crash list are stored as one step.
    std::optional<TMoneyStep> step(std::in_place);
    const Currency need = target - s.Chips;
    const bool negative = SysVar(primary ? vtBalanceNegative : vtBalanceNegative2).bValue();
    const Currency balance = primary ? acct->Balance() : acct->Balance2();
    const std::string source = table + " rebuy";
    Currency taken = 0;
    if (negative || buyInMin <= balance + s.Chips) {
      const TAllowNegative rule = negative ? negAllow : negZero;
      taken =
          primary ? acct->DecBalance(need, source, rule) : acct->DecBalance2(need, source, rule);
    }
    const Currency whole = RoundDownToChip(taken, chip);
    if (taken > whole) {
      if (primary)
        acct->IncBalance(taken - whole, table);
      else
        acct->IncBalance2(taken - whole, table);
    }
    taken = whole;
    if (taken <= 0) {
      s.AutoRebuy = 0;
      const Currency now = primary ? acct->Balance() : acct->Balance2();
      acct->SaveAccount();
      acct.Release();
      PlayerServices().SendPlayerMessage(
          player,
          FillPlaceholders(LangVar(lkChipsRebuyBalance).Value(s.Lang),
                           {FormatCurrency(primary, now)}),
          table, kRingType);
      continue;
    }
    if (primary)
      HouseAccounts().IncRingBalance(taken, player + " rebuy " + table);
    else
      HouseAccounts().IncRingBalance2(taken, player + " rebuy " + table);
    s.Chips += taken;
    s.Added += taken;
    acct->SaveAccount();
    acct.Release();
    bought = true;
    step.reset();
    ++s.RebuyCount;
    BuildPlayerInfo();
    BuildBalancePacket();
    BuildTablePacket();
    PlayerServices().SendActionChips(table, kRingType, "", s.Action, paRebuy, 2000, seat, s.Chips);
    HistoryLineSent(lkHHAdds, {player, FormatAmount(taken)});
  }
}

}  // namespace zr

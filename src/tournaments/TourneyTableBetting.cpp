// The tournament table's antes, betting rounds, player turns and rebuy offers. Table thread
// only. Amounts are whole chips; packets and texts carry them as money (chips x 10000).
#include <algorithm>
#include <limits>
#include <vector>

#include "foundation/DateText.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "platform/Clock.h"
#include "ring/PlayerServices.h"
#include "ring/TurnClockSeat.h"
#include "tablecore/BetLimits.h"
#include "tablecore/TurnClick.h"
#include "tournaments/TourneyTable.h"

namespace zr {

namespace {

constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

Currency Money(int64_t chips) { return chips * kCurrencyUnit; }
std::string MoneyText(int64_t chips) { return FormatAmount(Money(chips)); }

LanguageTexts Texts(TLangKey key, std::initializer_list<std::string_view> values) {
  LanguageTexts t;
  FillLanguageSlotsFromVar(t, key);
  FillPlaceholders(t, values);
  return t;
}

}  // namespace

// ---- lines ---------------------------------------------------------------------------

void TTourneyTable::RecordLine(TLangKey key, std::initializer_list<std::string_view> values) {
  const LanguageTexts t = Texts(key, values);
  for (int i = 0; i < kTrnySlots; ++i)
    HHList[static_cast<size_t>(i)].Add(t[static_cast<size_t>(i)]);
  HandHistory(t[0]);
}

void TTourneyTable::SendLine(TLangKey key, std::initializer_list<std::string_view> values) {
  HistoryNow(Texts(key, values));
}

void TTourneyTable::SendChips(const std::string& sound, int seat, int timeMs, TPlayerAction a1,
                              TPlayerAction a2) {
  const TTourneyPlayer* p = Seat[static_cast<size_t>(seat)];
  PlayerServices().SendActionChips(tableID_, kTourneyType, sound, a1, a2, timeMs, seat,
                                   Money(p ? p->Chips : 0));
}

void TTourneyTable::SendTotalNow() {
  PlayerServices().SendTotal(tableID_, kTourneyType, Money(PotTotal()));
}

// ---- antes ---------------------------------------------------------------------------

void TTourneyTable::PostAntes() {
  const bool suspend = tourney_->SuspendChatAllIn();
  bool first = true;
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p || p->Moved) continue;
    p->Bet = std::min(p->Chips, Ante);
    p->Chips -= p->Bet;
    RecordLine(p->Chips == 0 ? lkHHPostsAnteAllIn : lkHHPostsAnte, {p->Player, IntToStr(p->Bet)});
    PlayerServices().SendBet(tableID_, kTourneyType, s, Money(p->Bet));
    p->Action = p->SitoutStart != 0 ? paSit : (p->Chips == 0 ? paAllIn : paNone);
    SendChips(first ? "Bet" : "", s, 1500, paAnte, p->Action);
    first = false;
    if (p->Chips == 0 && suspend) PlayerServices().SendSuspendChat(tableID_, kTourneyType, true);
  }
  SendTotalNow();
  SetTablePacket();
  for (;;) {
    int64_t m = Ante;
    int bettors = 0;
    for (int s = 1; s <= Seats; ++s)
      if (const TTourneyPlayer* p = Seat[static_cast<size_t>(s)]; p && p->Bet > 0) {
        m = std::min(m, p->Bet);
        ++bettors;
      }
    if (bettors == 0 || m <= 0) break;
    if (NPot > kTrnyPots) break;  // ten seats never need a tenth pot
    TStringList lines;
    for (int s = 1; s <= Seats; ++s) {
      TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
      if (!p || p->Bet <= 0) continue;
      p->Bet -= m;
      Pot[static_cast<size_t>(NPot)] += m;
      PotIn[static_cast<size_t>(s)][static_cast<size_t>(NPot)] += m;
      p->Pots = NPot;
      lines.Add("Seat" + IntToStr(s) + "=" + FormatAmount(Money(m)));
    }
    Delay(500);
    PlayerServices().SendBetCollection(tableID_, kTourneyType, NPot, lines);
    Delay(500);
    int left = 0;
    for (int s = 1; s <= Seats; ++s)
      if (const TTourneyPlayer* p = Seat[static_cast<size_t>(s)]; p && p->Bet > 0) ++left;
    if (left > 1 && NPot < kTrnyPots) {
      ++NPot;
      continue;
    }
    break;
  }
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p || p->Bet <= 0) continue;
    p->Chips += p->Bet;
    RecordLine(lkHHRefunded, {p->Player, MoneyText(p->Bet)});
    p->Bet = 0;
  }
  SetTablePacket();
}

// ---- round helpers -------------------------------------------------------------------

bool TTourneyTable::BettingRoundDone() const {
  int64_t a = 0;
  for (int s = 1; s <= Seats; ++s)
    if (const TTourneyPlayer* p = Seat[static_cast<size_t>(s)]; p && !p->Moved)
      a = std::max(a, p->Bet);
  int able = 0;
  bool allHadTurn = true;
  for (int s = 1; s <= Seats; ++s) {
    const TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p || p->Moved) continue;
    const bool canAct = p->HoldsCards() && p->Chips > 0;
    if (canAct && p->Bet != a) return false;
    if (canAct) ++able;
    if (!p->HadTurn) allHadTurn = false;
  }
  return allHadTurn || able < 2;
}

int64_t TTourneyTable::MaxCoverable() const {
  int64_t best = 0;
  for (int s = 1; s <= Seats; ++s) {
    const TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p || s == Turn || !p->HoldsCards()) continue;
    if (p->Chips > 0) return kNoLimit;
    best = std::max(best, p->Bet);
  }
  return best;
}

bool TTourneyTable::FoldShowAllowed() const {
  int64_t b = 0;
  for (int s = 1; s <= Seats; ++s)
    if (const TTourneyPlayer* p = Seat[static_cast<size_t>(s)]; p && !p->Moved)
      b = std::max(b, p->Bet);
  int others = 0;
  for (int s = 1; s <= Seats; ++s) {
    const TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p || s == Turn || p->Moved || !p->HoldsCards() || p->Chips <= 0) continue;
    if (p->Bet < b) return false;
    ++others;
  }
  return others < 2;
}

void TTourneyTable::ShowHeldCards() {
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p || !p->HoldsCards()) continue;
    p->Show = true;
    p->Summary.ShowCards = CardsText(p->Cards);
    PlayerServices().SendCards(tableID_, kTourneyType, p->Cards, s, Com7);
  }
}

bool TTourneyTable::AllInShowdown() const {
  int holding = 0, withChips = 0;
  for (int s = 1; s <= Seats; ++s)
    if (const TTourneyPlayer* p = Seat[static_cast<size_t>(s)]; p && p->HoldsCards()) {
      ++holding;
      if (p->Chips > 0) ++withChips;
    }
  return holding >= 2 && withChips <= 1;
}

bool TTourneyTable::AllInRunout() const {
  if (Rules->FixedLimit()) return false;
  int withChips = 0;
  for (int s = 1; s <= Seats; ++s)
    if (const TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
        p && p->HoldsCards() && p->Chips > 0)
      ++withChips;
  return withChips < 2;
}

int64_t TTourneyTable::SidePotSlice() const {
  int k = 0;
  int64_t lone = 0;
  for (int s = 1; s <= Seats; ++s)
    if (const TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
        p && p->HoldsCards() && p->Bet > 0) {
      ++k;
      lone = p->Bet;
    }
  if (k == 1) {
    int64_t folded = 0;
    for (int s = 1; s <= Seats; ++s)
      if (const TTourneyPlayer* p = Seat[static_cast<size_t>(s)]; p && !p->HoldsCards())
        folded = std::max(folded, p->Bet);
    folded = std::min(folded, lone);
    if (folded > 0) return folded;
  } else if (k > 1) {
    int64_t smallest = 0;
    for (int s = 1; s <= Seats; ++s) {
      const TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
      if (p && p->HoldsCards() && p->Bet > 0 && p->Chips == 0 &&
          (smallest == 0 || p->Bet < smallest))
        smallest = p->Bet;
    }
    if (smallest > 0) return smallest;
  }
  int64_t smallest = kNoLimit;
  for (int s = 1; s <= Seats; ++s)
    if (const TTourneyPlayer* p = Seat[static_cast<size_t>(s)]; p && p->HoldsCards() && p->Bet > 0)
      smallest = std::min(smallest, p->Bet);
  return smallest;
}

void TTourneyTable::SendNextMoves() {
  if (Turn < 1 || Turn > Seats) return;
  for (int k = 0; k < Seats; ++k) {
    const int s = (Turn - 1 + k) % Seats + 1;
    const TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p || p->SitoutStart != 0 || !p->HoldsCards() || p->Chips <= 0 || p->HadTurn) continue;
    PlayerServices().SendNextMove(p->Player, tableID_, kTourneyType,
                                  Money(std::min(CurrentBet - p->Bet, p->Chips)));
  }
}

// Folds a seat: cards cleared, the client's ghost cards, the summary's "Folded on".
void TTourneyTable::FoldSeat(int seat) {
  TTourneyPlayer& p = *Seat[static_cast<size_t>(seat)];
  p.Cards.fill(cdNone);
  PlayerServices().SendFoldCards(p.Player, tableID_, kTourneyType, true);
  LanguageTexts folded;
  FillLanguageSlotsFromVar(folded, lkHHFolded);
  for (int i = 0; i < kTrnySlots; ++i)
    p.Summary.Action[static_cast<size_t>(i)] =
        FillPlaceholders(folded[static_cast<size_t>(i)], {HandEnds[static_cast<size_t>(i)]});
  PlayerServices().SendCards(tableID_, kTourneyType, THoleCards{}, seat, Com7);
}

// ---- betting round -------------------------------------------------------------------

int TTourneyTable::BettingRound() {
  int result = 0;
  for (int s = 1; s <= Seats; ++s)
    if (const TTourneyPlayer* p = Seat[static_cast<size_t>(s)]; p && p->HoldsCards()) ++result;
  OpenRound();
  const bool suspend = tourney_->SuspendChatAllIn();
  while (!BettingRoundDone()) {
    Turn = Turn % Seats + 1;
    TTourneyPlayer* p = Seat[static_cast<size_t>(Turn)];
    // A player all in has nothing left to decide: his turn passes, sitting out or not.
    if (p && p->HoldsCards() && p->Chips > 0 && !TakeRoundTurn(*p, suspend, result)) return result;
    if (p) p->HadTurn = true;
    if (result <= 1) break;
  }
  const bool someonePlays = FoldAwayPlayers(result);
  GatherRound(someonePlays);
  return result;
}

// Who acts first and what the round's bets start from.
void TTourneyTable::OpenRound() {
  IsBringIn = CanDoubleBet = DoubleBet = false;
  if (Rules->Stud()) {
    LastRaise = 0;
    CurrentBet = 0;
    if (Street == 3) {
      IsBringIn = true;
      BringInPos = Rules->Razz() ? RazzBringInSeat() : StudBringInSeat();
      Turn = BringInPos - 1;
      for (int s = 1; s <= Seats; ++s)
        if (TTourneyPlayer* p = Seat[static_cast<size_t>(s)]) {
          p->LastPosition = Turn - s;
          if (p->LastPosition < 1) p->LastPosition += Seats;
        }
    } else {
      Turn = (Rules->Razz() ? RazzFirstToAct() : StudFirstToAct()) - 1;
      if (!Rules->Razz() && !Rules->HiLo() && Street == 4 && StudOpenPair()) {
        CanDoubleBet = true;
        DealerChat(lkDealerStudPair, {}, false);
      }
    }
  } else if (Rules->SixPlus()) {
    LastRaise = Ante;
    Turn = Dealer;
    CurrentBet = PreFlop ? Ante : 0;
  } else {
    LastRaise = BigBlind;
    if (PreFlop) {
      CurrentBet = BigBlind;
      Turn = BBPos;
    } else {
      CurrentBet = 0;
      Turn = Dealer;
    }
  }
  if (Turn < 0) Turn = 0;
  for (int s = 1; s <= Seats; ++s)
    if (TTourneyPlayer* p = Seat[static_cast<size_t>(s)]) p->HadTurn = false;
  PartialRaise = false;
  NRaises = 0;
}

// The turn of the player at seat Turn; result counts down the players left in. False when
// the table closes during it.
bool TTourneyTable::TakeRoundTurn(TTourneyPlayer& player, bool suspend, int& result) {
  TTourneyPlayer* p = &player;
  SendNextMoves();
  SetTablePacket();
  PlayerServices().SendHotSeat(tableID_, kTourneyType, Turn);
  int64_t amount;
  if (p->SitoutStart != 0) {
    if (IsBringIn) {
      CurrentBet = BringIn;
      amount = std::min(BringIn, p->Chips);
      SendLine(amount == p->Chips ? lkHHBringsInAllIn : lkHHBringsIn,
               {p->Player, MoneyText(amount)});
      p->Action = paBringIn;
    } else {
      SendLine(lkHHFolds, {p->Player});
      p->Action = paFold;
      amount = -1;
    }
  } else {
    amount = PlayerAction();
  }
  IsBringIn = false;
  if (tourney_->GameStatus() == tsClosing || stopping_.load()) return false;
  std::string sound;
  if (amount < 0) {
    if (p->Show) {
      const THoleCards shown = HideDownCards(p->Cards, p->ShowMask);
      p->Summary.ShowCards = CardsText(shown);
      PlayerServices().SendCards(tableID_, kTourneyType, shown, Turn, Com7);
      SendChips("", Turn, 0, p->Action, p->Action);
      WaitAndServe(2000);
      p->Show = false;
    }
    FoldSeat(Turn);
    --result;
  } else {
    p->Bet += amount;
    PlayerServices().SendBet(tableID_, kTourneyType, Turn, Money(p->Bet));
    if (p->Bet > CurrentBet) CurrentBet = p->Bet;
    p->Chips -= amount;
    SendTotalNow();
    sound = amount > 0 ? "Bet" : "Check";
  }
  const TPlayerAction taken = p->Action;
  if (p->Action != paAllIn) p->Action = paNone;
  if (p->SitoutStart != 0) p->Action = paSit;
  SendChips(sound, Turn, 2000, taken, p->Action);
  if (p->Chips == 0 && p->HoldsCards() && suspend)
    PlayerServices().SendSuspendChat(tableID_, kTourneyType, true);
  SetTablePacket();
  return true;
}

bool TTourneyTable::FoldAwayPlayers(int& result) {
  // Sitting-out players with chips fold once someone still holding cards is playing; an
  // all-in one keeps his cards: he has nothing left to decide and his chips are in the pots.
  // When everyone folded to an away player he keeps his cards and wins the pot.
  bool someonePlays = false;
  for (int s = 1; s <= Seats; ++s)
    if (const TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
        p && p->SitoutStart == 0 && p->HoldsCards())
      someonePlays = true;
  if (someonePlays) {
    for (int s = 1; s <= Seats; ++s) {
      TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
      if (!p || p->SitoutStart == 0 || !p->HoldsCards() || p->Chips == 0) continue;
      SendLine(lkHHFolds, {p->Player});
      FoldSeat(s);
      SendChips("", s, 2000, paFold, paSit);
      --result;
    }
  }
  return someonePlays;
}

// The round's bets into the pots, side pot by side pot, then what nobody called back.
void TTourneyTable::GatherRound(bool someonePlays) {
  // Gathering, from the smallest all-in slice up.
  for (;;) {
    int bettors = 0;
    for (int s = 1; s <= Seats; ++s)
      if (const TTourneyPlayer* p = Seat[static_cast<size_t>(s)]; p && p->Bet > 0) ++bettors;
    if (bettors <= 1) break;
    for (int s = 1; s <= Seats; ++s) {
      const TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
      if (p && p->Chips == 0 && p->Bet == 0 && p->Pots == NPot && p->HoldsCards() &&
          NPot < kTrnyPots) {
        ++NPot;
        break;
      }
    }
    const int64_t slice = SidePotSlice();
    if (slice <= 0 || slice == kNoLimit) break;
    TStringList lines;
    for (int s = 1; s <= Seats; ++s) {
      TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
      if (!p || p->Bet <= 0) continue;
      const int64_t take = std::min(p->Bet, slice);
      p->Bet -= take;
      Pot[static_cast<size_t>(NPot)] += take;
      PotIn[static_cast<size_t>(s)][static_cast<size_t>(NPot)] += take;
      p->Pots = NPot;
      lines.Add("Seat" + IntToStr(s) + "=" + FormatAmount(Money(take)));
    }
    if (lines.Empty()) break;
    SetTablePacket();
    WaitAndServe(500);
    PlayerServices().SendBetCollection(tableID_, kTourneyType, NPot, lines);
    WaitAndServe(500);
  }
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p || p->Bet <= 0) continue;
    p->Chips += p->Bet;
    SendLine(lkHHRefunded, {p->Player, MoneyText(p->Bet)});
    p->Bet = 0;
    p->Pots = NPot;
    if (p->Action == paAllIn) p->Action = paNone;
    PlayerServices().SendBet(tableID_, kTourneyType, s, 0);
    SendChips("", s, 0, p->Action, p->Action);
    SendTotalNow();
  }
  if (someonePlays)
    for (int s = 1; s <= Seats; ++s)
      if (TTourneyPlayer* p = Seat[static_cast<size_t>(s)]; p && !p->HoldsCards()) p->Pots = 0;
  if (AllInShowdown()) ShowHeldCards();
  Turn = 0;
  SetTablePacket();
  PlayerServices().SendHotSeat(tableID_, kTourneyType, 0);
  WaitAndServe(500);
}

// ---- one turn ------------------------------------------------------------------------

// The raise bounds of a turn: the fixed-limit rule of the table, the shared bounds for the
// pot, no and cap limits.
void TTourneyTable::RaiseBounds(const TTourneyPlayer& p, int64_t call, int64_t& minTo,
                                int64_t& maxTo) const {
  if (Rules->FixedLimit()) {
    int64_t unit;
    if (Rules->Stud())
      unit = (Street <= 4 && !DoubleBet) ? BigBlind : 2 * BigBlind;
    else
      unit = PreTurn ? BigBlind : 2 * BigBlind;
    minTo = p.Bet + call;
    if (Rules->Stud() && Street == 3 && call == BringIn && LastRaise == 0) minTo = 0;
    minTo += unit;
    int64_t all = p.Chips + p.Bet;
    all = std::min(all, MaxCoverable());
    if (CanDoubleBet) {
      maxTo = std::min(minTo + BigBlind, all);
      minTo = std::min(minTo, maxTo);
    } else {
      if (minTo > all) minTo = all;
      maxTo = minTo;
    }
    return;
  }
  Currency pots = 0;
  for (int k = 1; k <= kTrnyPots; ++k) pots += Pot[static_cast<size_t>(k)];
  const TBetRound r =
      BetRoundOf(*this, LimitTypeOf(GetCurrentGame()), pots, Rules->SixPlus() ? Ante : BigBlind, 1);
  std::vector<TBetSeat> seats(static_cast<size_t>(Seats));
  for (int s = 1; s <= Seats; ++s)
    if (const TTourneyPlayer* q = Seat[static_cast<size_t>(s)])
      seats[static_cast<size_t>(s - 1)] = BetSeatOf(*q);
  const TLegalActions a = LegalActions(r, seats, static_cast<size_t>(Turn - 1));
  minTo = a.MinRaise;
  maxTo = std::min<int64_t>(a.MaxRaise, std::min(p.Chips + p.Bet, MaxCoverable()));
  if (minTo > maxTo) minTo = maxTo;
  if (!a.CanRaise) minTo = maxTo = p.Bet + call;  // no raise: the offer test below fails
}

int64_t TTourneyTable::PlayerAction() {
  TTourneyPlayer& p = *Seat[static_cast<size_t>(Turn)];
  const int seat = Turn;
  const std::string player = p.Player;
  TTournament& t = *tourney_;
  const bool bringTurn = IsBringIn;
  const int64_t bring = bringTurn ? std::min(BringIn, p.Chips) : 0;
  const int64_t call = std::min(CurrentBet - p.Bet, p.Chips);
  int64_t minTo = 0, maxTo = 0;
  RaiseBounds(p, call, minTo, maxTo);
  bool canRaise = (minTo - p.Bet) > call && !(PartialRaise && p.HadTurn);
  if (canRaise && Rules->FixedLimit() && NRaises >= 3) {
    int bettors = 0;
    for (int s = 1; s <= Seats; ++s)
      if (const TTourneyPlayer* q = Seat[static_cast<size_t>(s)]; q && q->Bet > 0) ++bettors;
    if (!(bettors == 2 && !SysVar(vtStrictLimitCap).bValue())) canRaise = false;
  }
  if (!canRaise) minTo = maxTo = 0;

  TButtonsPacket buttons;
  buttons.Button1 = bringTurn ? "Bring" : "Fold";
  buttons.Button2 = bringTurn ? "" : (call > 0 ? "Call" : "Check");
  if (canRaise) {
    buttons.Button3 = (call > 0 || (PreFlop && !bringTurn)) ? "Raise" : "Bet";
    if (CanDoubleBet && maxTo > minTo) buttons.Button4 = buttons.Button3;
  }
  buttons.Preflop = PreFlop;
  buttons.BringIn = Money(bring);
  buttons.Call = Money(call);
  buttons.MinRaise = Money(minTo);
  buttons.MaxRaise = Money(maxTo);
  buttons.Multiple = Money(1);
  if (Rules->FixedLimit()) {
    buttons.IncRaise = Money(maxTo - minTo);
  } else {
    const int64_t unit = Rules->SixPlus() ? Ante : BigBlind;
    buttons.IncRaise = Money(unit);
    buttons.BB = Money(unit);
    buttons.Bet = Money(p.Bet);
    buttons.Pot = Money(PotTotal());
  }
  buttons.TimeBank = t.BankSync() ? 0 : p.TimeBank;

  const bool foldShow = FoldShowAllowed();
  TServicesClockSeat clockSeat(
      tableID_, kTourneyType, player, seat, buttons,
      [&](TLangKey key, std::initializer_list<std::string_view> v) { DealerChat(key, v, false); });
  acting_ = {&p, minTo, maxTo};
  const TTurn turn{.Player = player,
                   .TimeBank = buttons.TimeBank,
                   .ClockSeconds = t.TurnClock(),
                   .WarningSeconds = t.TurnWarning(),
                   .BringTurn = bringTurn,
                   .BringIn = bring,
                   .Call = call,
                   .FoldShow = foldShow,
                   .Raising = call > 0 || (PreFlop && !bringTurn),
                   .Limit = Rules->FixedLimit() ? ltFixedLimit : ltNoLimit};
  return PlayTurn(*this, p, clockSeat, turn);
}

// ---- the turn's side of the table ----------------------------------------------------

std::string TTourneyTable::TurnMoney(int64_t amount) const { return MoneyText(amount); }

TTurnHold TTourneyTable::TurnHold() {
  const TTrnyStatus st = tourney_->GameStatus();
  if (st == tsClosing || stopping_.load()) return thClosing;
  return st == tsPaused ? thPaused : thNone;
}

void TTourneyTable::WaitOutPause() {
  PlayerServices().SendLevelTimer(tableID_, kTourneyType, Level, LevelTimer(), true);
  AwaitUnpause();
  PlayerServices().SendLevelTimer(tableID_, kTourneyType, Level, LevelTimer(), false);
}

bool TTourneyTable::ServeTurnQueue() {
  bool served = false;
  while (HasQueuedPlayers() && SeatQueuedPlayer()) served = true;
  while (ProcessCommand()) served = true;
  ProcessRebuy();
  return served;
}

TTurnOutcome TTourneyTable::RaiseClick(int64_t amount, int64_t& raiseTo) {
  const TTourneyPlayer& p = *acting_.Player;
  const int64_t minTo = acting_.MinTo, maxTo = acting_.MaxTo;
  int64_t target = amount;
  if (maxTo == 0) return toNone;  // no raise offered: the turn offers its buttons again
  if (target == 0) return toFold;
  if (CanDoubleBet) {
    if (target < maxTo) {
      target = minTo;
    } else {
      target = maxTo;
      CanDoubleBet = false;
      DoubleBet = true;
    }
  }
  target = std::clamp(target, minTo, maxTo);
  target = std::min(target, p.Chips + p.Bet);
  raiseTo = target;
  return target <= 0 ? toFold : toRaise;
}

void TTourneyTable::TimedOut() {
  TTourneyPlayer& p = *acting_.Player;
  {  // read by the director's player lists under this lock
    WriteGuard g(tourney_->Lock());
    p.SitoutStart = Now();
  }
  DealerChat(lkDealerHasTimedOut, {p.Player}, false);
  SendLine(lkDealerHasTimedOut, {p.Player});
}

void TTourneyTable::AfterTimeOut() {
  const std::string& player = acting_.Player->Player;
  TButtonsPacket ready;
  ready.Button2 = "Ready";
  PlayerServices().SendButtons(player, tableID_, kTourneyType, ready);
  PlayerServices().SendSitOut(player, tableID_, kTourneyType, false);
}

void TTourneyTable::ReopenBetting() {
  for (int s = 1; s <= Seats; ++s)
    if (TTourneyPlayer* q = Seat[static_cast<size_t>(s)]) q->HadTurn = false;
}

// ---- rebuy offers --------------------------------------------------------------------

void TTourneyTable::OfferRebuys() {
  TTournament& t = *tourney_;
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p || p->Chips != 0 || p->SitoutStart != 0 || p->Resigned) continue;
    Turn = s;
    SetTablePacket();
    PlayerServices().SendPlayerTableMessage(p->Player, tableID_, kTourneyType, "");
    PlayerServices().SendClear(p->Player, tableID_, kTourneyType);
    p->Button.clear();
    PlayerServices().SendHotSeat(tableID_, kTourneyType, s);
    const bool twice = !(t.RebuyThreshold() < t.StartingChips() || t.MaxRebuys() == 1);
    TButtonsPacket b;
    b.Button1 = "Leave";
    b.Button2 = "Rebuy";
    b.Button3 = twice ? "Double Rebuy" : "";
    PlayerServices().SendButtons(p->Player, tableID_, kTourneyType, b);
    DealerChat(lkDealerSecondsRebuy, {p->Player, IntToStr(t.TurnClock())}, false);
    int64_t deadline = GetTickCount64() + static_cast<int64_t>(std::max(0, t.TurnClock())) * 1000;
    while (!stopping_.load()) {
      const TTrnyStatus st = t.GameStatus();
      if (st == tsClosing) break;
      if (st == tsPaused) {
        PlayerServices().SendLevelTimer(tableID_, kTourneyType, Level, LevelTimer(), true);
        const int64_t pausedAt = GetTickCount64();
        AwaitUnpause();
        deadline += GetTickCount64() - pausedAt;
        PlayerServices().SendLevelTimer(tableID_, kTourneyType, Level, LevelTimer(), false);
      }
      bool served = false;
      while (HasQueuedPlayers() && SeatQueuedPlayer()) served = true;
      while (ProcessCommand()) served = true;
      if (!p->Button.empty() || GetTickCount64() >= deadline) break;
      AwaitInput(served, deadline);
    }
    PlayerServices().SendClear(p->Player, tableID_, kTourneyType);
    Turn = 0;
    SetTablePacket();
    PlayerServices().SendHotSeat(tableID_, kTourneyType, 0);
    if (p->Button.find("Rebuy") != std::string::npos) {
      p->Cards.fill(cdNone);
      p->Rebuy = true;
      ProcessRebuy();
      if (p->Chips > 0 && p->Button == "Double Rebuy") {
        p->Rebuy = true;
        ProcessRebuy();
      }
    }
    p->Button.clear();
  }
}

}  // namespace zr

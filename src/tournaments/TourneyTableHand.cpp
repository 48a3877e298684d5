// One tournament hand: the waits before it, the level and blinds, the button, the deal and
// the streets, the pots and the hand's end. Table thread only; every wait serves the
// table's queues, and a wait that answers false (stopping, tournament closing) ends the
// hand where it stands.
#include <algorithm>
#include <vector>

#include "accounts/CallbackQueue.h"
#include "cards/HandCache.h"
#include "cards/HandText.h"
#include "cards/PRNG.h"
#include "foundation/DateText.h"
#include "foundation/GameTypes.h"
#include "foundation/Json.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "platform/Clock.h"
#include "ring/PlayerServices.h"
#include "tournaments/ICMChop.h"
#include "tournaments/TourneyTable.h"

namespace zr {

namespace {

Currency Money(int64_t chips) { return chips * kCurrencyUnit; }

LanguageTexts Texts(TLangKey key, std::initializer_list<std::string_view> values) {
  LanguageTexts t;
  FillLanguageSlotsFromVar(t, key);
  FillPlaceholders(t, values);
  return t;
}

}  // namespace

// ---- small helpers -------------------------------------------------------------------

int TTourneyTable::NextOccupied(int seat) const {
  for (int k = 1; k <= Seats; ++k) {
    const int s = (seat - 1 + k) % Seats + 1;
    if (Seat[static_cast<size_t>(s)]) return s;
  }
  return 0;
}

void TTourneyTable::RecordTexts(const LanguageTexts& t) {
  for (int i = 0; i < kTrnySlots; ++i)
    HHList[static_cast<size_t>(i)].Add(t[static_cast<size_t>(i)]);
  HandHistory(t[0]);
}

void TTourneyTable::SendAndClearHistory() {
  SendHistoryLines();
  for (auto& l : HHList) l.Clear();
}

void TTourneyTable::SendHandHelper(int seat) {
  const TTourneyPlayer* p = Seat[static_cast<size_t>(seat)];
  if (!p || !p->HoldsCards()) return;
  const HandValue high = SeatHighValue(seat);
  const LowValue low = (Rules->HiLo() || Rules->Razz()) ? SeatLowValue(seat) : 0;
  PlayerServices().SendHandHelper(p->Player, tableID_, kTourneyType, Rules->SixPlus(), low, high);
}

std::string TTourneyTable::PotName(int pot, int slot, int kind) const {
  static const TLangKey keys[3][3] = {
      {lkDealerPot, lkDealerMainPot, lkDealerSidePot},
      {lkDealerPotHi, lkDealerMainPotHi, lkDealerSidePotHi},
      {lkDealerPotLo, lkDealerMainPotLo, lkDealerSidePotLo},
  };
  const auto& k = keys[std::clamp(kind, 0, 2)];
  if (NPot <= 1) return LangVar(k[0]).Value(slot);
  if (pot == 1) return LangVar(k[1]).Value(slot);
  return LangVar(k[2]).Value(slot) + " " + IntToStr(pot - 1);
}

// ---- the level -----------------------------------------------------------------------

void TTourneyTable::LoadLevel() {
  TTournament& t = *tourney_;
  TTourneyLevel cur, next;
  if (!Notices().CurrentBlinds(*this, cur)) {
    // Without a director the tournament's own level arrays give the stakes.
    ReadGuard g(t.Lock());
    const int level = std::max(1, static_cast<int>(t.Level()));
    auto at = [&](const std::vector<int32_t>& v, int l) -> int64_t {
      if (v.empty()) return 0;
      return v[static_cast<size_t>(std::clamp(l - 1, 0, static_cast<int>(v.size()) - 1))];
    };
    cur.Level = level;
    cur.SmallBlind = at(t.SmallBlinds, level);
    cur.BigBlind = at(t.BigBlinds, level);
    cur.Ante = at(t.Antes, level);
    cur.BringIn = cur.BigBlind * t.BringInPercent() / 100;
    cur.Game = GetCurrentGame();
    next.SmallBlind = at(t.SmallBlinds, level + 1);
    next.BigBlind = at(t.BigBlinds, level + 1);
    next.Ante = at(t.Antes, level + 1);
  } else {
    Notices().NextBlinds(*this, next);
  }
  Level = cur.Level;
  SmallBlind = cur.SmallBlind;
  BigBlind = cur.BigBlind;
  Ante = cur.Ante;
  BringIn = cur.BringIn;
  NextSB = next.SmallBlind;
  NextBB = next.BigBlind;
  NextAnte = next.Ante;
  const bool newGame = !cur.Game.empty() && cur.Game != GetCurrentGame();
  if (newGame) {
    NewGameType(cur.Game);
    LanguageTexts text;
    for (int i = 0; i < kTrnySlots; ++i)
      text[static_cast<size_t>(i)] =
          FillPlaceholders(LangVar(lkDealerNewMixGame).Value(i), {GameTypeText(cur.Game, i)});
    LanguageTexts speaker;
    FillLanguageSlotsFromVar(speaker, lkReservedSystem);
    PlayerServices().SendTableChat(tableID_, kTourneyType, SysVar(vtChatColorSystem).sValue(),
                                   false, text, speaker, "");
  }
  if (Rules->Stud()) {
    BringIn = std::max<int64_t>(BringIn, 1);
    Ante = std::max<int64_t>(Ante, 1);
  } else if (Rules->SixPlus()) {
    Ante = std::max<int64_t>(Ante, 1);
    SmallBlind = BigBlind = 0;
  } else {
    if (SmallBlind == 0) SmallBlind = 1;
    if (BigBlind == 0) BigBlind = 2;
  }
  if (Rules->FixedLimit()) {
    const std::string stakes = IntToStr(BigBlind) + " / " + IntToStr(2 * BigBlind);
    if (Ante >= 1)
      DealerChat(lkDealerNewStakessAnte, {stakes, IntToStr(Ante)}, false);
    else
      DealerChat(lkDealerNewStakes, {stakes}, false);
  } else {
    const std::string blinds =
        Rules->SixPlus() ? std::string("0 / 0") : IntToStr(SmallBlind) + " / " + IntToStr(BigBlind);
    if (Ante >= 1)
      DealerChat(lkDealerNewBlindsAnte, {blinds, IntToStr(Ante)}, false);
    else
      DealerChat(lkDealerNewBlinds, {blinds}, false);
  }
  PlayerServices().SendTableBanners(tableID_, kTourneyType);
  if (newGame)
    PlayerServices().SendTableGame(tableID_, kTourneyType, ShortType(), false, ShortLimit());
}

// ---- blinds --------------------------------------------------------------------------

void TTourneyTable::PostBlind(int seat, int64_t amount, TLangKey line, TLangKey allInLine,
                              TPlayerAction blind, int timeMs) {
  TTourneyPlayer& p = *Seat[static_cast<size_t>(seat)];
  p.Bet = std::min(amount, p.Chips);
  p.Chips -= p.Bet;
  RecordTexts(Texts(p.Chips == 0 ? allInLine : line,
                    {p.Player, blind == paBlind ? FormatAmount(Money(p.Bet)) : IntToStr(p.Bet)}));
  SetTablePacket();
  PlayerServices().SendBet(tableID_, kTourneyType, seat, Money(p.Bet));
  p.Action = p.SitoutStart != 0 && blind != paBlind ? paSit : (p.Chips == 0 ? paAllIn : paNone);
  SendChips("Bet", seat, timeMs, p.Action, blind);
  if (p.Chips == 0 && tourney_->SuspendChatAllIn())
    PlayerServices().SendSuspendChat(tableID_, kTourneyType, true);
}

// Moves the button, posts the antes and blinds (steps 21 to 24). False: the hand ends.
bool TTourneyTable::OpenHand(int n) {
  if (Rules->Stud()) {
    ClearMoved();
    PostAntes();
    SetTablePacket();
    PlayerServices().SendTable(tableID_, kTourneyType, false);
    return Delay(500);
  }
  // The button goes to the next occupied seat whose player has not just arrived.
  int d = NextOccupied(Dealer);
  if (d == 0) return false;
  const int start = d;
  while (Seat[static_cast<size_t>(d)]->Moved) {
    d = NextOccupied(d);
    if (d == start) {
      ClearMoved();
      break;
    }
  }
  Dealer = d;
  for (int s = 1; s <= Seats; ++s)
    if (TTourneyPlayer* p = Seat[static_cast<size_t>(s)]) {
      p->LastPosition = Dealer - s + 1;
      if (p->LastPosition < 1) p->LastPosition += Seats;
    }
  SetTablePacket();
  PlayerServices().SendDealer(tableID_, kTourneyType, Dealer);
  RecordTexts(Texts(lkHHHasButton, {Seat[static_cast<size_t>(Dealer)]->Player}));
  if (!Delay(1500)) return false;

  if (Rules->SixPlus()) {
    for (int k = 1; k <= Seats; ++k) {
      const int s = (Dealer - 1 + k) % Seats + 1;
      if (TTourneyPlayer* p = Seat[static_cast<size_t>(s)]) p->Moved = false;
    }
    PostAntes();
    SetTablePacket();
    PlayerServices().SendTable(tableID_, kTourneyType, false);
    if (!Delay(500)) return false;
    PostBlind(Dealer, Ante, lkHHPostsBB6, lkHHPostsBB6AllIn, paBlind, 1500);
    BBPos = Dealer;
    UTGPos = NextOccupied(BBPos);
    return true;
  }

  int sb = Dealer;
  if (n > 2) {
    sb = NextOccupied(Dealer);
    const int from = sb;
    while (Seat[static_cast<size_t>(sb)]->Moved) {
      sb = NextOccupied(sb);
      if (sb == from) {
        ClearMoved();
        break;
      }
    }
  }
  for (int k = 1; k <= Seats; ++k) {
    const int s = (sb - 1 + k) % Seats + 1;
    if (TTourneyPlayer* p = Seat[static_cast<size_t>(s)]) p->Moved = false;
    if (s == Dealer) break;
  }
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p || !p->Moved) continue;
    const LanguageTexts t = Texts(lkDealerPlaysAfter, {p->Player});
    DealerChat(lkDealerPlaysAfter, {p->Player}, false);
    RecordTexts(t);
  }
  BBPos = NextOccupied(sb);
  if (BBPos == Dealer) {
    BBPos = sb;
    sb = Dealer;
  }
  if (Ante > 0) {
    PostAntes();
    SetTablePacket();
    PlayerServices().SendTable(tableID_, kTourneyType, false);
    if (!Delay(500)) return false;
  }
  PostBlind(sb, SmallBlind, lkHHPostsSB, lkHHPostsSBAllIn, paSB, 2000);
  SendTotalNow();
  SetTablePacket();
  if (!Delay(500)) return false;
  PostBlind(BBPos, BigBlind, lkHHPostsBB, lkHHPostsBBAllIn, paBB, 2000);
  SendTotalNow();
  SetTablePacket();
  if (!Delay(500)) return false;
  UTGPos = NextOccupied(BBPos);
  return true;
}

// ---- the deal ------------------------------------------------------------------------

void TTourneyTable::DealTo(TTourneyPlayer& p, int slot, bool faceUp) {
  const CardNumber c = NextCard();
  p.Cards[static_cast<size_t>(slot - 1)] = c;
  const std::string text = CardText(c);
  if (p.Summary.Cards.empty()) {
    p.Summary.Cards = "[" + text;
    p.Summary.ShowCards = std::string("[") + (faceUp ? text : "??");
  } else {
    p.Summary.Cards += " " + text;
    p.Summary.ShowCards += " " + (faceUp ? text : std::string("??"));
  }
}

int TTourneyTable::DealHoleCards(int n) {
  int count = 0;
  std::vector<int> order;
  if (Rules->Stud()) {
    for (int s = 1; s <= Seats; ++s) order.push_back(s);
  } else {
    for (int k = 1; k <= Seats; ++k) order.push_back((Dealer - 1 + k) % Seats + 1);
  }
  const int cards = Rules->Omaha() ? Rules->HoleCards() : 2;
  int dealtPlayers = 0;
  for (int c = 1; c <= cards; ++c) {
    dealtPlayers = 0;
    for (int s : order) {
      TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
      if (!p || p->Moved) continue;
      if (!Rules->Stud() && dealtPlayers >= n) break;
      ++dealtPlayers;
      if (c == 1) {
        ++p->Hands;
        if (!Rules->Stud()) ++p->FlopHands;
        ++count;
      }
      DealTo(*p, c, false);
    }
  }
  RecordTexts(Texts(lkHHHoleCards, {IntToStr(count)}));
  SendAndClearHistory();
  std::string seats;
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p || p->Moved || !p->HoldsCards()) continue;
    seats += IntToStr(s % 10);
    THoleCards shown = p->Cards;
    shown[6] = cdNone;
    PlayerServices().SendECards(p->Player, tableID_, kTourneyType, GetHandNumber(), shown, false);
    const HandValue high = SeatHighValue(s);
    const LowValue low = Rules->Razz() ? SeatLowValue(s) : 0;
    PlayerServices().SendHandHelper(p->Player, tableID_, kTourneyType, Rules->SixPlus(), low, high);
  }
  SetTablePacket();
  PlayerServices().SendDeal(tableID_, kTourneyType, seats);
  return count;
}

// The streets after the deal; answers false when a wait ended the hand.
bool TTourneyTable::PlayStreets() {
  if (Rules->Courchevel()) {
    Board[0] = NextCard();
    for (int s = 1; s <= Seats; ++s) SendHandHelper(s);
    SetTablePacket();
    PlayerServices().SendPreFlop(tableID_, kTourneyType, Board[0]);
    RecordTexts(Texts(lkHHPreFlop, {CardText(Board[0])}));
    SendAndClearHistory();
  }
  return zr::PlayStreets(*this, *Rules);
}

// ---- the streets (IStreetTable) ------------------------------------------------------

void TTourneyTable::StreetHeader(TLangKey header, TLangKey end) {
  FillLanguageSlotsFromVar(HandEnds, end);
  HistoryNow(Texts(header, {}));
}

// Third street: the first card up to every seat holding cards.
void TTourneyTable::DealThirdStreet() {
  StreetHeader(lkHH3rdStreet, lkHHEndStreet3);
  TStreetCards up{};
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p || p->Moved || !p->HoldsCards()) continue;
    DealTo(*p, 3, true);
    up[static_cast<size_t>(s - 1)] = p->Cards[2];
    SendHandHelper(s);
    RecordTexts(Texts(lkHHDealt, {p->Player, "[" + CardText(p->Cards[2]) + "]"}));
  }
  SendAndClearHistory();
  SetTablePacket();
  PlayerServices().SendStreet(tableID_, kTourneyType, 3, up);
}

// Fourth to sixth street: one more card up each.
void TTourneyTable::DealStudUpCards() {
  static const TLangKey headers[] = {lkHH4thStreet, lkHH5thStreet, lkHH6thStreet};
  static const TLangKey ends[] = {lkHHEndStreet4, lkHHEndStreet5, lkHHEndStreet6};
  ++Street;
  StreetHeader(headers[Street - 4], ends[Street - 4]);
  if (Street >= 5) PreTurn = false;
  TStreetCards up{};
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p || p->Moved || !p->HoldsCards()) continue;
    DealTo(*p, Street, true);
    up[static_cast<size_t>(s - 1)] = p->Cards[static_cast<size_t>(Street - 1)];
    const HandValue high = SeatHighValue(s);
    const LowValue low = (Rules->Razz() || (Rules->HiLo() && Street >= 5)) ? SeatLowValue(s) : 0;
    PlayerServices().SendHandHelper(p->Player, tableID_, kTourneyType, false, low, high);
    RecordTexts(
        Texts(lkHHDealt, {p->Player, "[" + CardText(up[static_cast<size_t>(s - 1)]) + "]"}));
  }
  SendAndClearHistory();
  SetTablePacket();
  PlayerServices().SendStreet(tableID_, kTourneyType, Street, up);
}

// Seventh street: one card down each, or one community card for all when too few are left
// for one each.
void TTourneyTable::DealStudRiver(int in) {
  Street = 7;
  FillLanguageSlotsFromVar(HandEnds, lkHHEndRiver);
  Com7 = (53 - CardPtr) < in ? NextCard() : cdNone;
  HistoryNow(Texts(lkHHRiver, {Com7 ? CardText(Com7) : std::string()}));
  TStreetCards up{};
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p || p->Moved || !p->HoldsCards()) continue;
    if (Com7) {
      p->Cards[6] = Com7;
      p->Summary.Cards += " " + CardText(Com7);
      p->Summary.ShowCards += " " + CardText(Com7);
    } else {
      DealTo(*p, 7, false);
    }
    up[static_cast<size_t>(s - 1)] = cdFaceDown;
    const THoleCards mine = {p->Cards[0], p->Cards[1], p->Cards[6], 0, 0, 0, 0};
    PlayerServices().SendECards(p->Player, tableID_, kTourneyType, GetHandNumber(), mine, false);
    SendHandHelper(s);
  }
  SetTablePacket();
  if (Com7)
    PlayerServices().SendRiver(tableID_, kTourneyType, 0, Com7);
  else
    PlayerServices().SendStreet(tableID_, kTourneyType, 7, up);
}

// Before a board card while the rest runs out all in: the pause that lets it be seen.
void TTourneyTable::AllInPause() {
  if (AllInRunout()) SleepMs(std::clamp(SysVar(vtAllInPause).iValue(), 0, 10) * 1000);
}

void TTourneyTable::DealFlop() {
  AllInPause();
  FillLanguageSlotsFromVar(HandEnds, lkHHEndFlop);
  for (int s = 1; s <= Seats; ++s)
    if (TTourneyPlayer* p = Seat[static_cast<size_t>(s)]; p && p->HoldsCards()) ++p->Flops;
  std::string flop;
  for (int k = Rules->Courchevel() ? 1 : 0; k < 3; ++k) {
    Board[static_cast<size_t>(k)] = NextCard();
    flop += (flop.empty() ? "" : " ") + CardText(Board[static_cast<size_t>(k)]);
  }
  for (int s = 1; s <= Seats; ++s) SendHandHelper(s);
  SetTablePacket();
  PlayerServices().SendFlop(tableID_, kTourneyType, 0, Rules->Courchevel(), Board[0], Board[1],
                            Board[2]);
  HistoryNow(Texts(lkHHFlop, {flop}));
}

// The turn or the river: one board card.
void TTourneyTable::DealBoardCard(bool river) {
  AllInPause();
  FillLanguageSlotsFromVar(HandEnds, river ? lkHHEndRiver : lkHHEndTurn);
  const CardNumber c = Board[river ? 4 : 3] = NextCard();
  for (int s = 1; s <= Seats; ++s) SendHandHelper(s);
  SetTablePacket();
  if (river)
    PlayerServices().SendRiver(tableID_, kTourneyType, 0, c);
  else
    PlayerServices().SendTurn(tableID_, kTourneyType, 0, c);
  HistoryNow(Texts(river ? lkHHRiver : lkHHTurn, {CardText(c)}));
}

bool TTourneyTable::DealStreet(const TStreet& street, int left) {
  switch (street.Kind) {
    case skFirst: {
      FillLanguageSlotsFromVar(HandEnds, lkHHEndPreFlop);
      Street = 3;
      if (Rules->Stud()) DealThirdStreet();
      const int perSeat = Rules->Holdem() ? 50 : (Rules->Stud() ? 75 : 100);
      if (!Delay(Seats * perSeat + 1000)) return false;
      PreFlop = PreTurn = true;
      return true;
    }
    case skStudUp:
      DealStudUpCards();
      return true;
    case skStudRiver:
      DealStudRiver(left);
      return true;
    case skFlop:
      DealFlop();
      return true;
    case skTurn:
      DealBoardCard(false);
      return true;
    case skRiver:
      DealBoardCard(true);
      return true;
  }
  return true;
}

int TTourneyTable::BetStreet(const TStreet& street) {
  const int in = BettingRound();
  if (street.Kind == skFirst) PreFlop = false;
  if (street.Kind == skFlop) PreTurn = false;
  return in;
}

bool TTourneyTable::EndStreet(const TStreet& street) {
  if (street.Kind == skFirst) return tourney_->GameStatus() != tsClosing && !stopping_.load();
  return WaitAndServe(1000);
}

// ---- pots ----------------------------------------------------------------------------

// The chips of the hand's pots as the pot functions see them.
TPotTable TTourneyTable::PotBoard() const {
  TPotTable board;
  board.Seats = Seats;
  board.NPot = std::clamp(NPot, 1, kTrnyPots);
  for (int n = 1; n <= kTrnyPots; ++n) board.Pot[n] = Pot[static_cast<size_t>(n)];
  for (int s = 1; s <= Seats; ++s) {
    const TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p) continue;
    TPotSeat& ps = board.Seat[s];
    ps.Chips = p->Chips;
    ps.Live = p->HoldsCards();
    ps.Pots = p->Pots;
    for (int n = 1; n <= kTrnyPots; ++n)
      ps.PotChips[n] = PotIn[static_cast<size_t>(s)][static_cast<size_t>(n)];
  }
  return board;
}

bool TTourneyTable::AwardPots(
    std::array<bool, kTrnyMaxSeats + 1>& wonSomething,
    std::array<std::array<bool, kTrnyPots + 1>, kTrnyMaxSeats + 1>& wonPot, int64_t& total) {
  PlayerServices().SendSuspendChat(tableID_, kTourneyType, false);
  TSeatHands hands{};
  for (int s = 1; s <= Seats; ++s) {
    hands[s].High = SeatHighValue(s);
    hands[s].Low = SeatLowValue(s);
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p) continue;
    if (!p->Summary.Cards.empty()) {
      p->Summary.Cards += "]";
      p->Summary.ShowCards += "]";
    }
    if (p->HoldsCards()) FillLanguageSlotsFromVar(p->Summary.Action, lkHHWithoutShowdown);
  }
  total = 0;
  awarded_ = {&wonSomething, &wonPot, &total};
  TAwardRules rules;
  rules.Split = AwardSplit();
  rules.Stud = Rules->Stud();
  rules.Button = Dealer;
  rules.BringInPos = BringInPos;
  rules.MinChip = 1;
  const bool paid = AwardBoard(*this, PotBoard(), hands, rules);
  awarded_ = {};
  return paid;
}

TPotSplit TTourneyTable::AwardSplit() const {
  return Rules->Razz() ? psLow : Rules->HiLo() ? psHiLo : psHigh;
}

// ---- the steps of a pot's award (IPotAwardTable) -------------------------------------

void TTourneyTable::DealerSays(const LanguageTexts& lines, bool chips) {
  LanguageTexts speaker;
  FillLanguageSlotsFromVar(speaker, lkReservedDealer);
  PlayerServices().SendTableChat(tableID_, kTourneyType, SysVar(vtChatColorDealer).sValue(), chips,
                                 lines, speaker, "");
}

bool TTourneyTable::OpensAward(const TPotAward& a) {
  int64_t& pot = Pot[static_cast<size_t>(a.Pot)];
  *awarded_.Total += pot;
  if (pot <= 0) return false;
  if (a.Kind != akUnpaid) return true;
  // Never reached while every chip gathered is counted: chips nobody put in and nobody can
  // win go to the first seat, so none can vanish.
  for (int s = 1; s <= Seats; ++s)
    if (TTourneyPlayer* p = Seat[static_cast<size_t>(s)]) {
      p->Chips += pot;
      pot = 0;
      SetTablePacket();
      SendChips("", s, 0, p->Action, p->Action);
      break;
    }
  return false;
}

bool TTourneyTable::RefundsPot(const TPotAward& a) {
  int64_t& pot = Pot[static_cast<size_t>(a.Pot)];
  TStringList lines;
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    const int64_t back = a.Share[s] + a.LoShare[s];
    if (!p || back <= 0) continue;
    p->Chips += back;
    pot -= back;
    SendLine(lkHHRefunded, {p->Player, FormatAmount(Money(back))});
    lines.Add("Seat" + IntToStr(s) + "=" + FormatAmount(Money(back)));
  }
  if (lines.Empty()) return true;
  PlayerServices().SendPotAward(tableID_, kTourneyType, a.Pot, lines, 1);
  SetTablePacket();
  for (int s = 1; s <= Seats; ++s)
    if (TTourneyPlayer* p = Seat[static_cast<size_t>(s)]) SendChips("", s, 0, p->Action, p->Action);
  return WaitAndServe(500);
}

// The winner of an uncontested pot may show his cards or muck them.
bool TTourneyTable::OfferShowOrMuck(int s) {
  TTourneyPlayer& p = *Seat[static_cast<size_t>(s)];
  p.Button.clear();
  TButtonsPacket b;
  b.Button1 = "Muck";
  b.Button3 = "Show";
  PlayerServices().SendButtons(p.Player, tableID_, kTourneyType, b);
  const int64_t start = GetTickCount64();
  while (GetTickCount64() - start <= 3999) {
    if (!WaitAndServe(10)) return false;
    if (p.Button == "Muck") {
      p.Muck = true;
      break;
    }
    if (p.Button == "Show") {
      p.Show = true;
      SetTablePacket();
      const THoleCards shown = HideDownCards(p.Cards, p.ShowMask);
      p.Summary.ShowCards = CardsText(shown);
      PlayerServices().SendCards(tableID_, kTourneyType, shown, s, Com7);
      const std::string text = CardsText(shown);
      RecordTexts(Texts(lkDealerShows, {p.Player, text}));
      DealerChat(lkDealerShows, {p.Player, text}, false);
      if (!WaitAndServe(2000)) return false;
      break;
    }
  }
  PlayerServices().SendClear(p.Player, tableID_, kTourneyType);
  return true;
}

bool TTourneyTable::WinsUncontested(const TPotAward& a) {
  const int s = a.Winner, l = a.Pot;
  int64_t& pot = Pot[static_cast<size_t>(l)];
  TTourneyPlayer& p = *Seat[static_cast<size_t>(s)];
  LanguageTexts t;
  for (int i = 0; i < kTrnySlots; ++i)
    t[static_cast<size_t>(i)] = FillPlaceholders(LangVar(lkDealerWins).Value(i),
                                                 {p.Player, PotName(l, i, 0), IntToStr(pot)});
  RecordTexts(t);
  DealerSays(t, false);
  if (!p.Show && !p.Muck && p.SitoutStart == 0 && !OfferShowOrMuck(s)) return false;
  TStringList lines;
  lines.Add("Seat" + IntToStr(s) + "=" + FormatAmount(Money(pot)));
  PlayerServices().SendPotAward(tableID_, kTourneyType, l, lines, 1);
  if (!WaitAndServe(500)) return false;
  p.Chips += pot;
  pot = 0;
  (*awarded_.WonSomething)[static_cast<size_t>(s)] = true;
  (*awarded_.WonPot)[static_cast<size_t>(s)][static_cast<size_t>(l)] = true;
  SetTablePacket();
  SendChips("", s, 0, p.Action, p.Action);
  return WaitAndServe(500);
}

bool TTourneyTable::OpensShowdown(const TPotAward& a) {
  FillLanguageSlotsFromVar(HandEnds, lkHHEndShowdown);
  std::string board;
  for (CardNumber c : Board)
    if (c) board += (board.empty() ? "" : " ") + CardText(c);
  LanguageTexts t;
  for (int i = 0; i < kTrnySlots; ++i)
    t[static_cast<size_t>(i)] =
        Rules->Stud()
            ? FillPlaceholders(LangVar(lkHHShowDown7).Value(i), {PotName(a.Pot, i, 0)})
            : FillPlaceholders(LangVar(lkHHShowDown).Value(i), {PotName(a.Pot, i, 0), board});
  RecordTexts(t);
  ShowHeldCards();
  SetTablePacket();
  return WaitAndServe(500);
}

bool TTourneyTable::ShowsHand(int s, const TSeatHand& hand) {
  TTourneyPlayer& p = *Seat[static_cast<size_t>(s)];
  LanguageTexts shows;
  for (int i = 0; i < kTrnySlots; ++i) {
    const std::string hi = HandValueText(hand.High, true, Rules->SixPlus(), i);
    const std::string lo = LowValueText(hand.Low, i);
    std::string text, line;
    const std::string cards = CardsText(p.Cards);
    if (Rules->HiLo()) {
      text = FillPlaceholders(LangVar(lkHHShowdownHiLo).Value(i), {hi, lo});
      line = FillPlaceholders(LangVar(lkDealerShowsHandHiLo).Value(i), {p.Player, cards, hi, lo});
    } else if (Rules->Razz()) {
      text = lo;
      line = FillPlaceholders(LangVar(lkDealerShowsHandRazz).Value(i), {p.Player, cards, lo});
    } else {
      text = hi;
      line = FillPlaceholders(LangVar(lkDealerShowsHand).Value(i), {p.Player, cards, hi});
    }
    p.Summary.Action[static_cast<size_t>(i)] = text;
    shows[static_cast<size_t>(i)] = line;
  }
  p.Summary.Showdown = true;
  RecordTexts(shows);
  DealerSays(shows, false);
  return WaitAndServe(500);
}

void TTourneyTable::WinsShare(const TPotAward& a, int s, const TSeatHand& hand, bool low) {
  const TTourneyPlayer& p = *Seat[static_cast<size_t>(s)];
  const size_t winners = (low ? a.LowWinners : a.HighWinners).size();
  int64_t lowHalf = 0;
  for (int w : a.LowWinners) lowHalf += a.LoShare[w];
  // The pot's name: plain, its high half or its low half (razz: the whole pot is low).
  const int kind = low ? (Rules->Razz() ? 0 : 2) : (lowHalf > 0 ? 1 : 0);
  LanguageTexts t;
  for (int i = 0; i < kTrnySlots; ++i) {
    const std::string what =
        low ? LowValueText(hand.Low, i) : HandValueName(hand.High, i, Rules->SixPlus());
    t[static_cast<size_t>(i)] = FillPlaceholders(
        LangVar(winners == 1 ? lkDealerWinsHand : lkDealerSplits).Value(i),
        {p.Player, PotName(a.Pot, i, kind), IntToStr(low ? a.LoShare[s] : a.Share[s]), what});
  }
  RecordTexts(t);
  DealerSays(t, false);
}

void TTourneyTable::NoLowHand() {
  const LanguageTexts t = Texts(lkDealerNoLow, {});
  DealerSays(t, true);
  RecordTexts(t);
}

bool TTourneyTable::PaysShowdown(const TPotAward& a, const TSeatHands& hands) {
  const int l = a.Pot;
  const TPotSplit split = AwardSplit();
  TStringList lines;
  const bool highlight = SysVar(vtHandHighlight).bValue();
  for (int s = 1; s <= Seats; ++s) {
    const TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    const int64_t won = a.Share[s] + a.LoShare[s];
    if (!p || won <= 0) continue;
    lines.Add("Seat" + IntToStr(s) + "=" + FormatAmount(Money(won)));
    if (highlight && AwardWantsMask(a, s, split))
      lines.Add("Mask" + IntToStr(s) + "=" +
                JSONString(WinningCardsMask(*Rules, Board, p->Cards, Com7, hands[s])));
  }
  PlayerServices().SendPotAward(tableID_, kTourneyType, l, lines, 1);
  if (!WaitAndServe(500)) return false;
  int64_t& pot = Pot[static_cast<size_t>(l)];
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    const int64_t won = a.Share[s] + a.LoShare[s];
    if (!p || won <= 0) continue;
    p->Chips += won;
    pot -= won;
    SendChips("", s, 0, p->Action, p->Action);
    (*awarded_.WonSomething)[static_cast<size_t>(s)] = true;
    if (AwardWantsMask(a, s, split))
      (*awarded_.WonPot)[static_cast<size_t>(s)][static_cast<size_t>(l)] = true;
  }
  if (pot != 0) {
    // Never reached: the shares add up to the pot. Kept so no chip can vanish.
    Seat[static_cast<size_t>(a.Contenders.front())]->Chips += pot;
    pot = 0;
  }
  SetTablePacket();
  WaitAndServe(std::clamp(SysVar(vtShowdownSeconds).iValue(), 0, 15) * 1000);
  return true;
}

// ---- one hand ------------------------------------------------------------------------

// Players a chop took off together: their own bounties come back, the director places and
// pays them by their final stacks, and each finish is announced, the worst place first.
void TTourneyTable::FinishChopped(const std::vector<TTourneyPlayer*>& players) {
  std::vector<TTourneyPlayer*> list = players;
  std::vector<LanguageTexts> bounties;
  Notices().PlayersChopped(*this, list, [&] { bounties = BookBounties(list); });
  AnnounceBounties(bounties);
  std::stable_sort(list.begin(), list.end(), [](const TTourneyPlayer* a, const TTourneyPlayer* b) {
    return a->Place > b->Place;
  });
  for (TTourneyPlayer* p : list) {
    AnnounceFinish(*p);
    PlayerServices().SendSitOut(p->Player, tableID_, kTourneyType, false);
  }
}

void TTourneyTable::PlayHand() {
  TTournament& t = *tourney_;
  // 1: a new day writes to a new file.
  const std::string today = FormatDateTimeText(10, Now());
  if (today != GetHHDate()) {
    SetHHDate(today);
    CloseHHFile();
  }
  // 2, 3
  if (!WaitAndServe(100) || stopping_.load() || Players(false) == 0) return;
  if (Players(false) == 1 && t.PlayersRemaining() == 1) {
    // The hand that left him alone in the run was played at another table (a resignation
    // or a no-show removal emptied it): he is placed and paid here all the same.
    while (HasQueuedPlayers() && SeatQueuedPlayer()) {
    }
    if (GetPlayerCount() == 1)
      PlaceLastPlayer();
    else
      t.BeginReset();
    return;
  }
  // 4-6: a pause after the hand, the synchronisation, the break.
  if (!HoldBetweenHands()) return;
  // 7-9
  if (!MoveAndSitOut()) return;
  // 10
  while (t.GameStatus() == tsStarting)
    if (!WaitAndServe(100)) return;
  if (t.GameStatus() == tsPaused) {
    PlayerServices().SendLevelTimer(tableID_, kTourneyType, Level, LevelTimer(), true);
    while (t.GameStatus() == tsPaused)
      if (!WaitAndServe(100)) return;
    PlayerServices().SendLevelTimer(tableID_, kTourneyType, Level, LevelTimer(), false);
  }
  // 11
  const int n = Players(true);
  if (n < 2) return;
  // 12: the ICM chop vote; an accepted chop ends the run here.
  {
    TTourneyTableChop chop(
        *this, [this](const std::vector<TTourneyPlayer*>& players) { FinishChopped(players); });
    zr::ICMChopUpdate(t, chop);
    if (t.ICMChopOK() && AllRequestedChop(chop)) {
      OfferICMChop(t, chop);
      if (t.ICMChopAccepted()) {
        EndByChop(t, chop);
        SendAndClearHistory();
        return;
      }
    }
  }
  // 13, 14
  ClearForHand();
  // 15
  if (t.Level() != Level || Level == 0) LoadLevel();
  // 16
  {
    WriteGuard g(lock_);
    hhCache_.Clear();
  }
  for (auto& l : HHList) l.Clear();
  const TDateTime start = Now();
  ++HandCount;
  const int global = Rules->SixPlus() ? ShuffleDeck6(Deck6) : ShuffleDeck(Deck);
  SetHandNumber(IntToStr(global) + "-" + IntToStr(HandCount));
  PlayerServices().SendTableHeader(tableID_, kTourneyType);
  PlayerServices().SendLevelTimer(tableID_, kTourneyType, Level, LevelTimer(), false);
  // 17
  if (HandCount == 1) {
    const LanguageTexts starting = Texts(lkDealerStartingTourney, {IntToStr(t.TourneyNumber())});
    for (int i = 0; i < kTrnySlots; ++i) {
      HHList[static_cast<size_t>(i)].Add(starting[static_cast<size_t>(i)]);
      HHList[static_cast<size_t>(i)].Add("");
    }
    DealerChat(lkDealerStartingTourney, {IntToStr(t.TourneyNumber())}, false);
    HandHistory(starting[0]);
    HandHistory("");
  }
  // 18
  {
    LanguageTexts empty;
    PlayerServices().SendTableChat(tableID_, kTourneyType, SysVar(vtChatColorDealer).sValue(),
                                   false, empty, empty, "");
    DealerChat(lkDealerStartingHand, {GetHandNumber()}, false);
  }
  // 19, 20
  CardPtr = 1;
  HandHeaderLines(start);
  // 21-24
  if (!OpenHand(n)) return;
  // The deal and the streets.
  DealHoleCards(n);
  if (!PlayStreets()) {
    SendAndClearHistory();
    return;
  }
  // Pots.
  std::array<bool, kTrnyMaxSeats + 1> wonSomething{};
  std::array<std::array<bool, kTrnyPots + 1>, kTrnyMaxSeats + 1> wonPot{};
  int64_t total = 0;
  if (!AwardPots(wonSomething, wonPot, total)) {
    SendAndClearHistory();
    return;
  }
  FinishHand(wonSomething, wonPot, total, n);
}

// The waits between hands: a pause asked after the hand, the tables' synchronisation and
// the break. False when the thread is told to end.
bool TTourneyTable::HoldBetweenHands() {
  TTournament& t = *tourney_;
  // 4: pause after hand
  if (t.PauseAfterHand()) {
    SetOnPause(true);
    SystemChat(lkDealerGamePaused, {}, false);
    PlayerServices().SendLevelTimer(tableID_, kTourneyType, Level, LevelTimer(), true);
    // The flag's change (and the stop) wakes the wait.
    while (t.PauseAfterHand() && !stopping_.load()) wake_.WaitFor(-1);
    PlayerServices().SendLevelTimer(tableID_, kTourneyType, Level, LevelTimer(), false);
    SetOnPause(false);
    if (!WaitAndServe(10)) return false;
  }
  // 5: synchronisation
  if (t.GameStatus() == tsSync) {
    SetOnSync(true);
    PlayerServices().SendTableBanners(tableID_, kTourneyType);
    while (t.GameStatus() == tsSync && !stopping_.load()) {
      while (ProcessCommand()) {
      }
      ProcessRebuy();
      while (HasQueuedPlayers() && SeatQueuedPlayer()) {
      }
      // Commands, players, the status change and the stop all wake the wait.
      wake_.WaitFor(-1);
    }
    SetOnSync(false);
    PlayerServices().SendTableBanners(tableID_, kTourneyType);
    if (!WaitAndServe(10)) return false;
  }
  // 6: break
  if (t.GameStatus() == tsBreak) {
    SetOnBreak(true);
    PlayerServices().SendTableBanners(tableID_, kTourneyType);
    PlayerServices().SendLevelTimer(tableID_, kTourneyType, Level, LevelTimer(), true);
    for (int s = 1; s <= Seats; ++s)
      if (TTourneyPlayer* p = Seat[static_cast<size_t>(s)]) p->EndBreak = false;
    UpdateEndBreak();
    while (t.GameStatus() == tsBreak && !stopping_.load()) {
      while (ProcessCommand()) {
      }
      ProcessRebuy();
      if (addOnOffer_.exchange(false)) SendAddOnMessages();
      ProcessAddOn();
      while (HasQueuedPlayers() && SeatQueuedPlayer()) {
      }
      wake_.WaitFor(-1);  // as in the synchronisation wait
    }
    SetOnBreak(false);
    UpdateEndBreak();
    PlayerServices().SendTableBanners(tableID_, kTourneyType);
    PlayerServices().SendLevelTimer(tableID_, kTourneyType, Level, LevelTimer(), false);
    if (!WaitAndServe(10)) return false;
  }
  return true;
}

// Moves between tables (a shootout table's round winner waits instead), then the players
// who asked to sit out from this hand. False when the thread is told to end.
bool TTourneyTable::MoveAndSitOut() {
  TTournament& t = *tourney_;
  // 7: moves. A shootout table down to its last player names him the round winner and
  // waits; the director moves him on from the next call, once every table has a winner.
  if (t.Shootout() && RoundWinner == 0 && Players(false) == 1 && NextOccupied(0) != 0) {
    {  // the other tables read it in the director's round check, under this lock
      WriteGuard g(t.Lock());
      RoundWinner = NextOccupied(0);
    }
    SystemLine(lkDealerWinsRound, {Seat[static_cast<size_t>(RoundWinner)]->Player});
    HistoryNow(LanguageTexts{});
  } else {
    std::vector<TTourneyPlayer*> list;
    Notices().BalanceTables(*this, list);
    SendSeatedPlayers();
    std::vector<TTourneyPlayer*> moved;
    {  // other tables' balancing and seating write table numbers under this lock
      ReadGuard g(t.Lock());
      for (TTourneyPlayer* p : list)
        if (p && p->TableNum != tableNum_) moved.push_back(p);
    }
    for (TTourneyPlayer* p : moved) AnnounceMove(*p);
  }
  // 8, 9
  if (!WaitAndServe(10)) return false;
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p || !p->SitOutNextHand) continue;
    {  // the director's player lists read these under the tournament's lock
      WriteGuard g(t.Lock());
      p->SitOutNextHand = false;
      p->SitoutStart = Now();
      p->Action = paSit;
    }
    TButtonsPacket ready;
    ready.Button2 = "Ready";
    PlayerServices().SendButtons(p->Player, tableID_, kTourneyType, ready);
    PlayerServices().SendSitOut(p->Player, tableID_, kTourneyType, false);
    SetTablePacket();
    SendChips("", s, 0, p->Action, p->Action);
  }
  return true;
}

// Seats and pots cleared for a new hand.
void TTourneyTable::ClearForHand() {
  TTournament& t = *tourney_;
  // 13, 14
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p) continue;
    p->Bet = 0;
    p->Pots = 0;
    p->Cards.fill(cdNone);
    p->Button.clear();
    p->Amount = 0;
    p->Show = p->Muck = false;
    p->ShowMask.clear();
    PlayerServices().SendFoldCards(p->Player, tableID_, kTourneyType, false);
    ClearSummary(s);
    p->KO.clear();
    if (p->Resigned) {
      WriteGuard g(t.Lock());  // read by the director's player lists under this lock
      p->SitoutStart = Now();
    }
  }
  Pot.fill(0);
  PotIn = {};
  Board.fill(cdNone);
  Com7 = cdNone;
  Turn = 0;
  NPot = 1;
}

// The history's header: hand, game, site and table lines, then one line per seat.
void TTourneyTable::HandHeaderLines(TDateTime start) {
  TTournament& t = *tourney_;
  const std::string price = ApplyCurrencyMask(
      FormatAmount(t.BuyIn()) + "+" + FormatAmount(t.EntryFee()), t.PrimaryCurrency());
  LanguageTexts hand, game, site, table;
  for (int i = 0; i < kTrnySlots; ++i) {
    hand[static_cast<size_t>(i)] = FillPlaceholders(
        LangVar(lkHHHand).Value(i), {GetHandNumber(), FormatDateTimeText(19, start)});
    game[static_cast<size_t>(i)] = FillPlaceholders(
        LangVar(lkHHGame).Value(i), {GameTypeText(GetCurrentGame(), i), price, GetHHStakes(i)});
    site[static_cast<size_t>(i)] =
        FillPlaceholders(LangVar(lkHHSite).Value(i), {SysVar(vtSiteName).sValue()});
    table[static_cast<size_t>(i)] =
        FillPlaceholders(LangVar(lkHHTable).Value(i), {GetTableHHID(i)});
  }
  RecordTexts(hand);
  RecordTexts(game);
  RecordTexts(site);
  RecordTexts(table);
  for (int s = 1; s <= Seats; ++s)
    if (const TTourneyPlayer* p = Seat[static_cast<size_t>(s)])
      RecordTexts(Texts(p->SitoutStart != 0 ? lkHHSeatOut : lkHHSeat,
                        {IntToStr(s), p->Player, IntToStr(p->Chips)}));
}

// ---- the hand's end ------------------------------------------------------------------

// The last player in the tournament, placed first and paid with his own bounty; the run
// then resets.
void TTourneyTable::PlaceLastPlayer() {
  TTournament& t = *tourney_;
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p) continue;
    p->KO = p->Player;
    SendPlayerStats(s);
    ClearSeat(s);
    std::vector<LanguageTexts> bounties;
    Notices().LastPlayer(*this, *p, [&] { bounties = BookBounties({p}); });
    AnnounceBounties(bounties);
    if (p->Place == 0) p->Place = 1;
    AnnounceFinish(*p);
    if (t.ICMChopOK()) {
      t.SetICMChopOK(false);
      ICMChopUpdate();
    }
    PlayerServices().SendSitOut(p->Player, tableID_, kTourneyType, false);
    break;
  }
  PlayerServices().SendTableWaitMessages(tableID_, kTourneyType);
  t.BeginReset();
}

void TTourneyTable::FinishHand(
    const std::array<bool, kTrnyMaxSeats + 1>& wonSomething,
    const std::array<std::array<bool, kTrnyPots + 1>, kTrnyMaxSeats + 1>& wonPot, int64_t total,
    int players) {
  TTournament& t = *tourney_;
  // 8: knockout credit per pot, the winner latest to act first.
  std::array<std::string, kTrnyPots + 1> koName;
  for (int l = 1; l <= kTrnyPots; ++l) {
    int best = 0;
    for (int s = 1; s <= Seats; ++s) {
      const TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
      if (!p || !wonPot[static_cast<size_t>(s)][static_cast<size_t>(l)]) continue;
      if (best == 0 || p->LastPosition > Seat[static_cast<size_t>(best)]->LastPosition) best = s;
    }
    if (best) koName[static_cast<size_t>(l)] = Seat[static_cast<size_t>(best)]->Player;
  }
  // 9, 10: wins, net, summary and replay.
  TReplayRec replay;
  ClearReplay(replay);
  replay.Hand = GetHandNumber();
  for (int i = 0; i < kTrnySlots && i < kReplaySlots; ++i)
    replay.Game[static_cast<size_t>(i)] = GameTypeText(GetCurrentGame(), i);
  // Flop games name the button, stud games the bring-in.
  replay.Dealer = Rules->Stud() ? 0 : Dealer;
  replay.BringIn = Rules->Stud() ? BringInPos : 0;
  replay.Pots = NPot;
  replay.Total = Money(total);
  std::vector<std::string> summary;
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    const size_t r = static_cast<size_t>(s - 1);
    if (r < kReplaySeats) replay.Seat[r] = s;
    if (!p) continue;
    if (wonSomething[static_cast<size_t>(s)]) ++p->Wins;
    p->Summary.Net = Money(p->Chips - p->LastChips - p->Added);
    if (r < kReplaySeats) {
      replay.Name[r] = p->Player;
      replay.Stack[r] = Money(p->LastChips);
      replay.Avatar[r] = p->Avatar;
      replay.AvatarCrc[r] = p->AvatarCrc;
    }
    if (p->Summary.Cards.empty()) continue;
    const std::string net = (p->Summary.Net >= 0 ? "+" : "") + FormatAmount(p->Summary.Net);
    if (r < kReplaySeats) {
      replay.Cards[r] = StripBrackets(p->Summary.ShowCards);
      for (int i = 0; i < kTrnySlots && i < kReplaySlots; ++i)
        replay.Action[static_cast<size_t>(i)][r] =
            "(" + net + ") " + p->Summary.Action[static_cast<size_t>(i)];
    }
    summary.push_back(FillPlaceholders(LangVar(lkHHSeat).Value(0), {IntToStr(s), p->Player, net}) +
                      " " + p->Summary.Cards + " " + (p->Summary.Showdown ? "Showdown with " : "") +
                      p->Summary.Action[0]);
  }
  // 11: no-shows
  if (t.EjectNoShows()) {
    const std::vector<std::string> removed = Notices().ProcessNoShows(*this);
    SendSeatedPlayers();
    for (const std::string& name : removed) {
      const LanguageTexts line = Texts(lkDealerRemoved, {name});
      for (int i = 0; i < kTrnySlots; ++i)
        HHList[static_cast<size_t>(i)].Add(line[static_cast<size_t>(i)]);
      SystemChat(lkDealerRemoved, {name}, false);
      HandHistory(line[0]);
      PlayerServices().SendFoldCards(name, tableID_, kTourneyType, false);
    }
  }
  // 12: rebuys
  if (t.RebuyPeriod() && t.MaxRebuys() != 0) OfferRebuys();
  // 13, 14: bust-outs. A player who resigned and lost his last chips in the hand was
  // knocked out like any other.
  BustOuts(koName);
  // 15: the last player in the tournament, placed at the table that seats him.
  if (t.PlayersRemaining() == 1 && GetPlayerCount() == 1) PlaceLastPlayer();
  // 16: the players left share the top prizes: the run ends here with their stacks.
  if (GetPlayerCount() > 0 && t.PlayersRemaining() > 1 && t.StopByChop()) {
    const LanguageTexts line = Texts(lkDealerChopAuto, {});
    for (int i = 0; i < kTrnySlots; ++i)
      HHList[static_cast<size_t>(i)].Add(line[static_cast<size_t>(i)]);
    SystemChat(lkDealerChopAuto, {}, true);
    HandHistory(line[0]);
    TTourneyTableChop chop(
        *this, [this](const std::vector<TTourneyPlayer*>& players) { FinishChopped(players); });
    EndByChop(t, chop);
  }
  // 17-19: the hand's lines, the summary (file only), the replay and the hand cache.
  SendAndClearHistory();
  std::string boardText, rabbit;
  if (!Rules->Stud()) {
    for (CardNumber c : Board) {
      if (c)
        boardText += CardText(c) + " ";
      else if (const CardNumber r = NextCard())
        rabbit += CardText(r) + " ";
    }
  }
  replay.Board = StripBrackets(boardText);
  HandHistory(LangVar(lkHHSummary).Value(0));
  HandHistory(
      FillPlaceholders(LangVar(lkHHSummaryStats).Value(0),
                       {"[" + Trim(boardText) + "]", "[" + Trim(rabbit) + "]", IntToStr(players),
                        IntToStr(NPot), FormatAmount(Money(total)), "0", HandEnds[0]}));
  for (const std::string& l : summary) HandHistory(l);
  PlayerServices().SendReplay(tableID_, kTourneyType, replay);
  HandHistory("");
  CacheHand(GetHandNumber(), HHCacheText());
  Notices().HandEnded(*this);
  // 20, 21: seats ready for the next hand.
  ReadyForNextHand();
  WaitAndServe(1000);
}

// The players whose chips are gone (or who resigned) leave the table, placed and paid; the
// knockout goes to the winner of the highest pot each played for.
void TTourneyTable::BustOuts(const std::array<std::string, kTrnyPots + 1>& koName) {
  TTournament& t = *tourney_;
  std::vector<TTourneyPlayer*> busted;
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p || (p->Chips > 0 && !p->Resigned)) continue;
    if (p->Resigned && p->Chips > 0) {
      // His chips leave with him; nobody wins them at this table.
      p->Chips = 0;
      p->KO = kResignedKO;
      const LanguageTexts line = Texts(lkDealerResigned, {p->Player});
      for (int i = 0; i < kTrnySlots; ++i)
        HHList[static_cast<size_t>(i)].Add(line[static_cast<size_t>(i)]);
      SystemChat(lkDealerResigned, {p->Player}, false);
      HandHistory(line[0]);
    } else {
      p->KO = koName[static_cast<size_t>(std::clamp(p->Pots, 1, kTrnyPots))];
    }
    busted.push_back(p);
    PlayerServices().SendFoldCards(p->Player, tableID_, kTourneyType, false);
    ClearSeat(s);
  }
  if (!busted.empty()) FinishPlayers(busted);
  if (!busted.empty() && SysVar(vtCallbackEnable).bValue() &&
      SysVar(vtCallbackTourneyKnockout).bValue())
    for (TTourneyPlayer* p : busted)
      CallbackQueue().QueueAdd({{"Event", "TourneyKnockout"},
                                {"Name", t.GameID()},
                                {"Table", IntToStr(tableNum_)},
                                {"Player", p->Player},
                                {"Place", IntToStr(p->Place)},
                                {"Bounty", p->KO},
                                {"Hand", GetHandNumber()}});
}

// Seats, pots and board cleared, statistics and the table sent: ready for the next hand.
void TTourneyTable::ReadyForNextHand() {
  TTournament& t = *tourney_;
  const int bankReset = t.BankReset();
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p) continue;
    p->Bet = 0;
    p->Pots = 0;
    p->Cards.fill(cdNone);
    p->Amount = 0;
    p->Button.clear();
    if (p->SitoutStart == 0) p->Action = paNone;
    p->Show = p->Muck = false;
    p->ShowMask.clear();
    PlayerServices().SendFoldCards(p->Player, tableID_, kTourneyType, false);
    if (bankReset > 0 && p->Hands % bankReset == 0) p->TimeBank = t.BankClock();
    p->Summary = TSummaryRec();
    p->KO.clear();
  }
  {  // the director sorts and lists players by these under the tournament's lock
    WriteGuard g(t.Lock());
    for (int s = 1; s <= Seats; ++s)
      if (TTourneyPlayer* p = Seat[static_cast<size_t>(s)]) {
        p->LastChips = p->Chips;
        p->Added = 0;
      }
  }
  Com7 = cdNone;
  Pot.fill(0);
  PotIn = {};
  Board.fill(cdNone);
  for (int s = 1; s <= Seats; ++s)
    if (Seat[static_cast<size_t>(s)]) SendPlayerStats(s);
  SendObserverStats();
  SetTablePacket();
  PlayerServices().SendTable(tableID_, kTourneyType, false);
  if (SysVar(vtCallbackEnable).bValue() && SysVar(vtCallbackHand).bValue())
    CallbackQueue().QueueAdd({{"Event", "Hand"},
                              {"Hand", GetHandNumber()},
                              {"Type", "Tourney"},
                              {"Name", t.GameID()},
                              {"Table", IntToStr(tableNum_)}});
}

}  // namespace zr

// Pots on the table, the run-it-twice vote, the showdown with its awards, and the booking
// of a hand's rake. The arithmetic lives in Pots.cpp and Showdown.cpp; this file moves the
// table's seats into it and tells the viewers what happened.
#include <algorithm>
#include <optional>

#include "accounts/Accounts.h"
#include "accounts/HouseAccounts.h"
#include "cards/HandText.h"
#include "foundation/Json.h"
#include "foundation/Money.h"
#include "platform/Clock.h"
#include "ring/RingGames.h"
#include "tablecore/BetLimits.h"
#include "tablecore/PotAward.h"
#include "tablecore/Pots.h"

namespace zr {

// Where a seat's contributions to the pots are kept: its own player dealt in; the player
// who was dealt in and left during the hand; or the seated player not dealt in who posted
// before the deal (antes, blinds: dead money, but his until the pots are settled).
enum TRingGame::TContributor : int { cbNone, cbDealt, cbVacated, cbPoster };

TRingGame::TContributor TRingGame::ContributorOf(const TRingGame& t, int s) {
  if (t.Seat[s].DealtIn) return cbDealt;
  if (t.Vacated[s].DealtIn) return cbVacated;
  return t.Seat[s].HasPlayer() ? cbPoster : cbNone;
}

std::string TRingGame::ContributorName(const TRingGame& t, int s) {
  return ContributorOf(t, s) == cbVacated ? t.Vacated[s].Player : t.Seat[s].Player.get();
}

// The money of board b as the pot functions see it. A seat that was not dealt in but whose
// previous player left during the hand carries that player's contributions (not live).
TPotTable TRingGame::BoardTable(const TRingGame& t, int b) {
  TPotTable p;
  p.Seats = kMaxSeats;
  p.NPot = std::clamp(t.NPot, 1, kRingMaxPots);
  for (int n = 1; n <= kRingMaxPots; ++n) {
    p.Pot[n] = t.Pot[b][n];
    p.Raked[n] = t.Raked[b][n];
  }
  for (int s = 1; s <= kRingMaxSeats; ++s) {
    const TRingGameSeat& seat = t.Seat[s];
    TPotSeat& ps = p.Seat[s];
    if (seat.DealtIn) {
      ps.Bet = seat.Bet;
      ps.Chips = seat.Chips;
      ps.Live = seat.HoldsCards();
      ps.Pots = seat.Pots;
      for (int n = 1; n <= kRingMaxPots; ++n) ps.PotChips[n] = seat.PotChips[b][n];
    } else if (t.Vacated[s].DealtIn) {
      for (int n = 1; n <= kRingMaxPots; ++n) ps.PotChips[n] = t.Vacated[s].PotChips[b][n];
    } else if (seat.HasPlayer()) {
      for (int n = 1; n <= kRingMaxPots; ++n) ps.PotChips[n] = seat.PotChips[b][n];
    }
  }
  return p;
}

void TRingGame::StoreBoard(TRingGame& t, int b, const TPotTable& p) {
  for (int n = 1; n <= kRingMaxPots; ++n) {
    t.Pot[b][n] = p.Pot[n];
    t.Raked[b][n] = p.Raked[n];
  }
  for (int s = 1; s <= kRingMaxSeats; ++s) {
    if (t.Seat[s].DealtIn) {
      for (int n = 1; n <= kRingMaxPots; ++n) t.Seat[s].PotChips[b][n] = p.Seat[s].PotChips[n];
    } else if (t.Vacated[s].DealtIn) {
      for (int n = 1; n <= kRingMaxPots; ++n) t.Vacated[s].PotChips[b][n] = p.Seat[s].PotChips[n];
    } else if (t.Seat[s].HasPlayer()) {
      for (int n = 1; n <= kRingMaxPots; ++n) t.Seat[s].PotChips[b][n] = p.Seat[s].PotChips[n];
    }
  }
}

namespace {

LanguageTexts FillKey(TLangKey key, std::initializer_list<std::string_view> values) {
  LanguageTexts out;
  FillLanguageSlotsFromVar(out, key);
  FillPlaceholders(out, values);
  return out;
}

std::string SlotText(TLangKey key, int slot) { return LangVar(key).Value(slot); }

}  // namespace

Currency TRingGame::TotalRake() const {
  Currency total = 0;
  for (int n = 1; n <= kRingMaxPots; ++n) total += Raked[1][n];
  return total;
}

static std::string PotNameOf(int pot, int slot, int npot, TLangKey single, TLangKey main,
                             TLangKey side) {
  if (npot <= 1) return SlotText(single, slot);
  if (pot <= 1) return SlotText(main, slot);
  return SlotText(side, slot) + " " + std::to_string(pot - 1);
}

std::string TRingGame::PotName(int pot, int slot) const {
  return PotNameOf(pot, slot, NPot, lkDealerPot, lkDealerMainPot, lkDealerSidePot);
}
std::string TRingGame::PotNameHi(int pot, int slot) const {
  return PotNameOf(pot, slot, NPot, lkDealerPotHi, lkDealerMainPotHi, lkDealerSidePotHi);
}
std::string TRingGame::PotNameLo(int pot, int slot) const {
  return PotNameOf(pot, slot, NPot, lkDealerPotLo, lkDealerMainPotLo, lkDealerSidePotLo);
}

bool TRingGame::AllInFaceUp() const {
  int holders = 0, withChips = 0;
  for (int s = 1; s <= kRingMaxSeats; ++s) {
    const TRingGameSeat& seat = Seat[s];
    if (seat.Status.get() != ssPlaying || !seat.HoldsCards()) continue;
    ++holders;
    if (seat.Chips > 0) ++withChips;
  }
  return holders >= 2 && withChips <= 1;
}

bool TRingGame::RunTwicePossible() const {
  const TLimitType limit = CurrentLimitType();
  if (limit == ltFixedLimit || limit == ltCapLimit) return false;
  int withChips = 0;
  for (int s = 1; s <= kRingMaxSeats; ++s)
    if (Seat[s].HoldsCards() && Seat[s].Chips > 0) ++withChips;
  return withChips < 2;
}

bool TRingGame::RunItTwiceVote(int cardsNeeded) {
  const TLimitType limit = CurrentLimitType();
  if (limit == ltFixedLimit || limit == ltCapLimit || !RunItTwice()) return false;
  std::vector<int> asked;
  for (int s = 1; s <= kRingMaxSeats; ++s) {
    if (!Seat[s].HoldsCards()) continue;
    if (!Seat[s].RunTwice) return false;
    asked.push_back(s);
  }
  if (asked.size() < 2) return false;
  const int deckEnd = CurrentGameRules().SixPlus() ? 37 : 53;
  if (CardPtr + cardsNeeded > deckEnd) {
    DealerChat(lkDealerRunTwiceCards);
    return false;
  }
  const std::string id = GameID();
  for (int s : asked) {
    Seat[s].Button.clear();
    TButtonsPacket b;
    b.Button1 = "Once";
    b.Button3 = "Twice";
    PlayerServices().SendButtons(Seat[s].Player, id, kRingType, b);
  }
  DealerChat(lkDealerRunTwiceWait);
  TableSleep(1000);
  // Each seat's first answer counts: it is kept here, later clicks change nothing.
  std::vector<std::string> answer(asked.size());
  const int64_t limitMs = int64_t{SysVar(vtRunTwiceSeconds).iValue()} * 1000;
  const int64_t start = GetTickCount64();
  bool once = false, allTwice = false;
  for (;;) {
    allTwice = true;
    for (size_t i = 0; i < asked.size(); ++i) {
      const std::string& click = Seat[asked[i]].Button;
      if (answer[i].empty() && (click == "Once" || click == "Twice")) answer[i] = click;
      if (answer[i] == "Once") once = true;
      if (answer[i] != "Twice") allTwice = false;
    }
    if (once || allTwice) break;
    if (static_cast<int64_t>(GetTickCount64() - start) >= limitMs) break;
    if (!WaitAndServe(10)) break;
  }
  const bool agreed = !once && allTwice;
  for (int s : asked) PlayerServices().SendClear(Seat[s].Player, id, kRingType);
  DealerChat(agreed ? lkDealerRunTwiceYes : lkDealerRunTwiceNo);
  return agreed;
}

void TRingGame::CreditRakeShare(const std::string& player, int dealt, Currency potRake,
                                Currency contribution, Currency allContributions) {
  // A pot without rake leaves every share at 0: nothing to book or save.
  if (dealt <= 0 || allContributions <= 0 || potRake <= 0) return;
  ZRHold<TAccountData> acct = GetAccount(player);
  if (!acct) return;
  const TRakeShare share = RakeShare(dealt, potRake, contribution, allContributions);
  if (PrimaryCurrency())
    acct->IncRake(share.Equal, share.Proportional);
  else
    acct->IncRake2(share.Equal, share.Proportional);
  HandRakeShares.push_back({acct->Player(), share.Equal, share.Proportional});
}

void TRingGame::RevokeRakeShares(bool cancelled) {
  // Only a hand the close cancels: once settled, its rake was booked and the shares stand.
  if (cancelled) {
    for (const TBookedRakeShare& s : HandRakeShares) {
      ZRHold<TAccountData> acct = GetAccount(s.Player);
      if (!acct) continue;
      if (PrimaryCurrency())
        acct->IncRake(-s.Equal, -s.Proportional);
      else
        acct->IncRake2(-s.Equal, -s.Proportional);
    }
  }
  SaveRakeShares();
  HandRakeShares.clear();
}

void TRingGame::BookHandRake() {
  Currency sum = 0;
  for (int b = 1; b <= kRingBoards; ++b)
    for (int n = 1; n <= kRingMaxPots; ++n) {
      sum += Raked[b][n];
      Raked[b][n] = 0;
    }
  if (sum <= 0) return;
  const std::string id = GameID();
  if (PrimaryCurrency()) {
    HouseAccounts().IncRingBalance(-sum, "Rake " + id);
    HouseAccounts().IncRakeBalance(sum, id);
  } else {
    HouseAccounts().IncRingBalance2(-sum, "Rake " + id);
    HouseAccounts().IncRakeBalance2(sum, id);
  }
}

// ---- the showdown --------------------------------------------------------------------

namespace {

// The slot's text, made by make() from the language texts, or a copy of the twin slot's
// where every text reads alike (LanguageTwin).
template <class F>
std::string TwinText(const LanguageTexts& texts, int slot, F make) {
  const int twin = LanguageTwin(slot);
  return twin != slot ? texts[static_cast<size_t>(twin)] : make();
}

}  // namespace

// Pays an award's shares: into the stacks of seats dealt in, and back to the account of a
// player who left during the hand (only refunds reach such a player).
void TRingGame::PayShares(TRingGame& t, const TPotAward& a, int b) {
  t.Pot[b][a.Pot] = 0;
  if (a.Kind == akRefund) t.Raked[b][a.Pot] = 0;
  const std::string id = t.GameID();
  for (int s = 1; s <= kRingMaxSeats; ++s) {
    const Currency amount = a.Share[s] + a.LoShare[s];
    if (amount <= 0) continue;
    TRingGameSeat& seat = t.Seat[s];
    const TContributor from = ContributorOf(t, s);
    if (from == cbDealt || from == cbPoster) {
      seat.Chips += amount;
      if (from == cbDealt) t.WonPot[s] = true;
      continue;
    }
    TVacated& v = t.Vacated[s];
    // The contribution is no longer owed to him at a close: it has been paid now, and the
    // crash list drops it in the same step.
    TMoneyStep step;
    for (int n = 1; n <= kRingMaxPots; ++n) v.PotChips[b][n] = n == a.Pot ? 0 : v.PotChips[b][n];
    t.PayRefund(v.Player, amount, t.PrimaryCurrency(), id);
    t.SaveCrashList(0);
  }
}

// Board 2 of a hand run twice: dealt from the point where it differs from board 1, each
// street shown after the all-in pause; then the pots are split between the boards.
void TRingGame::DealSecondBoard() {
  const std::string id = GameID();
  const bool six = CurrentGameRules().SixPlus();
  BoardStage = 2;
  const int point = RunTwicePoint;
  const int pause = SysVar(vtAllInPause).iValue() * 1000;
  auto helpers = [&] {
    for (int s = 1; s <= kRingMaxSeats; ++s) {
      if (!Seat[s].HoldsCards()) continue;
      PlayerServices().SendHandHelper(Seat[s].Player, id, kRingType, six, SeatLowValue(s, Board[2]),
                                      SeatHighValue(s, Board[2]));
    }
  };
  for (int i = 0; i < 3; ++i) Board[2][i] = i + 1 < point ? Board[1][i] : DealCard();
  if (point < 3) {
    TableSleep(pause);
    helpers();
    PlayerServices().SendFlop(id, kRingType, 2, CurrentGameRules().Courchevel(), Board[2][0],
                              Board[2][1], Board[2][2]);
  }
  Board[2][3] = point < 5 ? DealCard() : Board[1][3];
  if (point <= 4) {
    TableSleep(pause);
    helpers();
    PlayerServices().SendTurn(id, kRingType, 2, Board[2][3]);
  }
  Board[2][4] = DealCard();
  TableSleep(pause);
  helpers();
  PlayerServices().SendRiver(id, kRingType, 2, Board[2][4]);

  TPotTable b1 = BoardTable(*this, 1);
  const TPotTable b2 = SplitForRunTwice(b1, MinChip > 0 ? MinChip : SmallestChip());
  StoreBoard(*this, 1, b1);
  StoreBoard(*this, 2, b2);
}

// The history's header of board 2: the streets it was dealt anew.
void TRingGame::SecondBoardLines() {
  const TBoardCards& board = Board[2];
  HistoryLine(lkHHRunTwice, {});
  const int point = RunTwicePoint;
  if (point < 3) {
    std::string flop;
    for (int i = CurrentGameRules().Courchevel() ? 1 : 0; i < 3; ++i)
      flop += (flop.empty() ? "" : " ") + CardText(board[i]);
    HistoryLine(lkHHFlop, {flop});
  }
  if (point <= 4) HistoryLine(lkHHTurn, {CardText(board[3])});
  HistoryLine(lkHHRiver, {CardText(board[4])});
}

bool TRingGame::Showdown() {
  WonPot.fill(false);
  for (int s = 1; s <= kRingMaxSeats; ++s) {
    TRingGameSeat& seat = Seat[s];
    if (!seat.Summary.Cards.empty()) {
      seat.Summary.Cards += "]";
      seat.Summary.ShowCards += "]";
    }
    TVacated& v = Vacated[s];
    if (!v.Summary.Cards.empty()) {
      v.Summary.Cards += "]";
      v.Summary.ShowCards += "]";
    }
    if (seat.HoldsCards()) FillLanguageSlotsFromVar(seat.Summary.Action, lkHHWithoutShowdown);
  }
  int boards = 1;
  if (RunTwicePoint > 0) {
    boards = 2;
    DealSecondBoard();
  }

  const TGameRules& game = CurrentGameRules();
  const bool hilo = game.HiLo();
  const bool razz = game.Razz();
  TAwardRules rules;
  rules.Split = razz ? psLow : hilo ? psHiLo : psHigh;
  rules.Stud = game.Stud();
  rules.Button = Dealer;
  rules.BringInPos = BringInPos;
  rules.MinChip = MinChip > 0 ? MinChip : SmallestChip();
  HandPotTotal = 0;
  HandRakeTotal = 0;
  for (int b = 1; b <= boards; ++b) {
    if (b == 2) SecondBoardLines();
    TSeatHands hands{};
    for (int s = 1; s <= kRingMaxSeats; ++s) {
      if (!Seat[s].HoldsCards()) continue;
      hands[s].High = SeatHighValue(s, Board[b]);
      hands[s].Low = hilo || razz ? SeatLowValue(s, Board[b]) : NoLow;
    }
    AwardingBoard = b;
    if (!AwardBoard(*this, BoardTable(*this, b), hands, rules)) {
      FlushHistoryLines();
      return false;
    }
  }
  return true;
}

// ---- the steps of a pot's award (IPotAwardTable) -------------------------------------

// Counts the pot into the hand's totals and, unless nobody can take it, names its
// contributors for the rake line and credits their rake shares (saved with the hand's rake
// booking).
bool TRingGame::OpensAward(const TPotAward& a) {
  const int b = AwardingBoard, n = a.Pot;
  HandPotTotal += Pot[b][n];
  HandRakeTotal += Raked[b][n];
  if (a.Kind == akUnpaid) return false;
  std::string& contributors = AwardContributors;
  contributors.clear();
  for (int s = 1; s <= kRingMaxSeats; ++s) {
    const TContributor from = ContributorOf(*this, s);
    if (from == cbNone) continue;
    const Currency part = from == cbVacated ? Vacated[s].PotChips[b][n] : Seat[s].PotChips[b][n];
    // A poster not dealt in is named only where he put something in.
    if (from == cbPoster && part <= 0) continue;
    const std::string player = ContributorName(*this, s);
    if (!contributors.empty()) contributors += ", ";
    contributors += player;
    contributors += ": ";
    AppendAmount(contributors, part);
    // Rake shares go to those dealt in, as the equal share counts them.
    if (a.Kind != akRefund && from != cbPoster)
      CreditRakeShare(player, Dealt, Raked[b][n], part, a.Contributions);
  }
  return true;
}

void TRingGame::AwardRakeLine(const TPotAward& a) {
  const std::string rake = FormatAmount(a.Kind == akRefund ? 0 : Raked[AwardingBoard][a.Pot]);
  HistoryLine(lkHHRakePlayers, {rake, FormatAmount(a.Contributions), AwardContributors});
}

bool TRingGame::RefundsPot(const TPotAward& a) {
  for (int s = 1; s <= kRingMaxSeats; ++s) {
    const Currency amount = a.Share[s] + a.LoShare[s];
    if (amount <= 0) continue;
    HistoryLine(lkHHRefunded, {ContributorName(*this, s), FormatAmount(amount)});
  }
  PayShares(*this, a, AwardingBoard);
  BuildTablePacket();
  return true;
}

// The winner of an uncontested pot may show his cards or muck them.
bool TRingGame::OfferShowOrMuck(int w) {
  const std::string id = GameID();
  TRingGameSeat& seat = Seat[w];
  seat.Button.clear();
  TButtonsPacket buttons;
  buttons.Button1 = "Show";
  buttons.Button3 = "Muck";
  PlayerServices().SendButtons(seat.Player, id, kRingType, buttons);
  const int64_t start = GetTickCount64();
  while (static_cast<int64_t>(GetTickCount64() - start) < 4000) {
    if (!WaitAndServe(10)) break;
    if (seat.Button == "Muck") {
      seat.Muck = true;
      break;
    }
    if (seat.Button == "Show") {
      seat.Show = true;
      BuildTablePacket();
      const THoleCards shown = HideDownCards(seat.Cards, seat.ShowMask);
      seat.Summary.ShowCards = CardsText(shown);
      PlayerServices().SendCards(id, kRingType, shown, w, Com7);
      LanguageTexts shows = FillKey(lkDealerShows, {seat.Player.get(), CardsText(shown)});
      HistoryAndChat(shows, false);
      if (!WaitAndServe(2000)) return false;
      break;
    }
  }
  if (GameStatus() == rsCloseNow || GameStatus() == rsClosed) return false;
  PlayerServices().SendClear(seat.Player, id, kRingType);
  return true;
}

bool TRingGame::WinsUncontested(const TPotAward& a) {
  const std::string id = GameID();
  const int w = a.Winner, n = a.Pot;
  TRingGameSeat& seat = Seat[w];
  LanguageTexts wins;
  FillLanguageSlotsFromVar(wins, lkDealerWins);
  for (int slot = 0; slot < kRingSlots; ++slot)
    wins[slot] = TwinText(wins, slot, [&] {
      return FillPlaceholders(wins[slot],
                              {seat.Player.get(), PotName(n, slot), FormatAmount(a.Amount)});
    });
  HistoryAndChat(wins, true);
  AwardRakeLine(a);
  if (!seat.Show && !seat.Muck && !OfferShowOrMuck(w)) return false;
  TStringList lines;
  lines.Add("Seat" + std::to_string(w) + "=" + FormatAmount(a.Amount));
  PlayerServices().SendPotAward(id, kRingType, n, lines, AwardingBoard);
  TableSleep(500);
  PayShares(*this, a, AwardingBoard);
  BuildTablePacket();
  PlayerServices().SendActionChips(id, kRingType, "", seat.Action, seat.Action, 0, w, seat.Chips);
  return WaitAndServe(500);
}

bool TRingGame::OpensShowdown(const TPotAward& a) {
  const std::string id = GameID();
  const TBoardCards& board = Board[AwardingBoard];
  FillLanguageSlotsFromVar(HandEnds, lkHHEndShowdown);
  LanguageTexts head;
  FillLanguageSlotsFromVar(head, CurrentGameRules().Stud() ? lkHHShowDown7 : lkHHShowDown);
  std::string cards;
  for (CardNumber c : board) cards += (cards.empty() ? "" : " ") + CardText(c);
  for (int slot = 0; slot < kRingSlots; ++slot)
    head[slot] = TwinText(head, slot, [&] {
      return FillPlaceholders(head[slot], {PotName(a.Pot, slot), cards});
    });
  HistoryLine(head);
  for (int s = 1; s <= kRingMaxSeats; ++s) {
    TRingGameSeat& seat = Seat[s];
    if (!seat.HoldsCards()) continue;
    seat.Show = true;
    seat.Summary.ShowCards = CardsText(seat.Cards);
    PlayerServices().SendCards(id, kRingType, seat.Cards, s, Com7);
  }
  BuildTablePacket();
  return WaitAndServe(500);
}

bool TRingGame::ShowsHand(int s, const TSeatHand& hand) {
  const TGameRules& game = CurrentGameRules();
  const bool hilo = game.HiLo();
  const bool razz = game.Razz();
  const bool six = game.SixPlus();
  TRingGameSeat& seat = Seat[s];
  LanguageTexts line;
  FillLanguageSlotsFromVar(line, hilo   ? lkDealerShowsHandHiLo
                                 : razz ? lkDealerShowsHandRazz
                                        : lkDealerShowsHand);
  const std::string shown = CardsText(seat.Cards);
  LanguageTexts actions;
  for (int slot = 0; slot < kRingSlots; ++slot) {
    std::string& action = actions[slot];
    if (const int twin = LanguageTwin(slot); twin != slot) {
      action = actions[twin];
      line[slot] = line[twin];
    } else {
      const std::string high = HandValueText(hand.High, true, six, slot);
      const std::string low = LowValueText(hand.Low, slot);
      if (hilo)
        action = FillPlaceholders(SlotText(lkHHShowdownHiLo, slot), {high, low});
      else
        action = razz ? low : high;
      line[slot] = FillPlaceholders(line[slot], {seat.Player.get(), shown, razz ? low : high, low});
    }
    std::string& sum = seat.Summary.Action[slot];
    sum = AwardingBoard == 2 && seat.Summary.Showdown ? sum + " | " + action : action;
  }
  seat.Summary.Showdown = true;
  HistoryAndChat(line, false);
  return WaitAndServe(500);
}

void TRingGame::WinsShare(const TPotAward& a, int s, const TSeatHand& hand, bool low) {
  const TGameRules& game = CurrentGameRules();
  const bool razz = game.Razz();
  const int n = a.Pot;
  const size_t winners = (low ? a.LowWinners : a.HighWinners).size();
  const Currency share = low ? a.LoShare[s] : a.Share[s];
  LanguageTexts line;
  FillLanguageSlotsFromVar(line, winners > 1 ? lkDealerSplits : lkDealerWinsHand);
  for (int slot = 0; slot < kRingSlots; ++slot) {
    if (const int twin = LanguageTwin(slot); twin != slot) {
      line[slot] = line[twin];
      continue;
    }
    std::string name = low ? (razz ? PotName(n, slot) : PotNameLo(n, slot))
                           : (a.HasLow ? PotNameHi(n, slot) : PotName(n, slot));
    std::string text =
        low ? LowValueText(hand.Low, slot) : HandValueName(hand.High, slot, game.SixPlus());
    line[slot] =
        FillPlaceholders(line[slot], {Seat[s].Player.get(), name, FormatAmount(share), text});
  }
  HistoryAndChat(line, true);
}

void TRingGame::NoLowHand() {
  LanguageTexts none;
  FillLanguageSlotsFromVar(none, lkDealerNoLow);
  HistoryAndChat(none, true);
}

bool TRingGame::PaysShowdown(const TPotAward& a, const TSeatHands& hands) {
  const std::string id = GameID();
  const int b = AwardingBoard;
  const TGameRules& game = CurrentGameRules();
  const TPotSplit split = game.Razz() ? psLow : game.HiLo() ? psHiLo : psHigh;
  const bool highlight = SysVar(vtHandHighlight).bValue();
  AwardRakeLine(a);
  TStringList lines;
  for (int s = 1; s <= kRingMaxSeats; ++s) {
    const Currency amount = a.Share[s] + a.LoShare[s];
    if (amount <= 0) continue;
    lines.Add("Seat" + std::to_string(s) + "=" + FormatAmount(amount));
    if (!highlight || !AwardWantsMask(a, s, split)) continue;
    const TRingGameSeat& seat = Seat[s];
    const std::string mask =
        WinningCardsMask(CurrentGameRules(), Board[b], seat.Cards, Com7, hands[s]);
    lines.Add("Mask" + std::to_string(s) + "=" + JSONString(mask));
  }
  PlayerServices().SendPotAward(id, kRingType, a.Pot, lines, b);
  TableSleep(500);
  PayShares(*this, a, b);
  for (int s = 1; s <= kRingMaxSeats; ++s) {
    if (a.Share[s] + a.LoShare[s] <= 0 || !Seat[s].DealtIn) continue;
    PlayerServices().SendActionChips(id, kRingType, "", Seat[s].Action, Seat[s].Action, 0, s,
                                     Seat[s].Chips);
  }
  BuildTablePacket();
  WaitAndServe(SysVar(vtShowdownSeconds).iValue() * 1000);
  return true;
}

}  // namespace zr

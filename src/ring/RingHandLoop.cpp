// One hand of a ring table from the start checks to the end-of-hand bookkeeping. Every
// pause goes through WaitAndServe, so commands keep running during the hand and a table
// closing at once stops the hand at its next wait (the close refunds from LastChips).
#include <algorithm>
#include <stdexcept>

#include "accounts/AccountsStore.h"
#include "cards/PRNG.h"
#include "foundation/DateText.h"
#include "foundation/Money.h"
#include "foundation/Text.h"
#include "platform/Clock.h"
#include "ring/RingGames.h"
#include "tablecore/BetLimits.h"
#include "tablecore/Pots.h"

namespace zr {

namespace {

bool ReadyStatus(TRingSeatStatus st) { return st == ssSkip || st == ssPlaying || st == ssRemove; }

}  // namespace

// Fewer than two seats left to deal to after the blinds: every post goes back to its
// stack, the seats waiting to leave go, and the hand is cancelled.
void TRingGame::CallOffBeforeDeal(TRingGame& t) {
  const std::string id = t.GameID();
  for (int s = 1; s <= kRingMaxSeats; ++s) {
    TRingGameSeat& seat = t.Seat[s];
    const Currency back = seat.Bet + t.SeatPotChips(s);
    if (back <= 0) continue;
    seat.Chips += back;
    seat.Bet = 0;
    seat.PotChips = {};
    seat.Pots = 0;
    seat.Action = paNone;
    t.HistoryLine(lkHHRefunded, {seat.Player.get(), FormatAmount(back)});
    PlayerServices().SendBet(id, kRingType, s, 0);
    if (t.CurrentGameRules().CapLimit()) t.SendCapBanner(s);
    PlayerServices().SendActionChips(id, kRingType, "", paNone, paNone, 0, s, seat.Chips);
  }
  for (auto& b : t.Pot) b.fill(0);
  t.NPot = 1;
  if (t.StraddleLive) PlayerServices().SendStraddleLive(id, kRingType, false);
  t.StraddleLive = false;
  PlayerServices().SendTotal(id, kRingType, t.PotTotal());
  // Those who asked to leave wait for nothing more.
  for (int s = 1; s <= kRingMaxSeats; ++s)
    if (t.Seat[s].Status.get() == ssRemove) t.UnseatPlayer(t.Seat[s].Player);
  t.CancelHand();
}

CardNumber TRingGame::DealCard() {
  const bool six = CurrentGameRules().SixPlus();
  const int size = six ? 36 : 52;
  if (CardPtr < 1 || CardPtr > size)
    throw std::runtime_error("CardPtr out of range (" + std::to_string(CardPtr) +
                             ") in DealCard function");
  const CardNumber c = six ? Deck6[CardPtr - 1] : Deck[CardPtr - 1];
  ++CardPtr;
  return c;
}

int TRingGame::StudBringInSeat() const {
  return ::zr::StudBringInSeat(DriverSeats(std::clamp(Seats(), 1, kRingMaxSeats)));
}

int TRingGame::RazzBringInSeat() const {
  return ::zr::RazzBringInSeat(DriverSeats(std::clamp(Seats(), 1, kRingMaxSeats)));
}

void TRingGame::CancelHand() {
  // Nothing is in the pots: the stacks as they stand are what each seat is owed.
  for (TRingGameSeat& seat : Seat) {
    seat.LastChips = 0;
    seat.Added = 0;
  }
  SystemChat(lkDealerHandCancelled);
  LanguageTexts text;
  FillLanguageSlotsFromVar(text, lkDealerHandCancelled);
  for (int slot = 0; slot < kRingSlots; ++slot) HHList.Add(slot, text[slot]);
  HandHistory(text[0]);
  HandHistory("");
  if (TableHandNumber > 0)
    RingCallback(vtCallbackRingGameStop, {{"Event", "RingGameStop"}, {"Name", GameID()}});
  TableHandNumber = 0;
  NewGame = true;
  SendHistoryLines();
  if (Now() - LastPlayerInfo >= 1.0 / 1440) {
    BuildPlayerInfo();
    BuildTablePacket();
    SendTablePacket(false);
  }
}

void TRingGame::GatherRoundBets() {
  TPotTable t;
  t.Seats = kMaxSeats;
  t.NPot = NPot;
  for (int n = 1; n <= kRingMaxPots; ++n) {
    t.Pot[n] = Pot[1][n];
    t.Raked[n] = Raked[1][n];
  }
  for (int s = 1; s <= kRingMaxSeats; ++s) {
    TPotSeat& p = t.Seat[s];
    const TRingGameSeat& seat = Seat[s];
    p.Bet = seat.Bet;
    p.Chips = seat.Chips;
    p.Live = seat.HoldsCards();
    p.Pots = seat.Pots;
    for (int n = 1; n <= kRingMaxPots; ++n) p.PotChips[n] = seat.PotChips[1][n];
  }
  TRakeRule rule;
  rule.Percent = RakePercent();
  rule.Cap = RakeCap();
  rule.Dealt = Dealt;
  rule.MinChip = MinChip > 0 ? MinChip : SmallestChip();
  const TGatherResult r = GatherBets(t, &rule, PreFlop);

  const std::string id = GameID();
  NPot = t.NPot;
  for (int n = 1; n <= kRingMaxPots; ++n) {
    Pot[1][n] = t.Pot[n];
    Raked[1][n] = t.Raked[n];
  }
  for (int s = 1; s <= kRingMaxSeats; ++s) {
    TRingGameSeat& seat = Seat[s];
    const TPotSeat& p = t.Seat[s];
    seat.Bet = p.Bet;
    seat.Chips = p.Chips;
    seat.Pots = p.Pots;
    for (int n = 1; n <= kRingMaxPots; ++n) seat.PotChips[1][n] = p.PotChips[n];
  }
  for (const TGatherPass& pass : r.Passes) {
    if (pass.Moves.empty()) continue;
    TStringList lines;
    for (const TPotMove& m : pass.Moves)
      lines.Add("Seat" + std::to_string(m.Seat) + "=" + FormatAmount(m.Amount));
    BuildTablePacket();
    TableSleep(500);
    PlayerServices().SendBetCollection(id, kRingType, pass.Pot, lines);
    TableSleep(500);
    if (pass.RakeChanged)
      PlayerServices().SendPotRake(id, kRingType, pass.Pot, pass.TotalRake, pass.PotTotal,
                                   pass.PotValue);
  }
  for (const TPotMove& m : r.Refunds) {
    TRingGameSeat& seat = Seat[m.Seat];
    HistoryLine(lkHHRefunded, {seat.Player.get(), FormatAmount(m.Amount)});
    seat.Action = paNone;
    PlayerServices().SendBet(id, kRingType, m.Seat, 0);
    if (CurrentGameRules().CapLimit()) SendCapBanner(m.Seat);
    PlayerServices().SendActionChips(id, kRingType, "", paNone, paNone, 0, m.Seat, seat.Chips);
    PlayerServices().SendTotal(id, kRingType, PotTotal());
  }
}

bool TRingGame::ChooseMixedGame(int proposed) {
  const std::string id = GameID();
  const int last = std::clamp(Seats(), 1, kRingMaxSeats);
  int chooser = 0;
  for (int i = 1; i <= last && chooser == 0; ++i) {
    const int s = (std::max(0, MixedChooser) + i - 1) % last + 1;
    if (Seat[s].Status.get() == ssPlaying) chooser = s;
  }
  if (chooser == 0) {
    SetGameListIndex(proposed);
    return true;
  }
  MixedChooser = chooser;
  TRingGameSeat& seat = Seat[chooser];
  const std::string player = seat.Player;
  BuildTablePacket();
  {
    // The one text whose placeholder may stand more than once.
    LanguageTexts text;
    FillLanguageSlotsFromVar(text, lkDealerGameChoice);
    for (std::string& t : text) t = FillPlaceholderEverywhere(t, 1, player);
    SystemChat(text);
  }
  seat.Choice = -1;
  PlayerServices().SendSpecialSeat(id, kRingType, chooser);
  PlayerServices().SendHotSeat(id, kRingType, chooser);
  PlayerServices().SendMixedChoice(id, player, MixedGamesList(seat.Lang), proposed);
  // A chooser who leaves, stops playing or stays silent gets the proposed game.
  const int64_t start = GetTickCount64();
  bool open = true;
  while (static_cast<int64_t>(GetTickCount64() - start) < int64_t{TurnClock()} * 1000) {
    if (!(open = WaitAndServe(10))) break;
    if (seat.Choice >= 0 || seat.Status.get() != ssPlaying || seat.Player.get() != player) break;
  }
  const int choice = seat.Player.get() == player ? seat.Choice : -1;
  SetGameListIndex(choice >= 0 && choice < MixedGameCount() ? choice : proposed);
  PlayerServices().SendHotSeat(id, kRingType, 0);
  PlayerServices().SendMixedChoice(id, player, "[]", 0);
  return open;
}

void TRingGame::PlayHandSteps() {
  const std::string id = GameID();
  if (!SeatPlayers()) return;
  if (IsMixedGame() && !PickMixedGame()) return;
  BeginHand();
  const bool stud = CurrentGameRules().Stud();

  // D. Button and blinds.
  int players = PlayingSeats(), sbPos = 0;
  if (!AssignButtonAndBlinds(players, sbPos)) {
    CancelHand();
    return;
  }
  if (!stud && Seat[Dealer].Status.get() != ssPlaying)
    throw std::runtime_error("Status error for button position");

  // E. Start callback and seat lines.
  if (TableHandNumber == 1)
    RingCallback(vtCallbackRingGameStart,
                 {{"Event", "RingGameStart"}, {"Name", id}, {"Hand", HandNumber.get()}});
  WriteSeatLines();
  if (!stud) {
    HistoryLine(lkHHHasButton, {Seat[Dealer].Player.get()});
    TableSleep(1500);
  }

  // F. Antes, blinds and straddle.
  if (!PostAntesAndBlinds(sbPos)) return;

  if (!DealHoleCards()) return;

  // H. Streets.
  if (!zr::PlayStreets(*this, CurrentGameRules())) return;

  // I. Showdown.
  PlayerServices().SendSuspendChat(id, kRingType, false);
  if (!Showdown()) return;
  SettleHand();
  FinishHand();
}

int TRingGame::PlayingSeats() const {
  const int last = std::clamp(Seats(), 1, kRingMaxSeats);
  int n = 0;
  for (int s = 1; s <= last; ++s)
    if (Seat[s].Status.get() == ssPlaying) ++n;
  return n;
}

// Who plays the hand: short stacks sit out, the ready sit in, idle seats go. False when
// fewer than two can play or a waiting table has too few ready to start.
bool TRingGame::SeatPlayers() {
  const std::string id = GameID();
  const int last = std::clamp(Seats(), 1, kRingMaxSeats);

  // A. Who plays.
  if (IsMixedGame() && MixedHandCount > 0 && Players() == 0) ResetMixedGame();
  const Currency stake = PlayStake();
  for (int s = 1; s <= last; ++s)
    if (ReadyStatus(Seat[s].Status) && Seat[s].Chips < stake) Seat[s].SitoutNextHand = true;
  for (int s = 1; s <= last; ++s) {
    TRingGameSeat& seat = Seat[s];
    if (seat.SitoutNextHand) {
      seat.SitoutNextHand = false;
      seat.SitoutNextBlind = false;
      seat.Status = ssSitOut;
      seat.Action = paSit;
      seat.SitoutStart = Now();
      SendReadyButtons(s);
      PlayerServices().SendSitOut(seat.Player, id, kRingType, false);
      BuildTablePacket();
      PlayerServices().SendActionChips(id, kRingType, "", seat.Action, seat.Action, 0, s,
                                       seat.Chips);
      if (GameStatus() == rsWaiting) RingGamesGUIQueue().QueueAdd("Ref", id);
    } else if (seat.Status.get() == ssSitOut && seat.Action == paNone && seat.Chips >= stake) {
      seat.Status = ssPlaying;
      seat.SitoutStart = 0;
      if (GameStatus() == rsWaiting) RingGamesGUIQueue().QueueAdd("Ref", id);
    }
  }
  RemoveIdleSeats();
  for (int s = 1; s <= last; ++s)
    if (Seat[s].Status.get() == ssSkip) Seat[s].Status = ssPlaying;

  // K. Fewer than two players.
  if (PlayingSeats() < 2) {
    if (TableHandNumber > 0)
      RingCallback(vtCallbackRingGameStop, {{"Event", "RingGameStop"}, {"Name", id}});
    TableHandNumber = 0;
    NewGame = true;
    if (GameStatus() == rsRunning) {
      SetGameStatus(rsWaiting);
      PlayerServices().SendTableBanners(id, kRingType);
      RingGamesGUIQueue().QueueAdd("Ref", id);
    }
    if (Now() - LastPlayerInfo >= 1.0 / 1440) {
      BuildPlayerInfo();
      BuildTablePacket();
      SendTablePacket(false);
    }
    return false;
  }
  if (GameStatus() == rsWaiting) {
    if (PlayersReady() < StartMin()) {
      if (Now() - LastPlayerInfo >= 1.0 / 1440) {
        BuildPlayerInfo();
        BuildTablePacket();
        SendTablePacket(false);
      }
      return false;
    }
    SetGameStatus(rsRunning);
    PlayerServices().SendTableBanners(id, kRingType);
    RingGamesGUIQueue().QueueAdd("Ref", id);
  }

  return true;
}

// The game of a mixed table's next hand; false when the hand does not start.
bool TRingGame::PickMixedGame() {
  const std::string id = GameID();
  const int before = GameListIndex();
  const int cap = std::max(1, MixCap);
  if (MixedHandCount % cap == 0) {
    const int proposed = MixedHandCount == 0 ? 0 : (before + 1) % std::max(1, MixedGameCount());
    if (SameText(GameType(), "Mixed")) {
      SetGameListIndex(proposed);
    } else if (!ChooseMixedGame(proposed)) {
      return false;
    }
  }
  if (GameListIndex() != before) {
    PlayerServices().SendTableBanners(id, kRingType);
    PlayerServices().SendTableGame(id, kRingType, ShortType(), StraddleOk(), ShortLimit());
    LanguageTexts text;
    FillLanguageSlotsFromVar(text, lkDealerNewMixGame);
    for (int slot = 0; slot < kRingSlots; ++slot)
      text[slot] = FillPlaceholders(text[slot], {GameTypeText(CurrentGame(), slot)});
    SystemChat(text);
  }
  if (PlayingSeats() < 2) {
    CancelHand();
    return false;
  }
  return true;
}

// The hand's fresh state: seats, pots, boards, the shuffle, the opening chat and the
// history's header.
void TRingGame::BeginHand() {
  const std::string id = GameID();
  const int last = std::clamp(Seats(), 1, kRingMaxSeats);
  const TGameRules& game = CurrentGameRules();
  const bool six = game.SixPlus();

  for (int s = 1; s <= last; ++s) {
    TRingGameSeat& seat = Seat[s];
    if (!seat.HasPlayer()) seat.Status = ssEmpty;
    seat.LastChips = seat.Chips;
    seat.Added = 0;
    seat.Bet = 0;
    seat.PotChips = {};
    seat.Pots = 0;
    seat.Cards = {};
    seat.Amount = 0;
    seat.Button.clear();
    seat.ShowMask.clear();
    seat.BustWait = seat.Show = seat.Muck = seat.DealtIn = seat.OweStraddle = seat.InHand = false;
    seat.DeadPost = false;
    if (seat.HasPlayer()) PlayerServices().SendFoldCards(seat.Player, id, kRingType, false);
    if (NewGame && seat.Status.get() == ssPlaying) {
      seat.OweSB = seat.OweBB = seat.OweB6 = false;
      if (seat.WaitForBigBlind) ShowSitOut(s, true);
    }
    ClearSummary(s);
    if (!seat.HasPlayer()) continue;
    if (game.CapLimit())
      SendCapBanner(s);
    else
      PlayerServices().SendTableCapBanner(seat.Player, id, kRingType, "");
  }
  for (auto& b : Pot) b.fill(0);
  for (auto& b : Raked) b.fill(0);
  for (auto& b : Board) b.fill(cdNone);
  Com7 = cdNone;
  Turn = 0;
  NPot = 1;
  StraddleLive = false;
  RunTwicePoint = 0;
  BoardStage = 0;
  HandPotTotal = HandRakeTotal = 0;
  WonPot.fill(false);
  MinChip = SmallestChip();
  ClearVacated();
  HandSettled = false;
  HandRakeShares.clear();
  if (NewGame) {
    TableHandNumber = 0;
    SystemChat(lkDealerStartingNewGame);
  }
  ++TableHandNumber;
  const int global = six ? ShuffleDeck6(Deck6) : ShuffleDeck(Deck);
  {
    WriteGuard g(Lock());
    HandNumber = std::to_string(global) + "-" + std::to_string(TableHandNumber);
  }
  PlayerServices().SendTableHeader(id, kRingType);
  {
    LanguageTexts blank, speaker;
    PlayerServices().SendTableChat(id, kRingType, SysVar(vtChatColorDealer).sValue(), false, blank,
                                   speaker, "");
    LanguageTexts start;
    FillLanguageSlotsFromVar(start, lkDealerStartingHand);
    FillPlaceholders(start, {HandNumber.get()});
    DealerChat(start);
    if (IsMixedGame()) {
      const int cap = std::max(1, MixCap);
      LanguageTexts count;
      FillLanguageSlotsFromVar(count, lkDealerMixedCount);
      for (int slot = 0; slot < kRingSlots; ++slot)
        count[slot] = FillPlaceholders(
            count[slot], {GameTypeText(CurrentGame(), slot),
                          std::to_string(MixedHandCount % cap + 1), std::to_string(cap)});
      DealerChat(count);
    }
  }
  CardPtr = 1;
  ClearHHCache();
  HandStart = Now();
  WriteHandHeader(HandStart);
}

// The hole cards, one at a time round the table; false when too few are left to deal to.
bool TRingGame::DealHoleCards() {
  const std::string id = GameID();
  const int last = std::clamp(Seats(), 1, kRingMaxSeats);
  const TGameRules& game = CurrentGameRules();
  const bool stud = game.Stud();
  const bool courchevel = game.Courchevel();
  Dealt = 0;
  std::string dealtSeats;
  auto startSeat = [&](TRingGameSeat& seat, CardNumber c) {
    ++seat.Hands;
    if (!stud) ++seat.FlopHands;
    ++Dealt;
    seat.DealtIn = true;
    seat.SitoutStart = 0;
    seat.Summary.Cards = "[" + CardText(c);
    seat.Summary.ShowCards = "[??";
  };
  // Seats may have left or stopped playing while the blinds went in, the button's among
  // them: the deal still goes round from the button's position.
  int dealing = 0;
  for (int s = 1; s <= last; ++s)
    if (Seat[s].Status.get() == ssPlaying && Seat[s].InHand) ++dealing;
  if (dealing < 2) {
    CallOffBeforeDeal(*this);
    return false;
  }
  const int holeCards = stud || game.Holdem() ? 2 : game.HoleCards();
  // One card at a time round the table: stud from seat 1, the others after the button.
  const int from = stud ? 0 : Dealer;
  for (int round = 0; round < holeCards; ++round)
    for (int i = 1; i <= last; ++i) {
      TRingGameSeat& seat = Seat[(from + i - 1) % last + 1];
      if (seat.Status.get() != ssPlaying || !seat.InHand) continue;
      const CardNumber c = DealCard();
      seat.Cards[round] = c;
      if (round == 0)
        startSeat(seat, c);
      else
        AddSummaryCard(seat, c, false);
    }
  // Seats that posted and then left or stopped playing before their cards.
  for (int s = 1; s <= last; ++s) {
    TRingGameSeat& seat = Seat[s];
    if (!seat.HasPlayer() || seat.DealtIn || seat.Bet + SeatPotChips(s) <= 0) continue;
    seat.DeadPost = true;
    const TLangVar& folded = LangVar(lkHHFolded);
    const TLangVar& street = LangVar(stud ? lkHHEndStreet3 : lkHHEndPreFlop);
    for (int k = 0; k < kRingSlots; ++k)
      seat.Summary.Action[static_cast<size_t>(k)] =
          FillPlaceholders(folded.Value(k), {street.Value(k)});
  }
  HistoryLine(lkHHHoleCards, {std::to_string(Dealt)});
  FlushHistoryLines();
  for (int s = 1; s <= last; ++s) {
    TRingGameSeat& seat = Seat[s];
    if (seat.Status.get() != ssPlaying || !seat.DealtIn) continue;
    dealtSeats += std::to_string(s % 10);
    PlayerServices().SendECards(seat.Player, id, kRingType, HandNumber.get(), seat.Cards, false);
    SendSeatHelper(s);
  }
  BuildTablePacket();
  PlayerServices().SendDeal(id, kRingType, dealtSeats);
  if (courchevel) {
    Board[1][0] = DealCard();
    for (int s = 1; s <= last; ++s)
      if (Seat[s].Status.get() == ssPlaying && Seat[s].HoldsCards()) SendSeatHelper(s);
    BuildTablePacket();
    PlayerServices().SendPreFlop(id, kRingType, Board[1][0]);
    HistoryLine(lkHHPreFlop, {CardText(Board[1][0])});
    FlushHistoryLines();
  }

  return true;
}

// ---- the streets (IStreetTable) ------------------------------------------------------

void TRingGame::AddSummaryCard(TRingGameSeat& seat, CardNumber c, bool up) {
  seat.Summary.Cards += " " + CardText(c);
  seat.Summary.ShowCards += up ? " " + CardText(c) : std::string(" ??");
}

// The hand helper of a seat on board 1: its high hand, and its low where it counts.
void TRingGame::SendSeatHelper(int s) {
  TRingGameSeat& seat = Seat[s];
  const HandValue high = SeatHighValue(s, Board[1]);
  const TGameRules& game = CurrentGameRules();
  const LowValue low =
      (game.Razz() || (game.HiLo() && high != 0)) ? SeatLowValue(s, Board[1]) : LowValue{0};
  PlayerServices().SendHandHelper(seat.Player, GameID(), kRingType, game.SixPlus(), low, high);
}

// A stud street: one card up to every seat holding cards.
void TRingGame::DealStudUpCards(TLangKey ends, TLangKey head) {
  const int last = std::clamp(Seats(), 1, kRingMaxSeats);
  FillLanguageSlotsFromVar(HandEnds, ends);
  HistoryLine(head, {});
  FlushHistoryLines();
  TStreetCards street{};
  for (int s = 1; s <= last; ++s) {
    TRingGameSeat& seat = Seat[s];
    if (!seat.HoldsCards()) continue;
    const CardNumber c = DealCard();
    seat.Cards[static_cast<size_t>(Street - 1)] = c;
    AddSummaryCard(seat, c, true);
    street[static_cast<size_t>(s - 1)] = c;
    SendSeatHelper(s);
    HistoryLine(lkHHDealt, {seat.Player.get(), "[" + CardText(c) + "]"});
  }
  FlushHistoryLines();
  BuildTablePacket();
  PlayerServices().SendStreet(GameID(), kRingType, Street, street);
}

// Seventh street: one card down each, or one community card for all when the deck cannot
// give every player his own.
void TRingGame::DealStudRiver(int left) {
  const std::string id = GameID();
  const int last = std::clamp(Seats(), 1, kRingMaxSeats);
  ++Street;
  FillLanguageSlotsFromVar(HandEnds, lkHHEndRiver);
  Com7 = 52 - (CardPtr - 1) < left ? DealCard() : cdNone;
  HistoryLine(lkHHRiver, {Com7 != cdNone ? CardText(Com7) : std::string()});
  FlushHistoryLines();
  for (int s = 1; s <= last; ++s) {
    TRingGameSeat& seat = Seat[s];
    if (!seat.HoldsCards()) continue;
    const CardNumber c = Com7 != cdNone ? Com7 : DealCard();
    seat.Cards[6] = c;
    AddSummaryCard(seat, c, Com7 != cdNone);
    THoleCards mine{};
    mine[0] = seat.Cards[0];
    mine[1] = seat.Cards[1];
    mine[2] = seat.Cards[6];  // the packet carries the down cards as cards 1 to 3
    PlayerServices().SendECards(seat.Player, id, kRingType, HandNumber.get(), mine, false);
    SendSeatHelper(s);
  }
  BuildTablePacket();
  if (Com7 != cdNone)
    PlayerServices().SendRiver(id, kRingType, 0, Com7);
  else
    PlayerServices().SendStreet(id, kRingType, 7, TStreetCards{});
}

// Before a board street of a pot- or no-limit all-in: the players may run the rest twice.
void TRingGame::AskRunTwice(int cards, int point) {
  if (RunTwicePoint != 0 || !RunTwicePossible()) return;
  if (RunItTwiceVote(cards)) {
    RunTwicePoint = point;
    BoardStage = 1;
  } else {
    RunTwicePoint = -1;
  }
  TableSleep(SysVar(vtAllInPause).iValue() * 1000);
}

void TRingGame::SendBoardHelpers() {
  const int last = std::clamp(Seats(), 1, kRingMaxSeats);
  for (int s = 1; s <= last; ++s)
    if (Seat[s].Status.get() == ssPlaying && Seat[s].HoldsCards()) SendSeatHelper(s);
}

void TRingGame::DealFlop() {
  const bool courchevel = CurrentGameRules().Courchevel();
  const int last = std::clamp(Seats(), 1, kRingMaxSeats);
  AskRunTwice(10, courchevel ? 2 : 1);
  FillLanguageSlotsFromVar(HandEnds, lkHHEndFlop);
  for (int s = 1; s <= last; ++s)
    if (Seat[s].HoldsCards()) ++Seat[s].Flops;
  std::string flop;
  for (int i = courchevel ? 1 : 0; i < 3; ++i) {
    Board[1][i] = DealCard();
    flop += (flop.empty() ? "" : " ") + CardText(Board[1][i]);
  }
  SendBoardHelpers();
  BuildTablePacket();
  PlayerServices().SendFlop(GameID(), kRingType, BoardStage, courchevel, Board[1][0], Board[1][1],
                            Board[1][2]);
  HistoryLine(lkHHFlop, {flop});
  FlushHistoryLines();
}

// The turn or the river: one board card.
void TRingGame::DealBoardCard(bool river) {
  AskRunTwice(river ? 2 : 4, river ? 5 : 4);
  FillLanguageSlotsFromVar(HandEnds, river ? lkHHEndRiver : lkHHEndTurn);
  const CardNumber c = Board[1][river ? 4 : 3] = DealCard();
  SendBoardHelpers();
  BuildTablePacket();
  if (river)
    PlayerServices().SendRiver(GameID(), kRingType, BoardStage, c);
  else
    PlayerServices().SendTurn(GameID(), kRingType, BoardStage, c);
  HistoryLine(river ? lkHHRiver : lkHHTurn, {CardText(c)});
  FlushHistoryLines();
}

bool TRingGame::DealStreet(const TStreet& street, int left) {
  static constexpr TLangKey kEnds[] = {lkHHEndStreet4, lkHHEndStreet5, lkHHEndStreet6};
  static constexpr TLangKey kHeads[] = {lkHH4thStreet, lkHH5thStreet, lkHH6thStreet};
  switch (street.Kind) {
    case skFirst: {
      const TGameRules& game = CurrentGameRules();
      const bool stud = game.Stud();
      FillLanguageSlotsFromVar(HandEnds, lkHHEndPreFlop);
      Street = 3;
      if (stud) DealStudUpCards(lkHHEndStreet3, lkHH3rdStreet);
      const int perSeat = game.Holdem() ? 50 : stud ? 75 : 100;
      if (!WaitAndServe(std::clamp(Seats(), 1, kRingMaxSeats) * perSeat + 1000)) return false;
      NewGame = false;
      PreFlop = PreTurn = true;
      return true;
    }
    case skStudUp:
      ++Street;
      DealStudUpCards(kEnds[Street - 4], kHeads[Street - 4]);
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

int TRingGame::BetStreet(const TStreet& street) {
  const int left = BettingRound();
  if (street.Kind == skFirst) PreFlop = false;
  if (street.Kind == skFlop) PreTurn = false;
  return left;
}

bool TRingGame::EndStreet(const TStreet&) {
  TableSleep(500);
  return WaitAndServe(500);
}

void TRingGame::SettleHand() {
  // Every pot is in the stacks now: the rake leaves the table and the crash list shows the
  // stacks as they stand, in one step, so no later leaver or crash pays a pot twice.
  HandSettled = true;
  const bool crashList = SysVar(vtCrashRecovery).bValue();
  TStringList fresh = crashList ? FreshCrashList() : TStringList();
  TMoneyStep step;
  BookHandRake();
  SaveRakeShares();
  if (crashList) SaveCrashList(std::move(fresh));
}

void TRingGame::FinishHand() {
  const std::string id = GameID();
  const int last = std::clamp(Seats(), 1, kRingMaxSeats);

  // J. End of the hand.
  FlushHistoryLines();
  for (int s = 1; s <= kRingMaxSeats; ++s) {
    // The cards stay in the summary texts; the replay and the summary read those.
    Seat[s].Cards = {};
  }
  Com7 = cdNone;
  WaitAndServe(1000);
  for (int s = 1; s <= last; ++s) {
    TRingGameSeat& seat = Seat[s];
    if (WonPot[s]) ++seat.Wins;
    if ((seat.Hands > 0 && seat.DealtIn) || seat.DeadPost) {
      const Currency net = seat.Chips - seat.LastChips - seat.Added;
      seat.Summary.Net = net;
      seat.Net += net;
      seat.Added = 0;
    }
    if (seat.Hands > 0 && seat.HasPlayer())
      PlayerServices().SendPacketToPlayer(seat.Player, BuildPlayerStats(s));
  }
  TReplayRec replay;
  ClearReplay(replay);
  replay.Hand = HandNumber.get();
  const std::string game = CurrentGame();
  for (int slot = 0; slot < kReplaySlots; ++slot) {
    const int twin = LanguageTwin(slot);
    replay.Game[slot] = twin != slot ? replay.Game[twin] : GameTypeText(game, slot);
  }
  WriteHandSummary(replay);
  PlayerServices().SendReplay(id, kRingType, replay);
  HandHistory("");
  CacheHandLines();

  // Rebuy offers.
  const int rebuySeconds = SysVar(vtRebuySeconds).iValue();
  if (rebuySeconds > 0) {
    const Currency stake = PlayStake();
    bool any = false;
    for (int s = 1; s <= last; ++s) {
      TRingGameSeat& seat = Seat[s];
      if (seat.Status.get() != ssPlaying || seat.Chips >= stake || seat.AutoRebuy != 0) continue;
      seat.BustWait = true;
      any = true;
      TButtonsPacket b;
      b.Button1 = "Add Chips";
      b.Button2 = "Sitout";
      b.Button3 = "Leave";
      PlayerServices().SendButtons(seat.Player, id, kRingType, b);
    }
    if (any) {
      DealerChat(lkDealerBustedRebuy);
      const int64_t start = GetTickCount64();
      while (static_cast<int64_t>(GetTickCount64() - start) < int64_t{rebuySeconds} * 1000) {
        bool waiting = false;
        for (int s = 1; s <= last; ++s) waiting = waiting || Seat[s].BustWait;
        if (!waiting || !WaitAndServe(10)) break;
      }
    }
  }

  for (int s = 1; s <= last; ++s) {
    TRingGameSeat& seat = Seat[s];
    if (seat.Status.get() == ssPlaying) seat.Action = paNone;
    seat.LastChips = 0;
    seat.Bet = 0;
    seat.PotChips = {};
    seat.Pots = 0;
    seat.Amount = 0;
    seat.Button.clear();
    seat.ShowMask.clear();
    seat.BustWait = seat.Show = seat.Muck = seat.DealtIn = seat.DeadPost = false;
    if (seat.HasPlayer()) PlayerServices().SendFoldCards(seat.Player, id, kRingType, false);
    if (BankReset() > 0 && seat.Hands > 0 && seat.Hands % BankReset() == 0)
      seat.TimeBank = BankClock();
    if (seat.Status.get() == ssRemove) UnseatPlayer(seat.Player);
    ClearSummary(s);
    if (CurrentGameRules().CapLimit() && seat.HasPlayer()) SendCapBanner(s);
  }
  ClearVacated();
  // Mostly the showdown's step (SettleHand) booked the rake and saved these very stacks,
  // and the step lock is shared by every table: take it only when something is left.
  bool rakeLeft = false;
  for (const TRingBoardPots& b : Raked)
    for (Currency r : b) rakeLeft = rakeLeft || r != 0;
  const bool crashList = SysVar(vtCrashRecovery).bValue();
  const bool stale = crashList && !CrashListCurrent();
  if (rakeLeft || stale) {
    TStringList fresh = crashList ? FreshCrashList() : TStringList();
    TMoneyStep step;
    if (crashList) SaveCrashList(std::move(fresh));
    BookHandRake();  // nothing left unless the showdown was skipped
  }
  HandSettled = false;
  HandRakeShares.clear();

  for (auto& b : Pot) b.fill(0);
  for (auto& b : Board) b.fill(cdNone);
  StraddleLive = false;
  BuildTablePacket();
  SendTablePacket(false);
  BuildPlayerInfo();
  BuildBalancePacket();
  RingCallback(vtCallbackHand, {{"Event", "Hand"},
                                {"Hand", HandNumber.get()},
                                {"Type", "Ring"},
                                {"Name", id},
                                {"Table", "1"}});
  if (IsMixedGame()) ++MixedHandCount;
  WaitAndServe(1000);
}

}  // namespace zr

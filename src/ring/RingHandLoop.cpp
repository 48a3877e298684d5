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
    if (t.IsCapGame()) t.SendCapBanner(s);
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
  const bool six = IsHoldem6Game();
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
    if (IsCapGame()) SendCapBanner(m.Seat);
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
    LanguageTexts text;
    FillLanguageSlotsFromVar(text, lkDealerGameChoice);
    FillPlaceholders(text, {player});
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
  auto playing = [&] {
    int n = 0;
    for (int s = 1; s <= last; ++s)
      if (Seat[s].Status.get() == ssPlaying) ++n;
    return n;
  };

  // K. Fewer than two players.
  if (playing() < 2) {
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
    return;
  }
  if (GameStatus() == rsWaiting) {
    if (PlayersReady() < StartMin()) {
      if (Now() - LastPlayerInfo >= 1.0 / 1440) {
        BuildPlayerInfo();
        BuildTablePacket();
        SendTablePacket(false);
      }
      return;
    }
    SetGameStatus(rsRunning);
    PlayerServices().SendTableBanners(id, kRingType);
    RingGamesGUIQueue().QueueAdd("Ref", id);
  }

  // B. The game of a mixed table.
  if (IsMixedGame()) {
    const int before = GameListIndex();
    const int cap = std::max(1, MixCap);
    if (MixedHandCount % cap == 0) {
      const int proposed = MixedHandCount == 0 ? 0 : (before + 1) % std::max(1, MixedGameCount());
      if (SameText(GameType(), "Mixed")) {
        SetGameListIndex(proposed);
      } else if (!ChooseMixedGame(proposed)) {
        return;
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
    if (playing() < 2) {
      CancelHand();
      return;
    }
  }
  const bool six = IsHoldem6Game();
  const bool stud = IsStudGame();
  const bool razz = IsRazzGame();
  const bool hilo = IsHiLoGame();
  const bool courchevel = IsCourchevelGame();

  // C. Hand start.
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
    if (IsCapGame())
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

  // D. Button and blinds.
  int players = playing(), sbPos = 0;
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

  // G. The deal.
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
  auto moreCard = [](TRingGameSeat& seat, CardNumber c, bool up) {
    seat.Summary.Cards += " " + CardText(c);
    seat.Summary.ShowCards += up ? " " + CardText(c) : std::string(" ??");
  };
  auto helper = [&](int s) {
    TRingGameSeat& seat = Seat[s];
    const HandValue high = SeatHighValue(s, Board[1]);
    const LowValue low = (razz || (hilo && high != 0)) ? SeatLowValue(s, Board[1]) : LowValue{0};
    PlayerServices().SendHandHelper(seat.Player, id, kRingType, six, low, high);
  };
  // Seats may have left or stopped playing while the blinds went in, the button's among
  // them: the deal still goes round from the button's position.
  int dealing = 0;
  for (int s = 1; s <= last; ++s)
    if (Seat[s].Status.get() == ssPlaying && Seat[s].InHand) ++dealing;
  if (dealing < 2) {
    CallOffBeforeDeal(*this);
    return;
  }
  const int holeCards = stud || IsHoldemGame() ? 2 : HoleCardCount();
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
        moreCard(seat, c, false);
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
    helper(s);
  }
  BuildTablePacket();
  PlayerServices().SendDeal(id, kRingType, dealtSeats);
  if (courchevel) {
    Board[1][0] = DealCard();
    for (int s = 1; s <= last; ++s)
      if (Seat[s].Status.get() == ssPlaying && Seat[s].HoldsCards()) helper(s);
    BuildTablePacket();
    PlayerServices().SendPreFlop(id, kRingType, Board[1][0]);
    HistoryLine(lkHHPreFlop, {CardText(Board[1][0])});
    FlushHistoryLines();
  }

  // H. Streets.
  FillLanguageSlotsFromVar(HandEnds, lkHHEndPreFlop);
  Street = 3;
  auto studStreet = [&](TLangKey ends, TLangKey head) {
    FillLanguageSlotsFromVar(HandEnds, ends);
    HistoryLine(head, {});
    FlushHistoryLines();
    TStreetCards street{};
    for (int s = 1; s <= last; ++s) {
      TRingGameSeat& seat = Seat[s];
      if (!seat.HoldsCards()) continue;
      const CardNumber c = DealCard();
      seat.Cards[static_cast<size_t>(Street - 1)] = c;
      moreCard(seat, c, true);
      street[static_cast<size_t>(s - 1)] = c;
      helper(s);
      HistoryLine(lkHHDealt, {seat.Player.get(), "[" + CardText(c) + "]"});
    }
    FlushHistoryLines();
    BuildTablePacket();
    PlayerServices().SendStreet(id, kRingType, Street, street);
  };
  if (stud) studStreet(lkHHEndStreet3, lkHH3rdStreet);
  const int perSeat = IsHoldemGame() ? 50 : stud ? 75 : 100;
  if (!WaitAndServe(last * perSeat + 1000)) return;
  NewGame = false;
  PreFlop = PreTurn = true;
  int left = BettingRound();
  PreFlop = false;
  TableSleep(500);
  if (!WaitAndServe(500)) return;

  const int pause = SysVar(vtAllInPause).iValue() * 1000;
  if (stud) {
    static constexpr TLangKey kEnds[] = {lkHHEndStreet4, lkHHEndStreet5, lkHHEndStreet6};
    static constexpr TLangKey kHeads[] = {lkHH4thStreet, lkHH5thStreet, lkHH6thStreet};
    while (left > 1 && Street <= 5) {
      ++Street;
      studStreet(kEnds[Street - 4], kHeads[Street - 4]);
      left = BettingRound();
      TableSleep(500);
      if (!WaitAndServe(500)) return;
    }
    if (left > 1) {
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
        moreCard(seat, c, Com7 != cdNone);
        THoleCards mine{};
        mine[0] = seat.Cards[0];
        mine[1] = seat.Cards[1];
        mine[2] = seat.Cards[6];  // the packet carries the down cards as cards 1 to 3
        PlayerServices().SendECards(seat.Player, id, kRingType, HandNumber.get(), mine, false);
        helper(s);
      }
      BuildTablePacket();
      if (Com7 != cdNone)
        PlayerServices().SendRiver(id, kRingType, 0, Com7);
      else
        PlayerServices().SendStreet(id, kRingType, 7, TStreetCards{});
      BettingRound();
      TableSleep(500);
      if (!WaitAndServe(500)) return;
    }
  } else {
    auto askTwice = [&](int cards, int point) {
      if (left <= 1 || RunTwicePoint != 0 || !RunTwicePossible()) return;
      if (RunItTwiceVote(cards)) {
        RunTwicePoint = point;
        BoardStage = 1;
      } else {
        RunTwicePoint = -1;
      }
      TableSleep(pause);
    };
    auto boardHelpers = [&] {
      for (int s = 1; s <= last; ++s)
        if (Seat[s].Status.get() == ssPlaying && Seat[s].HoldsCards()) helper(s);
    };
    if (left > 1) {
      askTwice(10, courchevel ? 2 : 1);
      FillLanguageSlotsFromVar(HandEnds, lkHHEndFlop);
      for (int s = 1; s <= last; ++s)
        if (Seat[s].HoldsCards()) ++Seat[s].Flops;
      std::string flop;
      for (int i = courchevel ? 1 : 0; i < 3; ++i) {
        Board[1][i] = DealCard();
        flop += (flop.empty() ? "" : " ") + CardText(Board[1][i]);
      }
      boardHelpers();
      BuildTablePacket();
      PlayerServices().SendFlop(id, kRingType, BoardStage, courchevel, Board[1][0], Board[1][1],
                                Board[1][2]);
      HistoryLine(lkHHFlop, {flop});
      FlushHistoryLines();
      left = BettingRound();
      PreTurn = false;
      TableSleep(500);
      if (!WaitAndServe(500)) return;
    }
    // Turn and river: one board card each, then a round.
    struct LaterStreet {
      int cardsForTwice, twicePoint, position;
      TLangKey ends, head;
      void (TPlayerServices::*send)(const std::string&, const std::string&, int, CardNumber);
    };
    static constexpr LaterStreet kLater[] = {
        {4, 4, 3, lkHHEndTurn, lkHHTurn, &TPlayerServices::SendTurn},
        {2, 5, 4, lkHHEndRiver, lkHHRiver, &TPlayerServices::SendRiver}};
    for (const LaterStreet& street : kLater) {
      if (left <= 1) break;
      askTwice(street.cardsForTwice, street.twicePoint);
      FillLanguageSlotsFromVar(HandEnds, street.ends);
      const CardNumber c = Board[1][street.position] = DealCard();
      boardHelpers();
      BuildTablePacket();
      (PlayerServices().*street.send)(id, kRingType, BoardStage, c);
      HistoryLine(street.head, {CardText(c)});
      FlushHistoryLines();
      left = BettingRound();
      TableSleep(500);
      if (!WaitAndServe(500)) return;
    }
  }

  // I. Showdown.
  PlayerServices().SendSuspendChat(id, kRingType, false);
  if (!Showdown()) return;
  SettleHand();
  FinishHand();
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
    if (IsCapGame() && seat.HasPlayer()) SendCapBanner(s);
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

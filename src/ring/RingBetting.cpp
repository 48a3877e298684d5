// Betting rounds and player turns: the first actor, the legal buttons, the turn clock with
// its time bank and disconnect protection, and the outcome of each turn.
#include <algorithm>
#include <vector>

#include "foundation/DateText.h"
#include "foundation/Money.h"
#include "foundation/Text.h"
#include "platform/Clock.h"
#include "ring/RingGames.h"
#include "ring/TurnClockSeat.h"
#include "tablecore/TurnClick.h"

namespace zr {

namespace {

int SeatCount(const TRingGame& t) { return std::clamp(t.Seats(), 1, kRingMaxSeats); }
int Next(int seat, int n) { return seat % n + 1; }

bool Closing(TRingStatus st) { return st == rsClosed || st == rsCloseNow; }

}  // namespace

// ---- queries -------------------------------------------------------------------------

Currency TRingGame::SeatPotChips(int seat) const {
  Currency sum = 0;
  const TRingGameSeat& s = Seat[static_cast<size_t>(seat)];
  for (int p = 1; p <= kRingMaxPots; ++p) sum += s.PotChips[1][static_cast<size_t>(p)];
  return sum;
}

Currency TRingGame::PotTotal() const {
  Currency sum = 0;
  for (int p = 1; p <= kRingMaxPots; ++p) sum += Pot[1][static_cast<size_t>(p)];
  for (int i = 1; i <= kRingMaxSeats; ++i) sum += Seat[static_cast<size_t>(i)].Bet;
  return sum;
}

int TRingGame::BettorCount() const {
  const int n = SeatCount(*this);
  int count = 0;
  for (int i = 1; i <= n; ++i)
    if (Seat[static_cast<size_t>(i)].Bet > 0) ++count;
  return count;
}

TRingGame::TBetSeats TRingGame::BetSeats() const {
  const int n = SeatCount(*this);
  TBetSeats out;
  out.Count = static_cast<size_t>(n);
  for (int i = 1; i <= n; ++i) {
    TBetSeat& b = out.Seats[static_cast<size_t>(i - 1)];
    b = BetSeatOf(Seat[static_cast<size_t>(i)]);
    b.PotChips = SeatPotChips(i);
  }
  return out;
}

TBetRound TRingGame::BetRoundState() const {
  Currency pots = 0;
  for (int p = 1; p <= kRingMaxPots; ++p) pots += Pot[1][static_cast<size_t>(p)];
  const TGameRules& game = CurrentGameRules();  // once for the turn, not once per fact
  TBetRound r =
      BetRoundOf(*this, CurrentLimitType(), pots, game.SixPlus() ? CurrentAnte() : BetUnit(),
                 MinChip > 0 ? MinChip : SmallestChip());
  r.SmallBet = SmallBet();
  r.BigBet = BigBet();
  r.StrictLimitCap = SysVar(vtStrictLimitCap).bValue();
  r.Stud = game.Stud();
  r.Street = Street;
  r.IsBringIn = IsBringIn;
  r.BringIn = BringIn();
  r.CanDoubleBet = CanDoubleBet;
  r.DoubleBet = DoubleBet;
  r.CapLimit = game.CapLimit() ? CapLimit() : 0;
  return r;
}

bool TRingGame::BettingRoundDone() const {
  return ::zr::BettingRoundDone(BetSeats(), CurrentGameRules().CapLimit() ? CapLimit() : 0);
}

Currency TRingGame::MaxOtherBet() const {
  if (Turn < 1) return 0;
  return ::zr::MaxOtherBet(BetSeats(), static_cast<size_t>(Turn - 1));
}

bool TRingGame::FoldShowAllowed() const {
  const int n = SeatCount(*this);
  Currency highest = 0;
  for (int i = 1; i <= n; ++i) highest = std::max(highest, Seat[static_cast<size_t>(i)].Bet);
  int others = 0;
  for (int i = 1; i <= n; ++i) {
    const TRingGameSeat& s = Seat[static_cast<size_t>(i)];
    if (i == Turn || s.Status != ssPlaying || !s.HoldsCards() || s.Chips <= 0) continue;
    if (s.Bet < highest) return false;
    ++others;
  }
  return others <= 1;
}

void TRingGame::SendNextMoves() {
  const int n = SeatCount(*this);
  if (Turn < 1 || Turn > n) return;
  const std::string table = GameID();
  for (int k = 0, i = Turn; k < n; ++k, i = Next(i, n)) {
    const TRingGameSeat& s = Seat[static_cast<size_t>(i)];
    if (s.Status != ssPlaying || !s.HoldsCards() || s.Chips <= 0 || s.HadTurn) continue;
    PlayerServices().SendNextMove(s.Player, table, kRingType,
                                  std::min(std::max<Currency>(CurrentBet - s.Bet, 0), s.Chips));
  }
}

// ---- the round -----------------------------------------------------------------------

int TRingGame::BettingRound() {
  const int count = BettingTurns();
  if (Closing(GameStatus())) return count;
  GatherRoundBets();
  const int n = SeatCount(*this);
  const std::string table = GameID();
  for (int i = 1; i <= n; ++i) {
    TRingGameSeat& s = Seat[static_cast<size_t>(i)];
    if (s.HoldsCards()) continue;
    s.Pots = 0;
    if (s.Status == ssRemove) UnseatPlayer(s.Player);
  }
  if (AllInFaceUp()) {
    for (int i = 1; i <= n; ++i) {
      TRingGameSeat& s = Seat[static_cast<size_t>(i)];
      if (!s.HoldsCards()) continue;
      s.Show = true;
      // Still open: later streets extend it and the showdown closes the bracket.
      std::string shown = CardsText(s.Cards);
      shown.pop_back();
      s.Summary.ShowCards = shown;
      PlayerServices().SendCards(table, kRingType, s.Cards, i, Com7);
    }
  }
  BuildTablePacket();
  PlayerServices().SendHotSeat(table, kRingType, 0);
  return count;
}

int TRingGame::BettingTurns() {
  const int n = SeatCount(*this);
  const std::string table = GameID();
  auto seat = [&](int i) -> TRingGameSeat& { return Seat[static_cast<size_t>(i)]; };
  int count = 0;
  for (int i = 1; i <= n; ++i)
    if (seat(i).HoldsCards()) ++count;
  IsBringIn = CanDoubleBet = DoubleBet = false;

  const TGameRules& game = CurrentGameRules();
  if (game.Stud()) {
    LastRaise = 0;
    CurrentBet = 0;
    if (Street == 3) {
      IsBringIn = true;
      BringInPos = game.Razz() ? RazzBringInSeat() : StudBringInSeat();
      Turn = BringInPos - 1;
    } else {
      Turn = (game.Razz() ? RazzFirstToAct() : StudFirstToAct()) - 1;
      if (Street == 4 && !game.Razz() && !game.HiLo() && StudOpenPair()) {
        CanDoubleBet = true;
        DealerChat(lkDealerStudPair);
      }
    }
  } else if (game.SixPlus()) {
    LastRaise = CurrentAnte();
    Turn = Dealer;
    CurrentBet = PreFlop ? CurrentAnte() : 0;
  } else {
    LastRaise = BetUnit();
    if (PreFlop) {
      if (StraddlePos != 0) {
        CurrentBet = 2 * BetUnit();
        Turn = StraddlePos;
      } else {
        CurrentBet = BetUnit();
        Turn = BBPos;
      }
    } else {
      CurrentBet = 0;
      Turn = Dealer;
    }
  }
  if (Turn < 0 || Turn > n) Turn = 0;
  for (int i = 1; i <= kRingMaxSeats; ++i) seat(i).HadTurn = false;
  PartialRaise = false;
  NRaises = 0;
  HHList.Clear();

  const bool cap = game.CapLimit();
  // Each pass either gives a turn or passes a seat over; a round cannot outlast this many
  // passes without a table fault, which then ends the round instead of hanging the table.
  for (int guard = 0; guard < 100000; ++guard) {
    if (BettingRoundDone()) break;
    Turn = Next(Turn, n);
    TRingGameSeat& s = seat(Turn);
    if (s.HoldsCards() && s.Chips > 0) {
      SendNextMoves();
      BuildTablePacket();
      PlayerServices().SendHotSeat(table, kRingType, Turn);
      Currency amount;
      if (s.Status == ssPlaying) {
        amount = PlayerAction();
      } else {
        HistoryLineSent(lkHHFolds, {s.Player.get()});
        s.Action = paFold;
        amount = -1;
      }
      IsBringIn = false;
      if (Closing(GameStatus())) return count;
      const TPlayerAction turnAction = s.Action;
      std::string sound;
      if (amount >= 0) {
        s.Bet += amount;
        PlayerServices().SendBet(table, kRingType, Turn, s.Bet);
        if (cap) SendCapBanner(Turn);
        CurrentBet = std::max(CurrentBet, s.Bet);
        s.Chips -= amount;
        PlayerServices().SendTotal(table, kRingType, PotTotal());
        sound = amount > 0 ? "Bet" : "Check";
      } else {
        if (s.Show) {
          const THoleCards shown = HideDownCards(s.Cards, s.ShowMask);
          PlayerServices().SendCards(table, kRingType, shown, Turn, Com7);
          PlayerServices().SendActionChips(table, kRingType, "", paFold, paFold, 2000, Turn,
                                           s.Chips);
          WaitAndServe(2000);
          s.Show = false;
        }
        s.Cards = THoleCards{};
        PlayerServices().SendFoldCards(s.Player, table, kRingType, true);
        const TLangVar& folded = LangVar(lkHHFolded);
        for (int k = 0; k < kRingSlots; ++k)
          s.Summary.Action[static_cast<size_t>(k)] =
              FillPlaceholders(folded.Value(k), {HandEnds[static_cast<size_t>(k)]});
        PlayerServices().SendCards(table, kRingType, THoleCards{}, Turn, Com7);
        --count;
      }
      s.Action = s.Action == paAllIn ? paAllIn : paNone;
      if (s.Status == ssSitOut) s.Action = paSit;
      PlayerServices().SendActionChips(table, kRingType, sound, s.Action, turnAction, 2000, Turn,
                                       s.Chips);
      if (s.Chips <= 0 && SuspendChatAllIn())
        PlayerServices().SendSuspendChat(table, kRingType, true);
      if (s.Status == ssSitOut) {
        s.SitoutStart = Now();
        SendReadyButtons(Turn);
        PlayerServices().SendSitOut(s.Player, table, kRingType, false);
      }
      BuildTablePacket();
    }
    s.HadTurn = true;
    if (count <= 1) break;
  }
  Turn = 0;
  return count;
}

// ---- the turn ------------------------------------------------------------------------

Currency TRingGame::PlayerAction() {
  const int n = SeatCount(*this);
  if (Turn < 1 || Turn > n) return 0;
  const int seat = Turn;
  TRingGameSeat& s = Seat[static_cast<size_t>(seat)];
  const std::string table = GameID();
  const std::string player = s.Player;
  const TBetRound round = BetRoundState();
  const TBetSeats seats = BetSeats();
  const TLegalActions legal = LegalActions(round, seats, static_cast<size_t>(seat - 1));
  const bool bringInTurn = IsBringIn;

  const bool foldShow = FoldShowAllowed();

  TButtonsPacket buttons;
  buttons.Button1 = legal.Button1;
  buttons.Button2 = legal.Button2;
  buttons.Button3 = legal.Button3;
  buttons.Button4 = legal.Button4;
  buttons.Preflop = PreFlop;
  buttons.BringIn = legal.BringIn;
  buttons.Call = legal.ToCall;
  buttons.MinRaise = legal.MinRaise;
  buttons.MaxRaise = legal.MaxRaise;
  buttons.IncRaise = legal.IncRaise;
  buttons.Multiple = SmallestChip();
  buttons.BB = legal.BB;
  buttons.Bet = legal.Bet;
  buttons.Pot = legal.Pot;
  buttons.TimeBank = BankSync() ? 0 : s.TimeBank;

  TServicesClockSeat clockSeat(
      table, kRingType, player, seat, buttons,
      [this](TLangKey key, std::initializer_list<std::string_view> values) {
        DealerSays(key, values);
      });
  acting_ = {seat, legal, round, seats.Seats[static_cast<size_t>(seat - 1)]};
  const TTurn turn{.Player = player,
                   .TimeBank = buttons.TimeBank,
                   .ClockSeconds = TurnClock(),
                   .WarningSeconds = TurnWarning(),
                   .BringTurn = bringInTurn,
                   .BringIn = legal.BringIn,
                   .Call = legal.ToCall,
                   .FoldShow = foldShow,
                   .Raising = legal.ToCall != 0 || (PreFlop && !bringInTurn),
                   .Limit = round.Limit};
  return PlayTurn(*this, s, clockSeat, turn);
}

// ---- the turn's side of the table ----------------------------------------------------

void TRingGame::TurnLine(TLangKey key, TLineValues values) { HistoryLineSent(key, values); }

void TRingGame::TurnSays(TLangKey key, TLineValues values) { DealerSays(key, values); }

std::string TRingGame::TurnMoney(int64_t amount) const { return FormatAmount(amount); }

TTurnHold TRingGame::TurnHold() {
  if (Closing(GameStatus())) return thClosing;
  return GameStatus() == rsPaused ? thPaused : thNone;
}

// Sat out or leaving during the turn.
bool TRingGame::SatOutInTurn() {
  return Seat[static_cast<size_t>(acting_.SeatNum)].Status != ssPlaying;
}

TTurnOutcome TRingGame::RaiseClick(int64_t amount, int64_t& raiseTo) {
  const TActingTurn& r = acting_;
  if (!r.Legal.CanRaise) return toNone;
  const TRaiseClick click = ResolveRaise(r.Legal, r.Round, r.Seat, amount);
  if (click.Outcome == roFold) return toFold;
  if (click.Outcome != roRaise) return toNone;
  raiseTo = click.RaiseTo;
  if (click.ChoseBigBet) {
    CanDoubleBet = false;
    DoubleBet = true;
  }
  return toRaise;
}

void TRingGame::TimedOut() {
  TRingGameSeat& s = Seat[static_cast<size_t>(acting_.SeatNum)];
  s.Status = ssSitOut;
  const std::string player = s.Player;
  HistoryLine(lkDealerHasTimedOut, {player});
  DealerSays(lkDealerHasTimedOut, {player});
}

void TRingGame::ReopenBetting() {
  for (int i = 1; i <= kRingMaxSeats; ++i) Seat[static_cast<size_t>(i)].HadTurn = false;
}

}  // namespace zr

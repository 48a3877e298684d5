#pragma once
// What a seat may do on its turn, for every limit type, shared by ring and tournament
// tables. Raise amounts are amounts to raise to (the seat's whole bet after the raise).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/GameTypes.h"
#include "foundation/Types.h"

namespace zr {

enum TLimitType : uint8_t { ltFixedLimit, ltPotLimit, ltNoLimit, ltCapLimit };

// The game's limit kind; a name outside the catalogue (or "Mixed") plays no limit.
TLimitType LimitTypeOf(const TGameRules& game);
TLimitType LimitTypeOf(std::string_view game);  // the record of the name (blanks trimmed)

// A seat as the betting round sees it.
struct TBetSeat {
  Currency Bet = 0;       // in front of the seat this round
  Currency Chips = 0;     // behind
  Currency PotChips = 0;  // already in the pots of board 1 this hand (cap limit)
  bool Live = false;      // holds cards
  bool HadTurn = false;   // has acted this round
};

// The betting state of the table at a turn.
struct TBetRound {
  TLimitType Limit = ltNoLimit;
  Currency CurrentBet = 0;  // highest bet of the round
  Currency LastRaise = 0;   // size of the last full raise (the bet unit at the start)
  bool PartialRaise = false;
  int NRaises = 0;
  bool PreFlop = false;  // first round of the hand
  bool PreTurn = false;  // the hand has not passed the flop's round
  Currency Pots = 0;     // chips in the pots of board 1, bets in front not included
  Currency BetUnit = 0;  // big blind; the ante in 6+ Hold'em (pot, no and cap limit)
  Currency MinChip = 0;  // smallest chip; a raise is never smaller than one
  // Fixed limit
  Currency SmallBet = 0;
  Currency BigBet = 0;
  bool StrictLimitCap = false;  // no fourth raise even heads-up
  bool Stud = false;
  int Street = 0;          // stud: 3 to 7
  bool IsBringIn = false;  // this turn is the bring-in of third street
  Currency BringIn = 0;
  bool CanDoubleBet = false;  // fourth street with an open pair: the big bet may be chosen
  bool DoubleBet = false;     // the big bet was chosen
  // Cap limit
  Currency CapLimit = 0;  // most a seat puts in per hand; 0 = none
};

// The round as an engine keeps it: the running figures both engines hold under the same
// names (CurrentBet, LastRaise, PartialRaise, NRaises, PreFlop, PreTurn) and what each keeps
// its own way. The fixed-limit, stud and cap fields stay for the caller. Engines befriend it.
template <class Engine>
TBetRound BetRoundOf(const Engine& e, TLimitType limit, Currency pots, Currency betUnit,
                     Currency minChip) {
  TBetRound r;
  r.Limit = limit;
  r.CurrentBet = e.CurrentBet;
  r.LastRaise = e.LastRaise;
  r.PartialRaise = e.PartialRaise;
  r.NRaises = e.NRaises;
  r.PreFlop = e.PreFlop;
  r.PreTurn = e.PreTurn;
  r.Pots = pots;
  r.BetUnit = betUnit;
  r.MinChip = minChip;
  return r;
}

// A seat as the round sees it (Seat: Bet, Chips, HoldsCards(), HadTurn); pot chips stay 0.
template <class Seat>
TBetSeat BetSeatOf(const Seat& s) {
  TBetSeat b;
  b.Bet = s.Bet;
  b.Chips = s.Chips;
  b.Live = s.HoldsCards();
  b.HadTurn = s.HadTurn;
  return b;
}

// The buttons and amounts of a turn ("Buttons" packet), Multiple and TimeBank aside.
struct TLegalActions {
  std::string Button1, Button2, Button3, Button4;
  Currency BringIn = 0;  // bring-in turn: what bringing in puts in
  Currency ToCall = 0;   // what calling puts in (0: a check)
  bool CanRaise = false;
  Currency MinRaise = 0;  // raise-to bounds; both 0 when no raise is allowed
  Currency MaxRaise = 0;
  Currency IncRaise = 0;  // raise slider step
  Currency BB = 0;        // pot, no and cap limit: the bet unit, the seat's bet and the
  Currency Bet = 0;       // pot total, from which the client sizes its pot buttons
  Currency Pot = 0;
};

// The legal actions of seat `turn` (an index into seats).
TLegalActions LegalActions(const TBetRound& round, std::span<const TBetSeat> seats, size_t turn);

// Fixed limit: the most any other seat holding cards can be raised against: unlimited
// while one of them has chips, else the largest bet among them (0 when none).
Currency MaxOtherBet(std::span<const TBetSeat> seats, size_t turn);

// Pot, no and cap limit: the most any other seat holding cards can put in this round
// (bet plus chips, and at cap limit no more than its cap allows).
Currency OtherCover(std::span<const TBetSeat> seats, size_t turn, Currency capLimit);

// True when the round's bets are settled. At cap limit a seat whose pot chips and bet
// reach the cap is passed over like a seat that is all in.
bool BettingRoundDone(std::span<const TBetSeat> seats, Currency capLimit);

enum TRaiseOutcome : uint8_t {
  roRaise,       // raise (or bet) to RaiseTo
  roFold,        // an amount of 0 folds
  roNotAllowed,  // no raise is offered on this turn
  roInvalid,     // a negative amount
};
struct TRaiseClick {
  TRaiseOutcome Outcome = roInvalid;
  Currency RaiseTo = 0;
  bool ChoseBigBet = false;  // CanDoubleBet: the big bet was chosen (switch to DoubleBet)
};

// Holds a clicked "Bet"/"Raise" amount to the turn's bounds and the seat's stack, in
// whole chips.
TRaiseClick ResolveRaise(const TLegalActions& legal, const TBetRound& round, const TBetSeat& seat,
                         Currency amount);

// After a raise of `increment` over the current bet: true when it does not reopen the
// betting (below half the last raise in fixed limit, below the last raise otherwise).
bool IsPartialRaise(TLimitType limit, Currency increment, Currency lastRaise);

}  // namespace zr

#include "tablecore/BetLimits.h"

#include <algorithm>
#include <limits>

#include "foundation/Money.h"
#include "foundation/Text.h"

namespace zr {

namespace {

constexpr Currency kUnlimited = std::numeric_limits<Currency>::max();

// What the seat may still put in this hand at a cap-limit table (unlimited elsewhere).
Currency CapRoom(const TBetSeat& seat, Currency capLimit) {
  if (capLimit <= 0) return kUnlimited;
  return std::max<Currency>(capLimit - seat.PotChips - seat.Bet, 0);
}

Currency EffectiveCap(const TBetRound& round) {
  return round.Limit == ltCapLimit ? round.CapLimit : 0;
}

}  // namespace

TLimitType LimitTypeOf(const TGameRules& game) {
  switch (game.Limit) {
    case glFixed:
      return ltFixedLimit;
    case glPot:
      return ltPotLimit;
    case glCap:
      return ltCapLimit;
    case glNo:
    case glNone:
      break;
  }
  return ltNoLimit;
}

TLimitType LimitTypeOf(std::string_view game) { return LimitTypeOf(ParseGameName(Trim(game))); }

Currency MaxOtherBet(std::span<const TBetSeat> seats, size_t turn) {
  Currency best = 0;
  for (size_t i = 0; i < seats.size(); ++i) {
    if (i == turn || !seats[i].Live) continue;
    if (seats[i].Chips > 0) return kUnlimited;
    best = std::max(best, seats[i].Bet);
  }
  return best;
}

Currency OtherCover(std::span<const TBetSeat> seats, size_t turn, Currency capLimit) {
  Currency best = 0;
  for (size_t i = 0; i < seats.size(); ++i) {
    if (i == turn || !seats[i].Live) continue;
    const TBetSeat& s = seats[i];
    best = std::max(best, s.Bet + std::min(s.Chips, CapRoom(s, capLimit)));
  }
  return best;
}

bool BettingRoundDone(std::span<const TBetSeat> seats, Currency capLimit) {
  Currency highest = 0;
  for (const TBetSeat& s : seats)
    if (s.Live) highest = std::max(highest, s.Bet);
  int canAct = 0;
  bool someoneToAct = false;
  for (const TBetSeat& s : seats) {
    if (!s.Live) continue;
    if (!s.HadTurn) someoneToAct = true;
    if (s.Chips <= 0 || CapRoom(s, capLimit) == 0) continue;
    if (s.Bet != highest) return false;
    ++canAct;
  }
  return someoneToAct ? canAct < 2 : true;
}

TLegalActions LegalActions(const TBetRound& round, std::span<const TBetSeat> seats, size_t turn) {
  TLegalActions a;
  if (turn >= seats.size()) return a;
  const TBetSeat& me = seats[turn];
  const bool fixed = round.Limit == ltFixedLimit;
  const Currency capLimit = EffectiveCap(round);
  const Currency canPut = std::min(std::max<Currency>(me.Chips, 0), CapRoom(me, capLimit));
  const Currency stackTo = me.Bet + canPut;

  Currency potTotal = round.Pots;
  int bettors = 0;
  for (const TBetSeat& s : seats) {
    potTotal += s.Bet;
    if (s.Bet > 0) ++bettors;
  }

  a.BringIn = round.IsBringIn ? std::min(round.BringIn, canPut) : 0;
  a.ToCall = std::clamp<Currency>(round.CurrentBet - me.Bet, 0, canPut);

  Currency minTo = 0;
  Currency maxTo = 0;
  if (fixed) {
    minTo = me.Bet + a.ToCall;
    // Facing only the bring-in, a raise completes it to the small bet.
    if (round.Stud && round.Street == 3 && round.LastRaise == 0 &&
        round.CurrentBet <= round.BringIn)
      minTo = 0;
    if (round.Stud)
      minTo += (round.Street > 4 || round.DoubleBet) ? round.BigBet : round.SmallBet;
    else
      minTo += round.PreTurn ? round.SmallBet : round.BigBet;
    const Currency limit = std::min(stackTo, MaxOtherBet(seats, turn));
    if (round.CanDoubleBet) {
      maxTo = std::min(minTo - round.SmallBet + round.BigBet, limit);
      minTo = std::min(minTo, maxTo);
    } else {
      maxTo = std::min(minTo, limit);
      minTo = maxTo;
    }
  } else {
    const Currency step =
        std::max({round.LastRaise, round.BetUnit, round.MinChip, static_cast<Currency>(1)});
    minTo = round.CurrentBet + step;
    maxTo = std::min(stackTo, OtherCover(seats, turn, capLimit));
    if (round.Limit == ltPotLimit) {
      const Currency potAfterCall = potTotal + std::max<Currency>(round.CurrentBet - me.Bet, 0);
      maxTo = std::min(maxTo, round.CurrentBet + potAfterCall);
    }
    minTo = std::min(minTo, maxTo);
  }

  a.CanRaise = !(round.PartialRaise && me.HadTurn) && a.ToCall < minTo - me.Bet;
  // Fixed limit: three raises cap the round, except heads-up unless the cap is strict.
  if (a.CanRaise && fixed && round.NRaises >= 3 && !(bettors == 2 && !round.StrictLimitCap))
    a.CanRaise = false;

  a.Button1 = round.IsBringIn ? "Bring" : "Fold";
  a.Button2 = round.IsBringIn ? "" : (a.ToCall == 0 ? "Check" : "Call");
  if (a.CanRaise) {
    a.MinRaise = minTo;
    a.MaxRaise = maxTo;
    a.Button3 = (a.ToCall != 0 || (round.PreFlop && !round.IsBringIn)) ? "Raise" : "Bet";
    if (round.CanDoubleBet && a.MinRaise < a.MaxRaise) a.Button4 = a.Button3;
  }
  if (fixed) {
    a.IncRaise = a.MaxRaise - a.MinRaise;
  } else {
    a.IncRaise = round.BetUnit;
    a.BB = round.BetUnit;
    a.Bet = me.Bet;
    a.Pot = potTotal;
  }
  return a;
}

TRaiseClick ResolveRaise(const TLegalActions& legal, const TBetRound& round, const TBetSeat& seat,
                         Currency amount) {
  TRaiseClick click;
  if (amount < 0) return click;
  if (amount == 0) {
    click.Outcome = roFold;
    return click;
  }
  if (!legal.CanRaise || legal.MaxRaise <= 0) {
    click.Outcome = roNotAllowed;
    return click;
  }
  const Currency stack = seat.Bet + std::max<Currency>(seat.Chips, 0);
  Currency to = amount >= stack ? stack : RoundDownToChip(amount, round.MinChip);
  if (round.CanDoubleBet) {
    if (to >= legal.MaxRaise && legal.MaxRaise > legal.MinRaise) {
      to = legal.MaxRaise;
      click.ChoseBigBet = true;
    } else {
      to = legal.MinRaise;
    }
  }
  to = std::clamp(to, legal.MinRaise, legal.MaxRaise);
  to = std::min(to, stack);
  if (to <= 0) {
    click.Outcome = roNotAllowed;
    return click;
  }
  click.Outcome = roRaise;
  click.RaiseTo = to;
  return click;
}

bool IsPartialRaise(TLimitType limit, Currency increment, Currency lastRaise) {
  return limit == ltFixedLimit ? increment < lastRaise / 2 : increment < lastRaise;
}

}  // namespace zr

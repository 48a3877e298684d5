#pragma once
// The ring table's hand state and engine steps, for tests that set up a hand or check one:
// Engine(t).Seat[1].Chips = 100; Engine(t).Showdown(). Table thread rules apply as in the
// engine (tests drive a closed table or run on its thread).
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>

#include "foundation/ZRObject.h"
#include "ring/RingGames.h"

namespace zr {

class TRingGameTestAccess {
 public:
// The lists stay as laid out: the formatter does not settle on one layout of them.
// clang-format off
#define ZR_RING_TEST_FIELDS(X)                                                               \
  X(BBPos) X(BalancePacket) X(Board) X(BringInPos) X(CardPtr) X(CrashFile) X(CrashList)    \
  X(CurrentBet) X(Dealer) X(Dealt) X(Deck) X(Deck6) X(DoubleBet) X(HHList) X(HandNumber)  \
  X(HandPotTotal) X(HandRakeTotal) X(HoldButton) X(LastPlayerInfo) X(LastRaise) X(MinChip) \
  X(MixCap) X(NPot) X(NRaises) X(NewGame) X(Pot) X(PreFlop) X(PreTurn) X(Raked)           \
  X(RatholeList) X(RunTwicePoint) X(Seat) X(StraddleLive) X(StraddlePos) X(Street) X(Turn) \
  X(Vacated) X(Waiting) X(WonPot)

  explicit TRingGameTestAccess(TRingGame& g)
      :
#define ZR_FIELD(Name) Name(g.Name),
        ZR_RING_TEST_FIELDS(ZR_FIELD)
#undef ZR_FIELD
        g_(g) {
  }

#define ZR_FIELD(Name) decltype(TRingGame::Name)& Name;
  ZR_RING_TEST_FIELDS(ZR_FIELD)
#undef ZR_FIELD

#define ZR_STEP(Name)                                      \
  template <class... A>                                    \
  decltype(auto) Name(A&&... a) {                          \
    return g_.Name(std::forward<A>(a)...);                 \
  }
  ZR_STEP(AssignButtonAndBlinds) ZR_STEP(BettingTurns) ZR_STEP(BookHandRake)
  ZR_STEP(BuildBalancePacket) ZR_STEP(BuildLobbyPacket) ZR_STEP(BuildPlayerInfo)
  ZR_STEP(BuildPlayerStats) ZR_STEP(BuildTablePacket) ZR_STEP(BuildWaitPacket)
  ZR_STEP(ClearCrashList) ZR_STEP(ClearHHCache) ZR_STEP(ClearVacated) ZR_STEP(CloseHandHistory)
  ZR_STEP(CloseTable) ZR_STEP(CrashListCurrent) ZR_STEP(ExecuteCommand) ZR_STEP(FlushHistoryLines)
  ZR_STEP(FreshCrashList) ZR_STEP(GatherRoundBets) ZR_STEP(GetHHStakes) ZR_STEP(HHCacheText)
  ZR_STEP(HandHistoryOpen) ZR_STEP(PostAntes) ZR_STEP(PostAntesAndBlinds) ZR_STEP(PotTotal)
  ZR_STEP(RatholeBuyIn) ZR_STEP(RazzFirstToAct) ZR_STEP(RemoveIdleSeats) ZR_STEP(ResetSeat)
  ZR_STEP(ResetTable) ZR_STEP(RunItTwiceVote) ZR_STEP(SaveCrashList) ZR_STEP(SeatHighValue)
  ZR_STEP(SeatLowValue) ZR_STEP(SendCapBanner) ZR_STEP(SendHistoryLines) ZR_STEP(ServeQueue)
  ZR_STEP(SettleHand) ZR_STEP(Showdown) ZR_STEP(StudFirstToAct) ZR_STEP(StudOpenPair)
  ZR_STEP(TotalRake)
  ZR_STEP(UnseatPlayer) ZR_STEP(WriteHandHeader) ZR_STEP(WriteHandSummary)
#undef ZR_STEP
#undef ZR_RING_TEST_FIELDS
      // clang-format on

      // A braced list of values cannot pass through the forwarding above.
      void HistoryLine(TLangKey key, std::initializer_list<std::string_view> values) {
    g_.HistoryLine(key, values);
  }
  void HistoryLine(const LanguageTexts& lines) { g_.HistoryLine(lines); }

 private:
  TRingGame& g_;
};

inline TRingGameTestAccess Engine(TRingGame& g) { return TRingGameTestAccess(g); }
inline TRingGameTestAccess Engine(const TRingGame& g) {
  return TRingGameTestAccess(const_cast<TRingGame&>(g));
}
template <class P>
TRingGameTestAccess Engine(const P& table) {
  return Engine(*table);
}

}  // namespace zr

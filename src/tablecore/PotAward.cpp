#include "tablecore/PotAward.h"

#include <span>

#include "cards/HandText.h"

namespace zr {

namespace {

// A contender's hand is described at the first showdown the table opens for him: a pot
// it passes over describes nobody.
bool ShowDown(IPotAwardTable& table, const TPotAward& a, const TSeatHands& hands, TPotSplit split,
              std::array<bool, kMaxSeats + 1>& shown) {
  if (!table.OpensShowdown(a)) return false;
  for (int s : a.Contenders) {
    if (shown[s]) continue;
    shown[s] = true;
    if (!table.ShowsHand(s, hands[s])) return false;
  }
  if (split != psLow)
    for (int s : a.HighWinners)
      if (a.Share[s] > 0) table.WinsShare(a, s, hands[s], false);
  if (split != psHigh) {
    if (!a.HasLow)
      table.NoLowHand();
    else
      for (int s : a.LowWinners)
        if (a.LoShare[s] > 0) table.WinsShare(a, s, hands[s], true);
  }
  return table.PaysShowdown(a, hands);
}

}  // namespace

bool AwardBoard(IPotAwardTable& table, const TPotTable& board, const TSeatHands& hands,
                const TAwardRules& rules) {
  std::array<bool, kMaxSeats + 1> shown{};
  for (const TPotAward& a : SettleBoard(board, hands, rules)) {
    if (!table.OpensAward(a)) continue;
    bool open = true;
    switch (a.Kind) {
      case akRefund:
        open = table.RefundsPot(a);
        break;
      case akUncontested:
        open = table.WinsUncontested(a);
        break;
      case akShowdown:
        open = ShowDown(table, a, hands, rules.Split, shown);
        break;
      case akUnpaid:
        break;
    }
    if (!open) return false;
  }
  return true;
}

std::string WinningCardsMask(const TGameRules& game, const TBoardCards& board,
                             const THoleCards& cards, CardNumber com7, const TSeatHand& hand) {
  if (game.Razz()) return RazzUsedCardsMask(cards, com7, hand.Low);
  if (game.Stud()) return StudUsedCardsMask(cards, com7, hand.High);
  if (game.Omaha())
    return OmahaUsedCardsMask(
        board, std::span<const CardNumber>(cards.data(), static_cast<size_t>(game.HoleCards())),
        hand.High);
  return HoldemUsedCardsMask(board, cards[0], cards[1], game.SixPlus(), hand.High);
}

}  // namespace zr

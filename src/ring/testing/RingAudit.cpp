#include "ring/testing/RingAudit.h"

#include <array>

namespace zr {

void TRingCardAudit::Clear() {
  hole_.clear();
  board_.clear();
  shared_ = cdNone;
  error_.clear();
}

void TRingCardAudit::Put(std::map<std::pair<int, int>, CardNumber>& where, int a, int b,
                         CardNumber card, const char* what) {
  auto [it, added] = where.try_emplace({a, b}, card);
  if (!added && it->second != card && error_.empty())
    error_ = std::string(what) + " " + std::to_string(a) + " card " + std::to_string(b + 1) +
             " changed from " + CardText(it->second) + " to " + CardText(card);
}

void TRingCardAudit::Hole(int seat, int index, CardNumber card) {
  Put(hole_, seat, index, card, "seat");
}

void TRingCardAudit::Board(int board, int index, CardNumber card) {
  Put(board_, board, index, card, "board");
}

void TRingCardAudit::Shared(CardNumber card) {
  if (shared_ != cdNone && shared_ != card && error_.empty()) error_ = "two shared river cards";
  shared_ = card;
}

std::string TRingCardAudit::Check() const {
  if (!error_.empty()) return error_;
  std::array<std::string, 53> seen;  // where each card was first shown
  std::string bad;
  auto see = [&](CardNumber c, const std::string& where) {
    if (!bad.empty()) return;
    if (c < 1 || c > 52) {
      bad = where + " holds no card (" + std::to_string(c) + ")";
    } else if (!seen[static_cast<size_t>(c)].empty()) {
      bad = CardText(c) + " dealt twice: " + seen[static_cast<size_t>(c)] + " and " + where;
    } else {
      seen[static_cast<size_t>(c)] = where;
    }
  };
  if (shared_ != cdNone) see(shared_, "the shared river");
  for (const auto& [at, c] : hole_) {
    if (at.second == 6 && c == shared_) continue;
    see(c, "seat " + std::to_string(at.first) + " card " + std::to_string(at.second + 1));
  }
  for (const auto& [at, c] : board_)
    see(c, "board " + std::to_string(at.first) + " card " + std::to_string(at.second + 1));
  return bad;
}

}  // namespace zr

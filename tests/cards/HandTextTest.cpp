#include "cards/HandText.h"

#include <gtest/gtest.h>

#include <sstream>

#include "EvalTestUtil.h"
#include "foundation/LangSettings.h"

namespace zr {
namespace {

using test::Cards;
using test::Five;
using test::Seven;

TEST(HandTextTest, RankWords) {
  EXPECT_EQ(CardName(1, 0), "Ace");
  EXPECT_EQ(CardName(14, 0), "Ace");
  EXPECT_EQ(CardName(2, 0), "Deuce");
  EXPECT_EQ(CardName(13, 0), "King");
  EXPECT_EQ(CardNamePlural(6, 0), "Sixes");
  EXPECT_EQ(CardNamePlural(14, 0), "Aces");
  for (int bad : {0, 15, -1}) {
    EXPECT_EQ(CardName(bad, 0), "?");
    EXPECT_EQ(CardNamePlural(bad, 0), "?");
  }
}

TEST(HandTextTest, HandValueTexts) {
  struct {
    HandValue value;
    bool kickers, shortDeck;
    const char* text;
  } cases[] = {
      {RoyalFlushValue, true, false, "a Royal Flush"},
      {0x9DCBA9, true, false, "a Straight Flush, Nine to King"},
      {0x954321, true, false, "a Straight Flush, Ace to Five"},
      {0x998765, true, true, "a Straight Flush, Ace to Nine"},
      {0x8DDDDE, true, false, "Four of a Kind, Kings +A"},
      {0x7DDD55, true, false, "a Full House, Kings full of Fives"},
      {0x6DDD99, true, true, "a Full House, Kings full of Nines"},
      {0x6DC976, true, false, "a Flush, King high +Q976"},
      {0x7DC976, true, true, "a Flush, King high +Q976"},
      {0x5EDCBA, true, false, "a Straight, Ten to Ace"},
      {0x554321, true, false, "a Straight, Ace to Five"},
      {0x598765, true, true, "a Straight, Ace to Nine"},
      {0x598765, true, false, "a Straight, Five to Nine"},
      {0x4777D2, true, false, "Three of a Kind, Sevens +K2"},
      {0x3EEDD4, true, false, "Two Pair, Aces and Kings +4"},
      {0x299D72, true, false, "a Pair of Nines +K72"},
      {0x299D72, false, false, "a Pair of Nines"},
      {0x2EE000, true, false, "a Pair of Aces +"},  // pocket pair before the flop
      {0x1ECA84, true, false, "High Card Ace +QT84"},
      {0x1ECA84, false, false, "High Card Ace"},
      {0, true, false, "?"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HandValueText(c.value, c.kickers, c.shortDeck, 0), c.text) << std::hex << c.value;
}

TEST(HandTextTest, HandValueNames) {
  EXPECT_EQ(HandValueName(RoyalFlushValue, 0, false), "a Royal Flush");
  EXPECT_EQ(HandValueName(0x9DCBA9, 0, false), "a Straight Flush");
  EXPECT_EQ(HandValueName(0x7DDD55, 0, false), "a Full House");
  EXPECT_EQ(HandValueName(0x7DC976, 0, true), "a Flush");
  EXPECT_EQ(HandValueName(0x6DC976, 0, false), "a Flush");
  EXPECT_EQ(HandValueName(0x6DDD55, 0, true), "a Full House");
  EXPECT_EQ(HandValueName(0x299D72, 0, false), "a Pair");
  EXPECT_EQ(HandValueName(0x1ECA84, 0, false), "High Card");
  EXPECT_EQ(HandValueName(0, 0, false), "?");
}

TEST(HandTextTest, LowValueTexts) {
  EXPECT_EQ(LowValueText(NoLow, 0), "None");
  EXPECT_EQ(LowValueText(0x86421, 0), "8642A");
  EXPECT_EQ(LowValueText(0x54321, 0), "5432A");
  EXPECT_EQ(LowValueText(0x233D21, 0), "33K2A");  // razz: ranks in group order, no category
  EXPECT_EQ(LowValueText(0x399550, 0), "9955");   // empty fields are skipped
}

// Texts come from the receiver's language slot; an empty translation falls back to the
// default.
TEST(HandTextTest, TranslatedSlot) {
  LangVar(lkCardsNines).SetValue(2, "Neunen");
  LangVar(lkHandPairLong).SetValue(2, "ein Paar %1% +%2%");
  LangVar(lkGameNone).SetValue(2, "Keins");
  EXPECT_EQ(HandValueText(0x299D72, true, false, 2), "ein Paar Neunen +K72");
  EXPECT_EQ(HandValueText(0x299D72, false, false, 2), "a Pair of Neunen");
  EXPECT_EQ(LowValueText(NoLow, 2), "Keins");
  EXPECT_EQ(HandValueText(0x299D72, true, false, 0), "a Pair of Nines +K72");
  for (TLangKey k : {lkCardsNines, lkHandPairLong, lkGameNone}) LangVar(k).SetValue(2, "");
}

// --- Masks ---------------------------------------------------------------------------

// The cards a mask marks, the rest absent.
std::array<CardNumber, 7> Marked(std::span<const CardNumber> cards, const std::string& mask) {
  std::array<CardNumber, 7> out{};
  size_t k = 0;
  for (size_t i = 0; i < cards.size(); ++i)
    if (mask[i] == '1') out[k++] = cards[i];
  return out;
}

TEST(HandMaskTest, HoldemCases) {
  struct {
    const char* board;
    const char* hole;
    bool shortDeck;
    const char* mask;
  } cases[] = {
      {"2s 9s Ks 5s 7s", "As Jd", false, "0111110"},  // six spades: the five highest
      {"2c 3d 4h Kc Qd", "As 5d", false, "1110011"},  // wheel: the ace is marked
      {"6c 7d 8h Kc Qd", "As 9d", true, "1110011"},   // A-6-7-8-9 marks the ace
      {"6c 7c 8c Kd Qd", "Ac 9c", true, "1110011"},   // short-deck steel wheel
      {"9c 9d Kh 7s 2d", "3c 4c", false, "1111001"},  // pair on the board, kickers K 7 4
      {"As Ad -- -- --", "Kc Qd", false, "1100011"},  // absent board cards are never marked
      {"-- -- -- -- --", "Ah Ad", false, "0000011"},
  };
  for (const auto& c : cases) {
    auto board = Five(c.board);
    auto hole = Cards(c.hole);
    std::array<CardNumber, 7> seven{board[0], board[1], board[2], board[3],
                                    board[4], hole[0],  hole[1]};
    HandValue v = SevenCardValue(seven, c.shortDeck);
    EXPECT_EQ(HoldemUsedCardsMask(board, hole[0], hole[1], c.shortDeck, v), c.mask)
        << c.board << " / " << c.hole;
  }
}

// The marked cards value exactly as the whole hand, on complete and partial boards.
TEST(HandMaskTest, HoldemAndStudMarksReevaluate) {
  std::mt19937_64 rng(21);
  std::vector<CardNumber> paired;  // four suits of four ranks: sets, two sets, four of a kind
  for (int rank : {14, 13, 9, 6})
    for (int suit : {1, 2, 3, 4}) paired.push_back(MakeCard(rank, suit));
  for (int it = 0; it < 100000; ++it) {
    const bool shortDeck = it % 3 == 0;
    auto dealt = test::Deal(rng,
                            shortDeck     ? test::ShortDeck()
                            : it % 3 == 1 ? paired
                                          : test::FullDeck(),
                            7);
    std::array<CardNumber, 5> board{dealt[0], dealt[1], dealt[2], dealt[3], dealt[4]};
    const int shown = it % 4 == 0 ? int(rng() % 6) : 5;
    for (int k = shown; k < 5; ++k) board[size_t(k)] = 0;
    std::array<CardNumber, 7> seven{board[0], board[1], board[2], board[3],
                                    board[4], dealt[5], dealt[6]};
    const HandValue v = SevenCardValue(seven, shortDeck);
    const std::string mask = HoldemUsedCardsMask(board, dealt[5], dealt[6], shortDeck, v);
    ASSERT_EQ(SevenCardValue(Marked(seven, mask), shortDeck), v) << CardsText(seven) << mask;
    const int real = 7 - int(std::count(seven.begin(), seven.end(), 0));
    ASSERT_EQ(std::count(mask.begin(), mask.end(), '1'), std::min(real, 5))
        << CardsText(seven) << mask;

    if (shortDeck) continue;
    std::array<CardNumber, 7> seat;
    std::copy(dealt.begin(), dealt.end(), seat.begin());
    const HandValue sv = SevenCardValue(seat, false);
    const int com7 = it % 2;
    const std::string stud = StudUsedCardsMask(seat, com7, sv);
    ASSERT_EQ(stud.size(), 12u);
    ASSERT_EQ(stud.substr(0, 4), "0000");
    ASSERT_EQ(stud[com7 ? 11 : 4], '0');
    std::string seatMask = stud.substr(5, 6) + stud[com7 ? 4 : 11];
    ASSERT_EQ(SevenCardValue(Marked(seat, seatMask), false), sv) << CardsText(seat) << stud;
    ASSERT_EQ(std::count(stud.begin(), stud.end(), '1'), 5);
  }
}

TEST(HandMaskTest, RazzMarksReevaluate) {
  std::mt19937_64 rng(22);
  for (int it = 0; it < 50000; ++it) {
    auto dealt = test::Deal(rng, test::FullDeck(), 7);
    std::array<CardNumber, 7> seat;
    std::copy(dealt.begin(), dealt.end(), seat.begin());
    std::array<int, 7> ranks;
    for (size_t k = 0; k < 7; ++k) ranks[k] = LowRank(seat[k]);
    const LowValue v = RazzValue(ranks);
    const int com7 = it % 2;
    const std::string mask = RazzUsedCardsMask(seat, com7, v);
    std::string seatMask = mask.substr(5, 6) + mask[com7 ? 4 : 11];
    std::array<int, 7> marked{};
    for (size_t k = 0; k < 7; ++k) marked[k] = seatMask[k] == '1' ? ranks[k] : 0;
    ASSERT_EQ(RazzValue(marked), v) << CardsText(seat) << mask;
    ASSERT_EQ(std::count(mask.begin(), mask.end(), '1'), 5);
  }
  // A pair's two fields mark two different cards.
  auto seat = Seven("Ac Ad 2c 2d 3c 3d Kh");
  const LowValue v = RazzValue(std::array<int, 7>{1, 1, 2, 2, 3, 3, 13});
  EXPECT_EQ(v, 0x211D32);
  EXPECT_EQ(RazzUsedCardsMask(seat, 0, v), "000001110101");
  EXPECT_EQ(RazzUsedCardsMask(seat, 1, v), "000011110100");
}

TEST(HandMaskTest, OmahaCases) {
  struct {
    const char* hole;
    const char* board;
    const char* mask;
  } cases[] = {
      // Four tens on the board: a set plays only three of them, with J and 8 from the hole.
      {"Js 8h 3s 7s 5d", "Ts Tc Td Th 8s", "1110011000"},
      {"Kc 7d 2s 3s", "Ks Kd Ac Ad 9h", "111001100"},  // K K K with A and 7 beats A A K K
      {"As Kd 2c 3c", "Ah Kh 7c 7d 2s", "111001100"},  // A A K K, kicker 7 from the board
      {"Ac Ad Kc Kd", "Ah Kh 7c 7d 2s", "101101100"},  // A A A 7 7: one ace on the board
  };
  for (const auto& c : cases) {
    auto hole = Cards(c.hole);
    auto board = Five(c.board);
    const HandValue v = OmahaValue(hole, board);
    const std::string mask = OmahaUsedCardsMask(board, hole, v);
    EXPECT_EQ(mask, c.mask) << c.hole << " / " << c.board << std::hex << " " << v;
  }
}

// Complete hands mark exactly three board and two hole cards that value as the hand.
TEST(HandMaskTest, OmahaMarksReevaluate) {
  std::mt19937_64 rng(23);
  // Crowded deals: three suits of seven ranks (flushes, straights) and four suits of five
  // ranks (sets, full houses, four of a kind on the board).
  std::vector<CardNumber> suited, paired;
  for (int rank : {14, 13, 12, 11, 10, 9, 5})
    for (int suit : {1, 2, 3}) suited.push_back(MakeCard(rank, suit));
  for (int rank : {14, 13, 10, 9, 5})
    for (int suit : {1, 2, 3, 4}) paired.push_back(MakeCard(rank, suit));
  const std::vector<CardNumber> decks[] = {test::FullDeck(), suited, paired};
  for (int it = 0; it < 150000; ++it) {
    const int n = 4 + it % 3;
    auto dealt = test::Deal(rng, decks[(it / 3) % 3], n + 5);
    std::vector<CardNumber> hole(dealt.begin(), dealt.begin() + n);
    std::array<CardNumber, 5> board{};
    std::copy(dealt.begin() + n, dealt.end(), board.begin());
    const HandValue v = OmahaValue(hole, board);
    const std::string mask = OmahaUsedCardsMask(board, hole, v);
    std::vector<CardNumber> all(board.begin(), board.end());
    all.insert(all.end(), hole.begin(), hole.end());
    std::ostringstream deal;
    deal << "board " << CardsText(Marked(board, "11111")) << " hole "
         << CardsText(Marked(hole, std::string(size_t(n), '1'))) << " value " << std::hex << v
         << " mask " << mask;
    ASSERT_EQ(mask.size(), size_t(5 + n));
    ASSERT_EQ(std::count(mask.begin(), mask.begin() + 5, '1'), 3) << deal.str();
    ASSERT_EQ(std::count(mask.begin() + 5, mask.end(), '1'), 2) << deal.str();
    ASSERT_EQ(SevenCardValue(Marked(all, mask), false), v) << deal.str();
  }
}

}  // namespace
}  // namespace zr

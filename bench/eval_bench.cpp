// Hand evaluation throughput over pre-generated random deals (items = hands evaluated).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "cards/HandEval.h"

namespace {

using namespace zr;

constexpr size_t kHands = 1 << 16;  // cycled; small enough to stay in cache

// kHands deals of `cards` distinct cards each.
std::vector<CardNumber> Deals(int cards, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::vector<CardNumber> out;
  out.reserve(kHands * size_t(cards));
  std::array<CardNumber, 52> deck;
  for (size_t h = 0; h < kHands; ++h) {
    for (int i = 0; i < 52; ++i) deck[size_t(i)] = i + 1;
    for (int i = 0; i < cards; ++i) {
      std::uniform_int_distribution<int> d(i, 51);
      std::swap(deck[size_t(i)], deck[size_t(d(rng))]);
      out.push_back(deck[size_t(i)]);
    }
  }
  return out;
}

void BM_High7(benchmark::State& state) {
  const auto deals = Deals(7, 1);
  size_t h = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SevenCardValue(std::span<const CardNumber, 7>(&deals[h * 7], 7), false));
    h = (h + 1) & (kHands - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_High7);

void BM_Omaha4(benchmark::State& state) {
  const auto deals = Deals(9, 2);  // four hole cards, then the board
  size_t h = 0;
  for (auto _ : state) {
    const CardNumber* d = &deals[h * 9];
    benchmark::DoNotOptimize(OmahaValue(std::span<const CardNumber>(d, 4),
                                        std::span<const CardNumber, 5>(d + 4, 5)));
    h = (h + 1) & (kHands - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Omaha4);

void BM_Omaha4Low(benchmark::State& state) {
  const auto deals = Deals(9, 3);
  size_t h = 0;
  for (auto _ : state) {
    const CardNumber* d = &deals[h * 9];
    benchmark::DoNotOptimize(OmahaLowValue(std::span<const CardNumber>(d, 4),
                                           std::span<const CardNumber, 5>(d + 4, 5)));
    h = (h + 1) & (kHands - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Omaha4Low);

void BM_Razz(benchmark::State& state) {
  const auto deals = Deals(7, 4);
  std::vector<int> ranks(deals.size());
  std::transform(deals.begin(), deals.end(), ranks.begin(), [](CardNumber c) { return LowRank(c); });
  size_t h = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RazzValue(std::span<const int, 7>(&ranks[h * 7], 7)));
    h = (h + 1) & (kHands - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Razz);

// The straightforward evaluation, for comparison.
void BM_High7Reference(benchmark::State& state) {
  const auto deals = Deals(7, 1);
  size_t h = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ReferenceSevenCardValue(std::span<const CardNumber, 7>(&deals[h * 7], 7), false));
    h = (h + 1) & (kHands - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_High7Reference);

}  // namespace

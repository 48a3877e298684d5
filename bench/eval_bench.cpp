// Hand evaluation throughput over pre-generated random deals (items = hands evaluated).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <memory>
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
    benchmark::DoNotOptimize(
        SevenCardValue(std::span<const CardNumber, 7>(&deals[h * 7], 7), false));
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
    benchmark::DoNotOptimize(
        OmahaValue(std::span<const CardNumber>(d, 4), std::span<const CardNumber, 5>(d + 4, 5)));
    h = (h + 1) & (kHands - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Omaha4);

// The other hole-card counts (2, 3, 5, 6) through the same code as BM_Omaha4.
void BM_OmahaHole(benchmark::State& state) {
  const int n = int(state.range(0));
  const auto deals = Deals(n + 5, 5);  // hole cards, then the board
  size_t h = 0;
  for (auto _ : state) {
    const CardNumber* d = &deals[h * size_t(n + 5)];
    benchmark::DoNotOptimize(OmahaValue(std::span<const CardNumber>(d, size_t(n)),
                                        std::span<const CardNumber, 5>(d + n, 5)));
    h = (h + 1) & (kHands - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OmahaHole)->Arg(2)->Arg(3)->Arg(5)->Arg(6);

void BM_Omaha4Low(benchmark::State& state) {
  const auto deals = Deals(9, 3);
  size_t h = 0;
  for (auto _ : state) {
    const CardNumber* d = &deals[h * 9];
    benchmark::DoNotOptimize(
        OmahaLowValue(std::span<const CardNumber>(d, 4), std::span<const CardNumber, 5>(d + 4, 5)));
    h = (h + 1) & (kHands - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Omaha4Low);

void BM_Razz(benchmark::State& state) {
  const auto deals = Deals(7, 4);
  std::vector<int> ranks(deals.size());
  std::transform(deals.begin(), deals.end(), ranks.begin(),
                 [](CardNumber c) { return LowRank(c); });
  size_t h = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RazzValue(std::span<const int, 7>(&ranks[h * 7], 7)));
    h = (h + 1) & (kHands - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Razz);

// The loop of the common random-hands benchmark: ten million seven-card hands dealt up front
// and streamed from memory (too large for any cache), every value summed so none is skipped.
constexpr size_t kStreamHands = 10'000'000;

const std::vector<CardNumber>& StreamHands() {
  static const std::vector<CardNumber> hands = [] {
    std::mt19937_64 rng(5);
    std::vector<CardNumber> out(kStreamHands * 7);
    for (size_t h = 0; h < kStreamHands; ++h) {
      uint64_t used = 0;
      for (size_t i = 0; i < 7;) {
        const CardNumber c = CardNumber(rng() % 52 + 1);
        if (used >> c & 1) continue;
        used |= uint64_t(1) << c;
        out[h * 7 + i++] = c;
      }
    }
    return out;
  }();
  return hands;
}

// CPU time and size of building every lookup table from nothing into a private copy, as the
// start of a process does, reported with the streamed cases.
void TableCounters(benchmark::State& state) {
  auto tables = std::make_unique<handeval::Tables>();
  double best = 1e9;
  auto cpuMs = [] {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
  };
  for (int i = 0; i < 20; ++i) {  // the best of several: the machine is shared
    const double t0 = cpuMs();
    handeval::BuildHandEvalTables(*tables);
    benchmark::DoNotOptimize(tables->rank7[0]);
    best = std::min(best, cpuMs() - t0);
  }
  state.counters["table_build_ms"] = best;
  state.counters["table_bytes"] = double(sizeof(handeval::Tables) + sizeof(handeval::gCardKeys));
}

// `value` of every streamed hand, summed.
template <class Code, class Value>
void StreamLoop(benchmark::State& state, const std::vector<Code>& hands, Value value) {
  TableCounters(state);
  const Code* const data = hands.data();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (size_t h = 0; h < kStreamHands; ++h)
      sum += uint32_t(value(std::span<const Code, 7>(data + h * 7, 7)));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kStreamHands));
}

void BM_High7Stream(benchmark::State& state) {
  StreamLoop(state, StreamHands(),
             [](std::span<const CardNumber, 7> c) { return SevenCardValue(c, false); });
}
BENCHMARK(BM_High7Stream)->Unit(benchmark::kMillisecond);

// The same hands held in bytes: a quarter of the memory traffic, so the evaluation rather
// than the memory bus sets the pace.
void BM_High7StreamBytes(benchmark::State& state) {
  static const std::vector<uint8_t> hands(StreamHands().begin(), StreamHands().end());
  StreamLoop(state, hands, [](std::span<const uint8_t, 7> c) { return SevenCardValue(c, false); });
}
BENCHMARK(BM_High7StreamBytes)->Unit(benchmark::kMillisecond);

// Reading the hands alone: the memory bus's ceiling for BM_High7Stream.
void BM_High7StreamReadOnly(benchmark::State& state) {
  StreamLoop(state, StreamHands(), [](std::span<const CardNumber, 7> c) {
    return c[0] + c[1] + c[2] + c[3] + c[4] + c[5] + c[6];
  });
}
BENCHMARK(BM_High7StreamReadOnly)->Unit(benchmark::kMillisecond);

// Two diagnostics for the int stream, which may wait on memory rather than on the
// evaluation where the prefetchers lag (BM_High7StreamBytes runs the same evaluation on a
// quarter of the bytes):

// The same loop over the first 65,536 of those hands (1.8 MB, held in the caches),
// passed over until ten million are valued: the evaluation's own rate in this loop.
void BM_High7StreamCached(benchmark::State& state) {
  constexpr size_t kCachedHands = 1 << 16;
  const CardNumber* const data = StreamHands().data();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (size_t h = 0; h < kStreamHands; ++h)
      sum += uint32_t(SevenCardValue(
          std::span<const CardNumber, 7>(data + (h & (kCachedHands - 1)) * 7, 7), false));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kStreamHands));
}
BENCHMARK(BM_High7StreamCached)->Unit(benchmark::kMillisecond);

// Only the seven card keys of each streamed hand, looked up and summed: the cost in this loop
// of any evaluation that reads one table entry per card, before it values anything.
void BM_High7StreamKeySum(benchmark::State& state) {
  StreamLoop(state, StreamHands(), [](std::span<const CardNumber, 7> c) {
    auto key = [](CardNumber code) { return handeval::gCardKeys[handeval::CodeIndex(code)]; };
    const uint64_t k =
        key(c[0]) + key(c[1]) + key(c[2]) + key(c[3]) + key(c[4]) + key(c[5]) + key(c[6]);
    return uint32_t(k >> 32);
  });
}
BENCHMARK(BM_High7StreamKeySum)->Unit(benchmark::kMillisecond);

// Building every lookup table from nothing, as the first evaluation does.
void BM_BuildTables(benchmark::State& state) {
  auto tables = std::make_unique<handeval::Tables>();
  for (auto _ : state) {
    handeval::BuildHandEvalTables(*tables);
    benchmark::ClobberMemory();
  }
  state.counters["table_bytes"] = double(HandEvalTableBytes());
}
BENCHMARK(BM_BuildTables)->Unit(benchmark::kMillisecond);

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

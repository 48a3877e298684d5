// The common random-hands loop for seven-card evaluators, with ours in it: ten million hands
// of seven distinct card indexes 0..51 from std::mt19937_64 seeded 0 (rng() % 52, repeats
// drawn again), stored as bytes, every hand valued inside the timed loop, ten passes, the
// values summed. Usage: rand7_bench [N] [u8|native] [passes]. "u8" values the stored indexes
// as they are; "native" turns them into card codes before the clock starts. One line out:
// ... cpu_per_s=N ... (hands per CPU-second of this thread).
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "cards/HandEval.h"

namespace {

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10'000'000;
  const bool native = argc > 2 && std::strcmp(argv[2], "native") == 0;
  const int passes = argc > 3 ? std::atoi(argv[3]) : 10;
  std::mt19937_64 rng(0);
  std::vector<std::array<uint8_t, 7>> hands(n);
  for (auto& h : hands) {
    uint64_t used = 0;
    for (auto& card : h) {
      unsigned c;
      do c = unsigned(rng() % 52);
      while (used >> c & 1);
      used |= uint64_t(1) << c;
      card = uint8_t(c);
    }
  }
  const auto t0 = std::chrono::steady_clock::now();
  const size_t bytes = zr::HandEvalTableBytes();  // the tables, as a process start builds them
  const double initS = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::vector<std::array<zr::CardNumber, 7>> codes;
  if (native) {
    codes.resize(n);
    for (size_t k = 0; k < n; ++k)
      for (size_t i = 0; i < 7; ++i) codes[k][i] = hands[k][i] + 1;
  }
  unsigned sum = 0;
  const auto w0 = std::chrono::steady_clock::now();
  const double c0 = CpuSeconds();
  for (int p = 0; p < passes; ++p) {
    if (native) {
      for (const auto& h : codes) sum += unsigned(zr::SevenCardValue(h, false));
    } else {
      for (const auto& h : hands) sum += unsigned(zr::SevenIndexValue(h));
    }
  }
  const double cpu = CpuSeconds() - c0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  const double total = double(passes) * double(n);
  std::printf("proj_%s n=%zu wall_per_s=%.0f cpu_per_s=%.0f sum=%u table_bytes=%zu init_ms=%.1f\n",
              native ? "native" : "u8", n, total / wall, total / cpu, sum, bytes, initS * 1e3);
  return 0;
}

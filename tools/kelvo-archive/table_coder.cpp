/*
 * Finds a compact way to write a table of code lengths. Symbol prices and the choice of symbols
 * depend on each other, so planning alternates: a dynamic program picks the cheapest symbols at
 * the current prices, and the Huffman lengths built from their counts become the next prices. The
 * smallest plan of the rounds wins. The entry point plans against a zero base and, if permitted,
 * against the previous lengths.
 */
#include "table_coder.h"

#include <limits>

#include "huffman_build.h"

namespace kelvo::rarpack {
namespace {

constexpr int kExtraBits[kBitLenSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 2, 3, 7};

// Shortest sequence under the given symbol costs (bits, each > 0), by dynamic programming
// from the end of the list.
std::vector<LengthSymbol> CheapestSymbols(const TableLengths& lengths, const TableLengths& base,
                                          const std::array<uint32_t, kBitLenSymbols>& cost) {
  constexpr uint32_t kInf = std::numeric_limits<uint32_t>::max() / 2;
  constexpr int n = kTableSize;
  std::array<uint32_t, n + 1> best{};
  std::array<LengthSymbol, n> choice{};
  std::array<int, n> step{};
  std::array<int, n + 1> zeroRun{};  // zeros starting here
  std::array<int, n + 1> sameRun{};  // lengths equal to the one before, starting here
  for (int i = n - 1; i >= 0; --i) {
    zeroRun[i] = lengths[i] == 0 ? zeroRun[i + 1] + 1 : 0;
    bool same = i > 0 && lengths[i] == lengths[i - 1];
    // Lengths 5 5 5 5 7 from index 0 give runs 0, 3, 2, 1, 0: the first has no predecessor to
    // repeat.
    sameRun[i] = same ? (i + 1 < n && lengths[i + 1] == lengths[i] ? sameRun[i + 1] + 1 : 1) : 0;
  }
  best[n] = 0;
  for (int i = n - 1; i >= 0; --i) {
    // The difference wraps modulo 16: length 2 over base 5 gives 13, and 5 + 13 is 2 again modulo
    // 16.
    uint8_t delta = static_cast<uint8_t>((lengths[i] - base[i]) & 15);
    best[i] = cost[delta] + best[i + 1];
    choice[i] = {delta, 0};
    step[i] = 1;
    auto tryRun = [&](uint8_t sym, int minRun, int maxRun, int avail) {
      for (int r = minRun; r <= maxRun && r <= avail; ++r) {
        uint32_t c = cost[sym] + static_cast<uint32_t>(kExtraBits[sym]) + best[i + r];
        if (c < best[i]) {
          best[i] = c;
          // A run of 20 zeros under symbol 18 stores 9; the longest, 138, stores 127, which just
          // fits its 7 extra bits.
          choice[i] = {sym, static_cast<uint8_t>(r - minRun)};
          step[i] = r;
        }
      }
    };
    tryRun(16, 3, 6, sameRun[i]);
    tryRun(17, 3, 10, zeroRun[i]);
    tryRun(18, 11, 138, zeroRun[i]);
    if (best[i] > kInf) best[i] = kInf;
  }
  std::vector<LengthSymbol> out;
  for (int i = 0; i < n; i += step[i]) out.push_back(choice[i]);
  return out;
}

TablePlan PlanWithBase(const TableLengths& lengths, const TableLengths& base, bool keep) {
  std::array<uint32_t, kBitLenSymbols> cost;
  // No counts exist yet, so the first round prices every symbol alike.
  cost.fill(5);
  TablePlan bestPlan;
  bestPlan.bits = std::numeric_limits<uint64_t>::max();
  for (int round = 0; round < 3; ++round) {
    TablePlan plan;
    plan.keepPrevious = keep;
    plan.symbols = CheapestSymbols(lengths, base, cost);
    std::array<uint32_t, kBitLenSymbols> freq{};
    for (const LengthSymbol& s : plan.symbols) ++freq[s.sym];
    std::vector<uint8_t> bl = LimitedCodeLengths(freq, kMaxCodeBits);
    plan.bits = 2 + 4 * kBitLenSymbols;
    for (int s = 0; s < kBitLenSymbols; ++s) {
      plan.bitLengths[s] = bl[s];
      plan.bits += uint64_t{freq[s]} * (bl[s] + static_cast<uint32_t>(kExtraBits[s]));
      // Symbols left out still need a plausible price for the next round.
      cost[s] = bl[s] != 0 ? bl[s] : 8;
    }
    // A later round can come out larger, so the best plan so far is kept rather than the last.
    if (plan.bits < bestPlan.bits) bestPlan = std::move(plan);
  }
  return bestPlan;
}

}  // namespace

TablePlan PlanTable(const TableLengths& lengths, const TableLengths& old, bool allowKeep) {
  TableLengths zero{};
  TablePlan fresh = PlanWithBase(lengths, zero, false);
  if (!allowKeep) return fresh;
  TablePlan delta = PlanWithBase(lengths, old, true);
  // On a tie the fresh table wins, which does not depend on the old lengths.
  return delta.bits < fresh.bits ? delta : fresh;
}

}  // namespace kelvo::rarpack

#pragma once
// Coding of a table's 374 code lengths: symbols 0-15 are deltas against the remembered
// lengths, 16 repeats the previous length, 17 and 18 give runs of zeros.

#include <array>
#include <cstdint>
#include <vector>

#include "rar20_codes.h"

namespace kelvo::rarpack {

struct LengthSymbol {
  uint8_t sym = 0;
  uint8_t extra = 0;  // run length minus its base, for 16..18
};

struct TablePlan {
  bool keepPrevious = false;  // the header's "keep" bit: deltas against `old`
  std::vector<LengthSymbol> symbols;
  std::array<uint8_t, kBitLenSymbols> bitLengths{};
  uint64_t bits = 0;  // total size including the two header bits
};

using TableLengths = std::array<uint8_t, kTableSize>;

// Cheapest coding of `lengths`; with allowKeep, also tries deltas against `old`.
TablePlan PlanTable(const TableLengths& lengths, const TableLengths& old, bool allowKeep);

}  // namespace kelvo::rarpack

#pragma once
// Turns the parser's tokens into RAR 2.0 bits one block at a time: per-block Huffman
// tables (sent as lengths delta-coded against the previous table), then the symbols.

#include <array>
#include <cstdint>
#include <span>

#include "bit_writer.h"
#include "rar20_codes.h"

namespace kelvo::rarpack {

// One decoded step: a literal or a match, with everything the decoder reads for it.
struct Token {
  uint16_t main = 0;       // main-table symbol
  uint8_t aux = 0;         // distance code (main >= 270) or length code (257..260)
  uint8_t lenExtra = 0;    // extra bits of the length
  uint32_t distExtra = 0;  // extra bits of the distance or short distance
};

// Estimated bit costs of every symbol under the table in force.
struct Prices {
  std::array<uint8_t, kMainSymbols> main{};
  std::array<uint8_t, kDistSymbols> dist{};
  std::array<uint8_t, kRepLenSymbols> repLen{};
  uint32_t literalAvg16 = 8 * 16;  // average literal cost in 1/16 bits
};

class BlockEncoder {
 public:
  BlockEncoder() { Reset(); }

  // Start of a stream that does not continue a solid one: no table in force. The first
  // block's prices are guessed, literals from the byte counts of `sample`.
  void Reset(std::span<const uint8_t> sample = {});
  bool HasTables() const { return haveTables_; }

  // Writes symbol 269 when a table is in force, then new tables fitted to `tokens`, then
  // the tokens.
  void WriteBlock(std::span<const Token> tokens, BitWriter& out);

  const Prices& CurrentPrices() const { return prices_; }

 private:
  void WriteTables(const std::array<uint8_t, kTableSize>& lengths, BitWriter& out);
  void SetTables(const std::array<uint8_t, kTableSize>& lengths);

  std::array<uint8_t, kTableSize> lengths_{};  // as the decoder remembers them
  std::array<uint32_t, kTableSize> codes_{};   // per part, canonical
  bool haveTables_ = false;
  Prices prices_;
};

}  // namespace kelvo::rarpack

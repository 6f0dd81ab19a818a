// The compressor's building blocks where a slip would still round-trip through its own
// assumptions: length-limited codes and the value-to-code mappings of the RAR 2.0
// alphabets.

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "huffman_build.h"
#include "rar20_codes.h"

namespace {

using namespace kelvo::rarpack;

// Kraft sum scaled by 2^maxBits: exactly 2^maxBits for a complete code.
uint64_t KraftScaled(const std::vector<uint8_t>& lengths, int maxBits) {
  uint64_t sum = 0;
  for (uint8_t l : lengths) {
    if (l != 0) sum += uint64_t{1} << (maxBits - l);
  }
  return sum;
}

uint64_t Cost(const std::vector<uint32_t>& freqs, const std::vector<uint8_t>& lengths) {
  uint64_t c = 0;
  for (size_t i = 0; i < freqs.size(); ++i) c += uint64_t{freqs[i]} * lengths[i];
  return c;
}

TEST(RarPackHuffman, UnconstrainedCaseIsOptimalHuffman) {
  std::vector<uint32_t> freqs = {1, 1, 2, 4, 0, 8};
  std::vector<uint8_t> lengths = LimitedCodeLengths(freqs, 15);
  EXPECT_EQ(lengths, (std::vector<uint8_t>{4, 4, 3, 2, 0, 1}));
}

TEST(RarPackHuffman, SkewedFrequenciesStayWithinTheLimitAndComplete) {
  // Fibonacci weights would need codes of up to 29 bits without a limit.
  std::vector<uint32_t> freqs(30);
  freqs[0] = freqs[1] = 1;
  for (size_t i = 2; i < freqs.size(); ++i) freqs[i] = freqs[i - 1] + freqs[i - 2];
  for (int limit : {15, 7}) {
    std::vector<uint8_t> lengths = LimitedCodeLengths(freqs, limit);
    for (uint8_t l : lengths) {
      EXPECT_GE(l, 1);
      EXPECT_LE(l, limit);
    }
    EXPECT_EQ(KraftScaled(lengths, limit), uint64_t{1} << limit);
  }
  // Raising the limit never costs more.
  EXPECT_LE(Cost(freqs, LimitedCodeLengths(freqs, 15)), Cost(freqs, LimitedCodeLengths(freqs, 7)));
}

TEST(RarPackHuffman, OneOrNoSymbol) {
  EXPECT_EQ(LimitedCodeLengths(std::vector<uint32_t>{0, 5, 0}, 15),
            (std::vector<uint8_t>{0, 1, 0}));
  EXPECT_EQ(LimitedCodeLengths(std::vector<uint32_t>{0, 0}, 15), (std::vector<uint8_t>{0, 0}));
}

TEST(RarPackHuffman, ShorterCodesFirstThenSymbolOrder) {
  std::vector<uint8_t> lengths = {2, 1, 3, 0, 3};
  EXPECT_EQ(CanonicalCodes(lengths), (std::vector<uint32_t>{0b10, 0b0, 0b110, 0, 0b111}));
}

TEST(RarPackCodes, EveryValueFallsInsideItsCode) {
  for (uint32_t v = 0; v < 256; ++v) {
    int c = LengthCode(v);
    ASSERT_GE(v, kLength.base[c]) << v;
    ASSERT_LT(v, kLength.base[c] + (1u << kLength.bits[c])) << v;
  }
  EXPECT_EQ(kLength.base[27] + (1u << kLength.bits[27]), 256u);
  for (uint32_t v = 0; v < kWindowSize; ++v) {
    int c = DistCode(v);
    ASSERT_GE(v, kDist.base[c]) << v;
    ASSERT_LT(v, kDist.base[c] + (1u << kDist.bits[c])) << v;
  }
  EXPECT_EQ(kDist.base[47] + (1u << kDist.bits[47]), kWindowSize);
  for (uint32_t v = 0; v < 256; ++v) {
    int c = ShortCode(v);
    ASSERT_GE(v, kShortBase[c]) << v;
    ASSERT_LT(v, kShortBase[c] + (1u << kShortBits[c])) << v;
  }
}

}  // namespace

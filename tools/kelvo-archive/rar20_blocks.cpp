/*
 * Writes tokens as Huffman-coded RAR 2.0 blocks and keeps the bit prices used to choose later
 * steps. WriteBlock counts the symbols, fits code lengths, and writes the tables followed by the
 * tokens. Each block's tables stay in place for the next one, as the base its own tables are
 * planned against and as the source of prices. Reset forgets them and estimates prices from a
 * sample. The main, distance and repeat-length codes lie one after another in the same arrays,
 * divided by Part.
 */
#include "rar20_blocks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "huffman_build.h"
#include "table_coder.h"

namespace kelvo::rarpack {
namespace {

constexpr uint8_t kUnusedPrice = 13;  // guess for a symbol the current table lacks

struct Part {
  int offset;
  int count;
};
constexpr Part kMainPart{0, kMainSymbols};
constexpr Part kDistPart{kMainSymbols, kDistSymbols};
constexpr Part kRepPart{kMainSymbols + kDistSymbols, kRepLenSymbols};

void FitPart(const std::vector<uint32_t>& freq, Part part, TableLengths& lengths) {
  std::vector<uint8_t> bl = LimitedCodeLengths(freq, kMaxCodeBits);
  for (int i = 0; i < part.count; ++i) lengths[part.offset + i] = bl[i];
}

}  // namespace

void BlockEncoder::Reset(std::span<const uint8_t> sample) {
  lengths_.fill(0);
  codes_.fill(0);
  haveTables_ = false;
  prices_ = Prices{};
  prices_.main.fill(9);
  std::array<uint32_t, 256> counts{};
  for (uint8_t c : sample) ++counts[c];
  for (int c = 0; c < 256; ++c) {
    // About half the symbols of a block are literals, hence the extra bit.
    double bits = counts[c] == 0 ? 14.0 : std::log2(double(sample.size()) / counts[c]) + 1.0;
    // Adding 0.5 before the cast rounds to the nearest bit: a byte that makes up a quarter of the
    // sample costs log2(4) + 1 = 3. An empty sample prices each literal at 8.
    prices_.main[c] = sample.empty() ? 8 : static_cast<uint8_t>(std::clamp(bits + 0.5, 2.0, 15.0));
  }
  prices_.main[kSymRepeatLast] = 6;
  for (int k = 0; k < 4; ++k) prices_.main[kSymRing + k] = 6;
  prices_.dist.fill(6);
  prices_.repLen.fill(4);
  prices_.literalAvg16 = 8 * 16;
  if (!sample.empty()) {
    uint64_t total = 0;
    for (int c = 0; c < 256; ++c) total += uint64_t{counts[c]} * prices_.main[c];
    // The average is kept in sixteenths of a bit, so 8 bits are held as 128.
    prices_.literalAvg16 = static_cast<uint32_t>(total * 16 / sample.size());
  }
}

void BlockEncoder::SetTables(const TableLengths& lengths) {
  lengths_ = lengths;
  for (Part part : {kMainPart, kDistPart, kRepPart}) {
    std::span<const uint8_t> l(&lengths_[part.offset], part.count);
    std::vector<uint32_t> codes = CanonicalCodes(l);
    for (int i = 0; i < part.count; ++i) codes_[part.offset + i] = codes[i];
  }
  auto price = [](uint8_t len) { return len != 0 ? len : kUnusedPrice; };
  for (int i = 0; i < kMainSymbols; ++i) prices_.main[i] = price(lengths_[i]);
  for (int i = 0; i < kDistSymbols; ++i) prices_.dist[i] = price(lengths_[kDistPart.offset + i]);
  for (int i = 0; i < kRepLenSymbols; ++i) prices_.repLen[i] = price(lengths_[kRepPart.offset + i]);
  haveTables_ = true;
}

void BlockEncoder::WriteTables(const TableLengths& lengths, BitWriter& out) {
  TablePlan plan = PlanTable(lengths, lengths_, haveTables_);
  out.Put(plan.keepPrevious ? 1 : 0, 2);
  // These lengths go out first and uncompressed, because the symbols that follow are coded with
  // the codes they define.
  for (uint8_t bl : plan.bitLengths) out.Put(bl, 4);
  std::vector<uint32_t> blCodes = CanonicalCodes(plan.bitLengths);
  for (const LengthSymbol& s : plan.symbols) {
    out.Put(blCodes[s.sym], plan.bitLengths[s.sym]);
    if (s.sym == 16) out.Put(s.extra, 2);
    if (s.sym == 17) out.Put(s.extra, 3);
    if (s.sym == 18) out.Put(s.extra, 7);
  }
}

void BlockEncoder::WriteBlock(std::span<const Token> tokens, BitWriter& out) {
  std::vector<uint32_t> mainFreq(kMainSymbols, 0);
  std::vector<uint32_t> distFreq(kDistSymbols, 0);
  std::vector<uint32_t> repFreq(kRepLenSymbols, 0);
  for (const Token& t : tokens) {
    ++mainFreq[t.main];
    // aux is a distance code for a match but a length code for a ring step, so it is counted in a
    // different table for each.
    if (t.main >= kSymMatch) ++distFreq[t.aux];
    if (t.main >= kSymRing && t.main < kSymShort) ++repFreq[t.aux];
  }
  // Always codable, so a later block or a solid continuation can switch tables.
  mainFreq[kSymNewTable] = 1;

  TableLengths lengths{};
  FitPart(mainFreq, kMainPart, lengths);
  FitPart(distFreq, kDistPart, lengths);
  FitPart(repFreq, kRepPart, lengths);

  // The switch is coded with the old tables, so it must come before SetTables replaces them.
  // WriteTables needs the old lengths as well. The first block has no tables to code a switch
  // with.
  if (haveTables_) out.Put(codes_[kSymNewTable], lengths_[kSymNewTable]);
  WriteTables(lengths, out);
  SetTables(lengths);

  const uint8_t* distLen = &lengths_[kDistPart.offset];
  const uint32_t* distCode = &codes_[kDistPart.offset];
  const uint8_t* repLen = &lengths_[kRepPart.offset];
  const uint32_t* repCode = &codes_[kRepPart.offset];
  uint64_t literalBits = 0;
  uint64_t literals = 0;
  for (const Token& t : tokens) {
    out.Put(codes_[t.main], lengths_[t.main]);
    if (t.main < 256) {
      literalBits += lengths_[t.main];
      ++literals;
    } else if (t.main >= kSymMatch) {
      int lc = t.main - kSymMatch;
      out.Put(t.lenExtra, kLength.bits[lc]);
      out.Put(distCode[t.aux], distLen[t.aux]);
      out.Put(t.distExtra, kDist.bits[t.aux]);
    } else if (t.main >= kSymShort) {
      out.Put(t.distExtra, kShortBits[t.main - kSymShort]);
    } else if (t.main >= kSymRing) {
      out.Put(repCode[t.aux], repLen[t.aux]);
      out.Put(t.lenExtra, kLength.bits[t.aux]);
    }
  }
  // A block without literals keeps the earlier average, which also avoids dividing by zero.
  if (literals != 0) prices_.literalAvg16 = static_cast<uint32_t>(literalBits * 16 / literals);
}

}  // namespace kelvo::rarpack

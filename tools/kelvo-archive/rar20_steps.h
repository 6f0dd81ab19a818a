#pragma once
// One decoding step as the parsers choose it (a literal or one kind of match), what the
// decoder remembers between steps, and what a step costs under the current tables.

#include <array>
#include <cstdint>

#include "rar20_blocks.h"
#include "rar20_codes.h"

namespace kelvo::rarpack {

inline constexpr uint32_t kMaxMatch = 258 + 2;  // longest match, at the largest distances

// What the decoder remembers between matches.
struct MatchHistory {
  std::array<uint32_t, 4> ring{};
  uint32_t ringPtr = 0;
  uint32_t lastLen = 0;
  uint32_t lastDist = 0;

  uint32_t Ring(int back) const { return ring[(ringPtr - static_cast<uint32_t>(back)) & 3]; }
  void Push(uint32_t len, uint32_t dist) {
    ring[ringPtr++ & 3] = dist;
    lastLen = len;
    lastDist = dist;
  }
};

enum class Kind : uint8_t { kLiteral, kRepeatLast, kRing, kShort, kMatch };

struct Step {
  Kind kind = Kind::kLiteral;
  uint8_t ringBack = 0;  // kRing: 1..4 places back
  uint32_t len = 0;
  uint32_t dist = 0;
};

// Bits of a match step (not a literal) under the given prices.
inline uint32_t MatchBits(const Step& s, const Prices& p) {
  switch (s.kind) {
    case Kind::kRepeatLast:
      return p.main[kSymRepeatLast];
    case Kind::kRing: {
      int lc = LengthCode(s.len - 2 - RingLengthBonus(s.dist));
      return p.main[kSymRing + s.ringBack - 1] + p.repLen[lc] + kLength.bits[lc];
    }
    case Kind::kShort: {
      int sc = ShortCode(s.dist - 1);
      return p.main[kSymShort + sc] + kShortBits[sc];
    }
    case Kind::kMatch: {
      int lc = LengthCode(s.len - 3 - MatchLengthBonus(s.dist));
      int dc = DistCode(s.dist - 1);
      return p.main[kSymMatch + lc] + kLength.bits[lc] + p.dist[dc] + kDist.bits[dc];
    }
    case Kind::kLiteral:
      break;
  }
  return 0;
}

// The token the decoder reads for a step; `literal` is the byte at the step's position.
Token StepToken(const Step& s, uint8_t literal);

}  // namespace kelvo::rarpack

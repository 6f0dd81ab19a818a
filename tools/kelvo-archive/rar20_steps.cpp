/*
 * Turns a parser's step into the symbol, code and extra bits to be written, by taking off the
 * minimum length and the distance bonus that the decoder adds back.
 */
#include "rar20_steps.h"

namespace kelvo::rarpack {

Token StepToken(const Step& s, uint8_t literal) {
  Token t;
  switch (s.kind) {
    case Kind::kLiteral:
      t.main = literal;
      break;
    case Kind::kRepeatLast:
      t.main = kSymRepeatLast;
      break;
    case Kind::kRing: {
      uint32_t v = s.len - 2 - RingLengthBonus(s.dist);
      int lc = LengthCode(v);
      t.main = static_cast<uint16_t>(kSymRing + s.ringBack - 1);
      t.aux = static_cast<uint8_t>(lc);
      t.lenExtra = static_cast<uint8_t>(v - kLength.base[lc]);
      break;
    }
    case Kind::kShort: {
      int sc = ShortCode(s.dist - 1);
      t.main = static_cast<uint16_t>(kSymShort + sc);
      t.distExtra = s.dist - 1 - kShortBase[sc];
      break;
    }
    case Kind::kMatch: {
      // Length 20 at distance 1000 has no bonus: v = 17 gives code 12 (symbol 282) with extra 1,
      // and 999 gives distance code 19 with extra 999 - 768 = 231.
      uint32_t v = s.len - 3 - MatchLengthBonus(s.dist);
      int lc = LengthCode(v);
      int dc = DistCode(s.dist - 1);
      t.main = static_cast<uint16_t>(kSymMatch + lc);
      t.lenExtra = static_cast<uint8_t>(v - kLength.base[lc]);
      t.aux = static_cast<uint8_t>(dc);
      t.distExtra = s.dist - 1 - kDist.base[dc];
      break;
    }
  }
  return t;
}

}  // namespace kelvo::rarpack

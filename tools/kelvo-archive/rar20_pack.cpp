#include "rar20_pack.h"

#include <algorithm>
#include <array>

#include "bit_writer.h"
#include "lz_window.h"
#include "rar20_blocks.h"
#include "rar20_codes.h"

namespace kelvo::rarpack {
namespace {

constexpr uint32_t kMaxMatch = 258 + 2;  // longest full match, at the largest distances
constexpr uint32_t kLookahead = kMaxMatch + 8;
constexpr int kMaxCandidates = 16;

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

struct Choice {
  Kind kind = Kind::kLiteral;
  uint8_t ringBack = 0;
  uint32_t len = 0;
  uint32_t dist = 0;
  int32_t value = 0;  // bits saved against literals, in 1/16 bit
};

}  // namespace

class Rar20Packer::Impl {
 public:
  explicit Impl(const PackerOptions& options) : options_(options), window_(options.niceLength) {
    tokens_.reserve(options_.blockTokens);
  }

  std::vector<uint8_t> Pack(std::span<const uint8_t> data, bool continueSolid);

 private:
  Choice Best(uint32_t pos, uint32_t limit, uint32_t depth) const;
  void Consider(Choice& best, Choice c) const;
  int32_t Cost16(const Choice& c) const;
  void Emit(const Choice& c, uint32_t pos);
  void FlushBlock(BitWriter& out);

  PackerOptions options_;
  LzWindow window_;
  MatchHistory history_;
  BlockEncoder encoder_;
  std::vector<Token> tokens_;
};

int32_t Rar20Packer::Impl::Cost16(const Choice& c) const {
  const Prices& p = encoder_.CurrentPrices();
  uint32_t bits = 0;
  switch (c.kind) {
    case Kind::kLiteral:
      return static_cast<int32_t>(p.literalAvg16);
    case Kind::kRepeatLast:
      bits = p.main[kSymRepeatLast];
      break;
    case Kind::kRing: {
      int lc = LengthCode(c.len - 2 - RingLengthBonus(c.dist));
      bits = p.main[kSymRing + c.ringBack - 1] + p.repLen[lc] + kLength.bits[lc];
      break;
    }
    case Kind::kShort: {
      int sc = ShortCode(c.dist - 1);
      bits = p.main[kSymShort + sc] + kShortBits[sc];
      break;
    }
    case Kind::kMatch: {
      int lc = LengthCode(c.len - 3 - MatchLengthBonus(c.dist));
      int dc = DistCode(c.dist - 1);
      bits = p.main[kSymMatch + lc] + kLength.bits[lc] + p.dist[dc] + kDist.bits[dc];
      break;
    }
  }
  return static_cast<int32_t>(bits * 16);
}

void Rar20Packer::Impl::Consider(Choice& best, Choice c) const {
  c.value = static_cast<int32_t>(c.len * encoder_.CurrentPrices().literalAvg16) - Cost16(c);
  if (c.value > best.value || (c.value == best.value && c.len > best.len)) best = c;
}

Choice Rar20Packer::Impl::Best(uint32_t pos, uint32_t limit, uint32_t depth) const {
  Choice best;
  uint32_t maxLen = std::min(kMaxMatch, limit - pos);
  if (maxLen < 2) return best;
  uint32_t reach = std::min(pos - window_.HistoryStart(), kMaxDistance);
  for (int back = 1; back <= 4; ++back) {
    uint32_t dist = history_.Ring(back);
    if (dist == 0 || dist > reach) continue;
    uint32_t len = window_.MatchLength(pos, dist, maxLen);
    if (back == 1 && dist == history_.lastDist && len >= history_.lastLen &&
        history_.lastLen >= 2) {
      Consider(best, {Kind::kRepeatLast, 0, history_.lastLen, dist, 0});
    }
    len = std::min(len, 257 + RingLengthBonus(dist));
    if (len >= 2 + RingLengthBonus(dist)) {
      Consider(best, {Kind::kRing, static_cast<uint8_t>(back), len, dist, 0});
    }
  }
  std::array<MatchCandidate, kMaxCandidates> found;
  int n = window_.FindMatches(pos, maxLen, reach, depth, found.data(), kMaxCandidates);
  for (int i = 0; i < n; ++i) {
    uint32_t len = found[i].len;
    uint32_t dist = found[i].dist;
    if (dist <= 256) Consider(best, {Kind::kShort, 0, 2, dist, 0});
    if (len >= 3 + MatchLengthBonus(dist)) {
      Consider(best, {Kind::kMatch, 0, std::min(len, 258 + MatchLengthBonus(dist)), dist, 0});
    }
  }
  return best;
}

void Rar20Packer::Impl::Emit(const Choice& c, uint32_t pos) {
  Token t;
  switch (c.kind) {
    case Kind::kLiteral:
      t.main = window_.Data()[pos];
      tokens_.push_back(t);
      return;
    case Kind::kRepeatLast:
      t.main = kSymRepeatLast;
      break;
    case Kind::kRing: {
      uint32_t v = c.len - 2 - RingLengthBonus(c.dist);
      int lc = LengthCode(v);
      t.main = static_cast<uint16_t>(kSymRing + c.ringBack - 1);
      t.aux = static_cast<uint8_t>(lc);
      t.lenExtra = static_cast<uint8_t>(v - kLength.base[lc]);
      break;
    }
    case Kind::kShort: {
      int sc = ShortCode(c.dist - 1);
      t.main = static_cast<uint16_t>(kSymShort + sc);
      t.distExtra = c.dist - 1 - kShortBase[sc];
      break;
    }
    case Kind::kMatch: {
      uint32_t v = c.len - 3 - MatchLengthBonus(c.dist);
      int lc = LengthCode(v);
      int dc = DistCode(c.dist - 1);
      t.main = static_cast<uint16_t>(kSymMatch + lc);
      t.lenExtra = static_cast<uint8_t>(v - kLength.base[lc]);
      t.aux = static_cast<uint8_t>(dc);
      t.distExtra = c.dist - 1 - kDist.base[dc];
      break;
    }
  }
  tokens_.push_back(t);
  history_.Push(c.len, c.dist);
}

void Rar20Packer::Impl::FlushBlock(BitWriter& out) {
  if (tokens_.empty()) return;
  encoder_.WriteBlock(tokens_, out);
  tokens_.clear();
}

std::vector<uint8_t> Rar20Packer::Impl::Pack(std::span<const uint8_t> data, bool continueSolid) {
  if (!continueSolid) {
    history_ = MatchHistory{};
    encoder_.Reset();
    window_.ForgetHistory();
  }
  BitWriter out;
  uint32_t pos = window_.End();
  size_t fed = 0;
  Choice pending;
  bool havePending = false;
  while (true) {
    if (fed < data.size() && window_.End() - pos < kLookahead * 2) {
      fed += window_.Append(data.subspan(fed), pos);
      havePending = false;  // positions may have moved
    }
    uint32_t limit = window_.End();
    uint32_t stop = fed < data.size() ? limit - kLookahead : limit;
    if (pos >= stop) {
      if (fed >= data.size()) break;
      continue;
    }
    while (pos < stop) {
      window_.InsertUpTo(pos);
      Choice cur = havePending ? pending : Best(pos, limit, options_.chainDepth);
      havePending = false;
      if (cur.value > 0 && cur.len < options_.lazyLength && pos + 1 < limit) {
        window_.InsertUpTo(pos + 1);
        uint32_t depth = options_.chainDepth;
        if (cur.len >= options_.goodLength) depth = std::max(depth / 4, 1u);
        Choice next = Best(pos + 1, limit, depth);
        if (next.value > cur.value) {
          Emit(Choice{}, pos);
          ++pos;
          pending = next;
          havePending = true;
          if (tokens_.size() >= options_.blockTokens) {
            FlushBlock(out);
            havePending = false;  // prices changed
          }
          continue;
        }
      }
      if (cur.value <= 0) cur = Choice{};
      Emit(cur, pos);
      pos += cur.kind == Kind::kLiteral ? 1 : cur.len;
      if (tokens_.size() >= options_.blockTokens) FlushBlock(out);
    }
  }
  FlushBlock(out);
  out.Finish();
  window_.InsertUpTo(window_.End());
  return std::move(out.Bytes());
}

Rar20Packer::Rar20Packer(const PackerOptions& options) : impl_(std::make_unique<Impl>(options)) {}
Rar20Packer::~Rar20Packer() = default;

std::vector<uint8_t> Rar20Packer::Pack(std::span<const uint8_t> data, bool continueSolid) {
  return impl_->Pack(data, continueSolid);
}

}  // namespace kelvo::rarpack

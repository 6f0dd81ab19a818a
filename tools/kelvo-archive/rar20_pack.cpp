/*
 * Packs one entry by feeding its bytes into a sliding window, parsing them into literals and
 * matches, and gathering the resulting tokens into Huffman blocks. Both parsers price their
 * choices with the encoder's current tables and pass each step through one emit routine, which
 * updates the distance history and writes a block once enough tokens have gathered. Window,
 * history and encoder outlive a call, so a solid entry goes on from where the last one stopped,
 * while any other entry resets all three first.
 */
#include "rar20_pack.h"

#include <algorithm>
#include <array>

#include "bit_writer.h"
#include "lz_window.h"
#include "optimal_parser.h"
#include "rar20_blocks.h"
#include "rar20_codes.h"
#include "rar20_steps.h"

namespace kelvo::rarpack {
namespace {

// 260 + 8 = 268 bytes, more than the longest match, so a match begun before the stop position
// never runs out of fed data while more input is waiting.
constexpr uint32_t kLookahead = kMaxMatch + 8;
constexpr uint32_t kOptimalStretch = 4096;  // bytes per dynamic-programming pass
constexpr int kMaxCandidates = 16;

// A lazy-matching candidate and the bits it saves against literals (1/16 bit).
struct Choice {
  Step step;
  int32_t value = 0;
};

}  // namespace

class Rar20Packer::Impl {
 public:
  explicit Impl(const PackerOptions& options)
      : options_(options), window_(options.searchDepth), optimal_(options.niceLength) {
    tokens_.reserve(options_.blockTokens);
  }

  std::vector<uint8_t> Pack(std::span<const uint8_t> data, bool continueSolid);

 private:
  // Parses [pos, stop) (matches may read up to limit); returns the new position.
  uint32_t ParseLazy(uint32_t pos, uint32_t stop, uint32_t limit, BitWriter& out);
  uint32_t ParseOptimal(uint32_t pos, uint32_t stop, uint32_t limit, BitWriter& out);
  Choice Best(uint32_t pos, uint32_t limit);
  void Consider(Choice& best, const Step& s) const;
  void Emit(const Step& s, uint32_t pos, BitWriter& out);

  PackerOptions options_;
  LzWindow window_;
  OptimalParser optimal_;
  MatchHistory history_;
  BlockEncoder encoder_;
  std::vector<Token> tokens_;
};

void Rar20Packer::Impl::Consider(Choice& best, const Step& s) const {
  const Prices& p = encoder_.CurrentPrices();
  // At an average of 128 (8 bits a literal), 5 bytes are worth 640 and a match of 20 bits costs
  // 320, so the value is 320. A match dearer than its literals wraps in unsigned arithmetic and
  // turns negative in the cast.
  int32_t value = static_cast<int32_t>(s.len * p.literalAvg16 - MatchBits(s, p) * 16);
  if (value > best.value || (value == best.value && s.len > best.step.len)) best = {s, value};
}

Choice Rar20Packer::Impl::Best(uint32_t pos, uint32_t limit) {
  Choice best;
  uint32_t maxLen = std::min(kMaxMatch, limit - pos);
  if (maxLen < 2) return best;
  uint32_t reach = std::min(pos - window_.HistoryStart(), kMaxDistance);
  for (int back = 1; back <= 4; ++back) {
    uint32_t dist = history_.Ring(back);
    if (dist == 0 || dist > reach) continue;
    uint32_t len = window_.MatchLength(pos, dist, maxLen);
    // Symbol 256 carries no length, so it fits only when at least the previous length matches
    // here; the step then takes exactly that length, even if more bytes agree.
    if (back == 1 && dist == history_.lastDist && len >= history_.lastLen &&
        history_.lastLen >= 2) {
      Consider(best, {Kind::kRepeatLast, 0, history_.lastLen, dist});
    }
    // The length code holds 0..255 after 2 and the bonus are taken off. At distance 0x2000 the
    // bonus is 2, so usable lengths are 4 to 259.
    len = std::min(len, 257 + RingLengthBonus(dist));
    if (len >= 2 + RingLengthBonus(dist)) {
      Consider(best, {Kind::kRing, static_cast<uint8_t>(back), len, dist});
    }
  }
  std::array<MatchCandidate, kMaxCandidates> found;
  int n = window_.FindMatches(pos, maxLen, reach, found.data(), kMaxCandidates);
  for (int i = 0; i < n; ++i) {
    uint32_t len = found[i].len;
    uint32_t dist = found[i].dist;
    if (dist <= 256) Consider(best, {Kind::kShort, 0, 2, dist});
    if (len >= 3 + MatchLengthBonus(dist)) {
      Consider(best, {Kind::kMatch, 0, std::min(len, 258 + MatchLengthBonus(dist)), dist});
    }
  }
  return best;
}

void Rar20Packer::Impl::Emit(const Step& s, uint32_t pos, BitWriter& out) {
  tokens_.push_back(StepToken(s, window_.Data()[pos]));
  if (s.kind != Kind::kLiteral) history_.Push(s.len, s.dist);
  if (tokens_.size() >= options_.blockTokens) {
    encoder_.WriteBlock(tokens_, out);
    tokens_.clear();
  }
}

uint32_t Rar20Packer::Impl::ParseLazy(uint32_t pos, uint32_t stop, uint32_t limit, BitWriter& out) {
  Choice pending;
  bool havePending = false;
  while (pos < stop) {
    window_.InsertUpTo(pos);
    Choice cur = havePending ? pending : Best(pos, limit);
    havePending = false;
    if (cur.value > 0 && cur.step.len < options_.lazyLength && pos + 1 < limit) {
      window_.InsertUpTo(pos + 1);
      Choice next = Best(pos + 1, limit);
      // A strictly better match one byte on wins, so this byte goes out as a literal. A literal
      // leaves the history alone, which keeps the later match valid for the next round.
      if (next.value > cur.value) {
        size_t before = tokens_.size();
        Emit(Step{}, pos, out);
        ++pos;
        pending = next;
        havePending = tokens_.size() > before;  // a new block has new prices
        continue;
      }
    }
    if (cur.value <= 0) cur = Choice{};
    Emit(cur.step, pos, out);
    pos += cur.step.kind == Kind::kLiteral ? 1 : cur.step.len;
  }
  return pos;
}

uint32_t Rar20Packer::Impl::ParseOptimal(uint32_t pos, uint32_t stop, uint32_t limit,
                                         BitWriter& out) {
  while (pos < stop) {
    uint32_t end = std::min(pos + kOptimalStretch, stop);
    const std::vector<Step>& steps =
        optimal_.Parse(window_, pos, end, limit, history_, encoder_.CurrentPrices());
    for (const Step& s : steps) {
      // Steps must go out in order, since repeat and ring steps refer to the history left by the
      // matches before them.
      Emit(s, pos, out);
      pos += s.kind == Kind::kLiteral ? 1 : s.len;
    }
  }
  return pos;
}

std::vector<uint8_t> Rar20Packer::Impl::Pack(std::span<const uint8_t> data, bool continueSolid) {
  if (!continueSolid) {
    history_ = MatchHistory{};
    encoder_.Reset(data.first(std::min<size_t>(data.size(), 1u << 16)));
    window_.ForgetHistory();
  }
  BitWriter out;
  uint32_t pos = window_.End();
  size_t fed = 0;
  while (true) {
    if (fed < data.size() && window_.End() - pos < kLookahead * 2) {
      fed += window_.Append(data.subspan(fed), pos);
    }
    uint32_t limit = window_.End();
    // While input remains, the last 268 bytes are held back. Parsing then ends with at most 268
    // unread, under the 536 that triggers feeding, so the next round appends more.
    uint32_t stop = fed < data.size() ? limit - kLookahead : limit;
    if (fed == data.size() && !options_.solid) window_.MarkComplete();
    if (pos < stop) {
      pos =
          options_.optimal ? ParseOptimal(pos, stop, limit, out) : ParseLazy(pos, stop, limit, out);
    } else if (fed >= data.size()) {
      break;
    }
  }
  if (!tokens_.empty()) encoder_.WriteBlock(tokens_, out);
  tokens_.clear();
  out.Finish();
  // Index the tail as well, so that a following solid entry can find matches in it.
  window_.InsertUpTo(window_.End());
  return std::move(out.Bytes());
}

Rar20Packer::Rar20Packer(const PackerOptions& options) : impl_(std::make_unique<Impl>(options)) {}
Rar20Packer::~Rar20Packer() = default;

std::vector<uint8_t> Rar20Packer::Pack(std::span<const uint8_t> data, bool continueSolid) {
  return impl_->Pack(data, continueSolid);
}

}  // namespace kelvo::rarpack

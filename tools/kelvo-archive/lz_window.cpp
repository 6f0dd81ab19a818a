#include "lz_window.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "rar20_codes.h"

namespace kelvo::rarpack {
namespace {

constexpr uint32_t kNil = 0xFFFFFFFFu;
constexpr uint32_t kBufferSize = 4 * kWindowSize;
constexpr uint32_t kPrevMask = kWindowSize - 1;
constexpr uint32_t kMaxTreeMatch = 260;  // bytes compared when ordering the trees
constexpr int kHash4Bits = 17;
constexpr int kHash3Bits = 15;
constexpr int kHash2Bits = 16;

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

LzWindow::LzWindow(uint32_t depth)
    : buf_(kBufferSize),
      head4_(size_t{1} << kHash4Bits, kNil),
      head3_(size_t{1} << kHash3Bits, kNil),
      head2_(size_t{1} << kHash2Bits, kNil),
      son_(2 * size_t{kWindowSize}, kNil),
      depth_(depth) {}

uint32_t LzWindow::Hash4(uint32_t pos) const {
  return (Load32(&buf_[pos]) * 2654435761u) >> (32 - kHash4Bits);
}

uint32_t LzWindow::Hash3(uint32_t pos) const {
  return ((Load32(&buf_[pos]) & 0xFFFFFFu) * 506832829u) >> (32 - kHash3Bits);
}

uint32_t LzWindow::Hash2(uint32_t pos) const {
  return buf_[pos] | (uint32_t{buf_[pos + 1]} << 8);
}

size_t LzWindow::Append(std::span<const uint8_t> src, uint32_t& pos) {
  if (src.empty()) return 0;
  if (end_ == kBufferSize) {
    uint32_t keepFrom = std::min(pos, inserted_);
    uint32_t shift = keepFrom > kWindowSize ? (keepFrom - kWindowSize) & ~kPrevMask : 0;
    if (shift == 0) return 0;  // caller holds too much; cannot happen with its lookahead
    std::memmove(buf_.data(), buf_.data() + shift, end_ - shift);
    auto rebase = [shift](uint32_t& v) { v = (v != kNil && v >= shift) ? v - shift : kNil; };
    for (uint32_t& v : head4_) rebase(v);
    for (uint32_t& v : head3_) rebase(v);
    for (uint32_t& v : head2_) rebase(v);
    for (uint32_t& v : son_) rebase(v);
    end_ -= shift;
    inserted_ -= shift;
    histStart_ = histStart_ > shift ? histStart_ - shift : 0;
    pos -= shift;
  }
  // Positions that went in as the end of the input are ordered as if nothing followed; new
  // input after them would break that, so what came before is forgotten.
  if (complete_) histStart_ = end_;
  complete_ = false;
  size_t n = std::min<size_t>(src.size(), kBufferSize - end_);
  std::memcpy(&buf_[end_], src.data(), n);
  end_ += static_cast<uint32_t>(n);
  return n;
}

uint32_t LzWindow::InsertLimit() const {
  // Once input may still follow, a position waits until the bytes that order it are all
  // there; at the end of the input it goes in with what there is.
  uint32_t need = complete_ ? 4 : kMaxTreeMatch;
  return end_ >= need ? end_ - need + 1 : 0;
}

void LzWindow::InsertUpTo(uint32_t pos) {
  uint32_t last = std::min(pos, InsertLimit());
  for (uint32_t p = std::max(inserted_, histStart_); p < last; ++p) {
    uint32_t best = 0;
    Walk(p, std::min(kMaxTreeMatch, end_ - p), true, &best, nullptr, 0);
  }
  inserted_ = std::max(inserted_, last);
}

int LzWindow::Walk(uint32_t p, uint32_t maxLen, bool insert, uint32_t* best, MatchCandidate* out,
                   int maxOut) {
  uint32_t h = Hash4(p);
  uint32_t cur = head4_[h];
  uint32_t dummy[2];
  uint32_t* lessSlot = dummy;
  uint32_t* greaterSlot = dummy + 1;
  if (insert) {
    head3_[Hash3(p)] = p;
    head2_[Hash2(p)] = p;
    head4_[h] = p;
    lessSlot = &son_[2 * (p & kPrevMask)];
    greaterSlot = lessSlot + 1;
  }
  uint32_t low = std::max(histStart_, p > kMaxDistance ? p - kMaxDistance : 0);
  // Every node below the last step to the smaller (larger) side shares lenLess
  // (lenGreater) leading bytes with p, so comparisons start past the smaller of the two.
  uint32_t lenLess = 0;
  uint32_t lenGreater = 0;
  int count = 0;
  for (uint32_t depth = depth_;; --depth) {
    if (cur == kNil || cur < low || cur >= p || depth == 0) {
      *lessSlot = kNil;
      *greaterSlot = kNil;
      break;
    }
    uint32_t* pair = &son_[2 * (cur & kPrevMask)];
    // Both children are fetched while this node is compared; one of them comes next.
    uint32_t len = std::min(lenLess, lenGreater);
    for (uint32_t child : {pair[0], pair[1]}) {
      if (child != kNil && child < p) {
        __builtin_prefetch(&son_[2 * (child & kPrevMask)]);
        __builtin_prefetch(&buf_[child + len]);
      }
    }
    len += MatchLength(p + len, p - cur, maxLen - len);
    if (out != nullptr && len > *best) {
      *best = len;
      if (count < maxOut) {
        out[count++] = {len, p - cur};
      } else {
        out[count - 1] = {len, p - cur};
      }
    }
    if (len >= kMaxTreeMatch) {  // equal as far as any tree looks: p takes cur's place
      *lessSlot = pair[0];
      *greaterSlot = pair[1];
      break;
    }
    // The end of the input orders before any byte: when p runs out first, cur is larger.
    if (len < maxLen && buf_[cur + len] < buf_[p + len]) {
      *lessSlot = cur;
      if (insert) lessSlot = &pair[1];
      cur = pair[1];
      lenLess = len;
    } else {
      *greaterSlot = cur;
      if (insert) greaterSlot = &pair[0];
      cur = pair[0];
      lenGreater = len;
    }
  }
  return count;
}

int LzWindow::FindMatches(uint32_t pos, uint32_t maxLen, uint32_t maxDist, MatchCandidate* out,
                          int maxOut) {
  InsertUpTo(pos);
  if (maxLen < 2 || maxOut <= 0 || pos + 4 > end_) return 0;
  uint32_t low = std::max(histStart_, pos > maxDist ? pos - maxDist : 0);
  int count = 0;
  uint32_t best = 1;
  auto consider = [&](uint32_t cand) {
    if (cand == kNil || cand < low || cand >= pos) return;
    uint32_t len = MatchLength(pos, pos - cand, maxLen);
    if (len > best) {
      best = len;
      out[count++] = {len, pos - cand};
    }
  };
  // Length-2 matches only pay with a short distance code.
  uint32_t c2 = head2_[Hash2(pos)];
  if (c2 != kNil && pos - c2 <= 256) consider(c2);
  if (best < maxLen && count < maxOut) consider(head3_[Hash3(pos)]);
  bool insert = inserted_ == pos && pos < InsertLimit();
  uint32_t treeBest = best;
  int found = Walk(pos, std::min(kMaxTreeMatch, end_ - pos), insert, &treeBest, out + count,
                   maxOut - count);
  if (insert) inserted_ = pos + 1;
  // The tree compares up to its own limit; trim to the caller's.
  int kept = count;
  for (int i = count; i < count + found; ++i) {
    MatchCandidate m{std::min(out[i].len, maxLen), out[i].dist};
    if (m.dist <= maxDist && (kept == 0 || m.len > out[kept - 1].len)) out[kept++] = m;
  }
  return kept;
}

}  // namespace kelvo::rarpack

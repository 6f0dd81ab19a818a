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
constexpr int kHash4Bits = 17;
constexpr int kHash3Bits = 15;
constexpr int kHash2Bits = 16;

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

}  // namespace

LzWindow::LzWindow(uint32_t niceLen)
    : buf_(kBufferSize),
      head4_(size_t{1} << kHash4Bits, kNil),
      head3_(size_t{1} << kHash3Bits, kNil),
      head2_(size_t{1} << kHash2Bits, kNil),
      prev_(kWindowSize, kNil),
      niceLen_(niceLen) {}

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
    for (uint32_t& v : prev_) rebase(v);
    end_ -= shift;
    inserted_ -= shift;
    histStart_ = histStart_ > shift ? histStart_ - shift : 0;
    pos -= shift;
  }
  size_t n = std::min<size_t>(src.size(), kBufferSize - end_);
  std::memcpy(&buf_[end_], src.data(), n);
  end_ += static_cast<uint32_t>(n);
  return n;
}

void LzWindow::InsertUpTo(uint32_t pos) {
  uint32_t last = std::min(pos, end_ >= 4 ? end_ - 3 : 0);
  for (uint32_t p = std::max(inserted_, histStart_); p < last; ++p) {
    uint32_t h = Hash4(p);
    prev_[p & kPrevMask] = head4_[h];
    head4_[h] = p;
    head3_[Hash3(p)] = p;
    head2_[Hash2(p)] = p;
  }
  inserted_ = std::max(inserted_, last);
}

uint32_t LzWindow::MatchLength(uint32_t pos, uint32_t dist, uint32_t maxLen) const {
  const uint8_t* a = &buf_[pos];
  const uint8_t* b = a - dist;
  uint32_t n = 0;
  if constexpr (std::endian::native == std::endian::little) {
    while (n + 8 <= maxLen) {
      uint64_t diff = Load64(a + n) ^ Load64(b + n);
      if (diff != 0) return n + static_cast<uint32_t>(std::countr_zero(diff) >> 3);
      n += 8;
    }
  }
  while (n < maxLen && a[n] == b[n]) ++n;
  return n;
}

int LzWindow::FindMatches(uint32_t pos, uint32_t maxLen, uint32_t maxDist, uint32_t depth,
                          MatchCandidate* out, int maxOut) const {
  if (maxLen < 2 || maxOut <= 0 || pos + 4 > end_) return 0;
  uint32_t low = std::max(histStart_, pos > maxDist ? pos - maxDist : 0);
  int count = 0;
  uint32_t best = 1;
  auto consider = [&](uint32_t cand) {
    if (cand == kNil || cand < low || cand >= pos) return;
    if (buf_[cand + best] != buf_[pos + best]) return;
    uint32_t len = MatchLength(pos, pos - cand, maxLen);
    if (len > best) {
      best = len;
      if (count < maxOut)
        out[count++] = {len, pos - cand};
      else
        out[count - 1] = {len, pos - cand};
    }
  };
  // Length-2 matches only pay with a short distance code.
  uint32_t c2 = head2_[Hash2(pos)];
  if (c2 != kNil && pos - c2 <= 256) consider(c2);
  if (best < maxLen) consider(head3_[Hash3(pos)]);
  uint32_t cand = head4_[Hash4(pos)];
  for (; depth > 0 && best < maxLen && best < niceLen_; --depth) {
    if (cand == kNil || cand < low || cand >= pos) break;
    consider(cand);
    uint32_t next = prev_[cand & kPrevMask];
    if (next >= cand) break;
    cand = next;
  }
  return count;
}

}  // namespace kelvo::rarpack

#pragma once
// The compressor's view of the LZ77 window: recent input in a buffer that slides in whole
// window steps, and a match finder over it. Earlier positions with the same 4-byte hash
// form a binary search tree ordered by the bytes that follow them, newest at the root;
// inserting a position walks the tree once, which also yields its longest matches.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace kelvo::rarpack {

struct MatchCandidate {
  uint32_t len = 0;
  uint32_t dist = 0;
};

class LzWindow {
 public:
  // depth: tree nodes visited per insertion (older nodes beyond it are dropped).
  explicit LzWindow(uint32_t depth);

  const uint8_t* Data() const { return buf_.data(); }
  uint32_t End() const { return end_; }
  // Oldest position a match may start from.
  uint32_t HistoryStart() const { return histStart_; }

  // Forgets everything before End(): the next entry does not continue this one.
  void ForgetHistory() { histStart_ = end_; }

  // Appends input, first sliding the buffer when it is full; `pos` (a position the caller
  // still needs, and everything after it) moves along. Returns the bytes taken (> 0
  // unless `src` is empty).
  size_t Append(std::span<const uint8_t> src, uint32_t& pos);

  // No more input follows this stream: the last positions may go into the trees now.
  // Appending afterwards starts a new stream (as ForgetHistory).
  void MarkComplete() { complete_ = true; }

  // Inserts the positions below `pos` that are not in the finder yet and can go in.
  void InsertUpTo(uint32_t pos);

  // Returns the matches at `pos`, each longer than the one before, with len <= maxLen and
  // dist <= maxDist, inserting `pos` when it can go in. Returns the number written.
  int FindMatches(uint32_t pos, uint32_t maxLen, uint32_t maxDist, MatchCandidate* out, int maxOut);

  // Length of the match at pos against pos - dist, at most maxLen.
  uint32_t MatchLength(uint32_t pos, uint32_t dist, uint32_t maxLen) const {
    const uint8_t* a = &buf_[pos];
    const uint8_t* b = a - dist;
    uint32_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
      while (n + 8 <= maxLen) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + static_cast<uint32_t>(std::countr_zero(x ^ y) >> 3);
        n += 8;
      }
    }
    while (n < maxLen && a[n] == b[n]) ++n;
    return n;
  }

 private:
  uint32_t InsertLimit() const;  // positions below it can go into the trees
  // Walks p's tree comparing up to maxLen bytes, inserting p when `insert`; with
  // out != nullptr records the matches longer than *best (updating it).
  int Walk(uint32_t p, uint32_t maxLen, bool insert, uint32_t* best, MatchCandidate* out,
           int maxOut);
  uint32_t Hash4(uint32_t pos) const;
  uint32_t Hash3(uint32_t pos) const;
  uint32_t Hash2(uint32_t pos) const;

  std::vector<uint8_t> buf_;
  std::vector<uint32_t> head4_;
  std::vector<uint32_t> head3_;
  std::vector<uint32_t> head2_;
  std::vector<uint32_t> son_;  // per position modulo the window: smaller, larger subtree
  uint32_t end_ = 0;
  uint32_t histStart_ = 0;
  uint32_t inserted_ = 0;  // positions below this are in the trees
  bool complete_ = false;
  uint32_t depth_;
};

}  // namespace kelvo::rarpack

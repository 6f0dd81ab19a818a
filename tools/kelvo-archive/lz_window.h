#pragma once
// The compressor's view of the LZ77 window: recent input in a buffer that slides in whole
// window steps, and hash chains that find earlier occurrences of the bytes at a position.

#include <cstdint>
#include <span>
#include <vector>

namespace kelvo::rarpack {

struct MatchCandidate {
  uint32_t len = 0;
  uint32_t dist = 0;
};

class LzWindow {
 public:
  // niceLen: a match this long ends a search.
  explicit LzWindow(uint32_t niceLen);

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

  // Adds the positions below `pos` to the hash chains (positions need 4 bytes of data).
  void InsertUpTo(uint32_t pos);

  // Matches at `pos`, each longer than the one before, with len <= maxLen and
  // dist <= maxDist, following the hash chain at most `depth` steps. Returns the number
  // written to out.
  int FindMatches(uint32_t pos, uint32_t maxLen, uint32_t maxDist, uint32_t depth,
                  MatchCandidate* out, int maxOut) const;

  // Length of the match at pos against pos - dist, at most maxLen.
  uint32_t MatchLength(uint32_t pos, uint32_t dist, uint32_t maxLen) const;

 private:
  void Slide();
  uint32_t Hash4(uint32_t pos) const;
  uint32_t Hash3(uint32_t pos) const;
  uint32_t Hash2(uint32_t pos) const;

  std::vector<uint8_t> buf_;
  std::vector<uint32_t> head4_;
  std::vector<uint32_t> head3_;
  std::vector<uint32_t> head2_;
  std::vector<uint32_t> prev_;
  uint32_t end_ = 0;
  uint32_t histStart_ = 0;
  uint32_t inserted_ = 0;  // positions below this are in the chains
  uint32_t niceLen_;
};

}  // namespace kelvo::rarpack

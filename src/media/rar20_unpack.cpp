/*
 * Decodes RAR 2.0 packed data into a 1 MiB ring window and copies it from there to the caller's
 * buffer. Unpack sets up one entry, ReadTables loads the Huffman tables, and DecodeLz or
 * DecodeAudio runs until the entry is complete, the mode changes or the input proves damaged. The
 * window, tables, recent distances and audio predictors outlive a call, so the entries of a solid
 * archive must go through the same object in order. Positions count on without wrapping at the
 * window's end and are masked when the window is indexed, so their differences give byte counts
 * directly.
 */
#include "media/rar20_unpack.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kelvo::media {
namespace {

constexpr uint32_t kWindowMask = kRarWindowSize - 1;
constexpr int kMainSymbols = 298;
constexpr int kDistSymbols = 48;
constexpr int kRepSymbols = 28;
constexpr int kLzLengths = kMainSymbols + kDistSymbols + kRepSymbols;  // 374
constexpr int kAudioSymbols = 257;
constexpr int kBitLengthSymbols = 19;

// Bases follow from the extra-bit counts: each base is the previous one plus 2^bits.
template <size_t N>
constexpr std::array<uint32_t, N> BasesFor(const std::array<uint8_t, N>& bits) {
  std::array<uint32_t, N> base{};
  for (size_t i = 1; i < N; ++i) base[i] = base[i - 1] + (1u << bits[i - 1]);
  return base;
}

constexpr std::array<uint8_t, kRepSymbols> kLengthBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                                          1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                                          4, 4, 4, 4, 5, 5, 5, 5};
constexpr std::array<uint8_t, kDistSymbols> MakeDistBits() {
  std::array<uint8_t, kDistSymbols> b{};
  // Slots 0 to 3 have no extra bits, then each count serves two slots: 4 and 5 get 1, 6 and 7 get
  // 2, up to 16 from slot 34 on.
  for (int i = 0; i < kDistSymbols; ++i) b[i] = uint8_t(std::clamp(i / 2 - 1, 0, 16));
  return b;
}
constexpr std::array<uint8_t, kDistSymbols> kDistBits = MakeDistBits();
constexpr std::array<uint8_t, 8> kShortBits = {2, 2, 3, 4, 5, 6, 6, 6};

constexpr auto kLengthBase = BasesFor(kLengthBits);
constexpr auto kDistBase = BasesFor(kDistBits);
constexpr auto kShortBase = BasesFor(kShortBits);

// These pin the derived tables at compile time. The last distance slot starts at 983040 and its 16
// extra bits span 65536 more, which ends exactly at the window size of 1048576.
static_assert(kLengthBase[27] == 224);
static_assert(kDistBase[5] == 6 && kDistBase[47] + (1u << 16) == kRarWindowSize);
static_assert(kShortBase[7] == 192);

// Past the input's end the reader yields zero bits; a stream that keeps consuming them
// is damaged, and this many bytes of slack are allowed before decoding gives up.
constexpr size_t kOverrunSlack = 16;

}  // namespace

// ---------------------------------------------------------------------------------------
// Bit input, most significant bit first, with a 64-bit look-ahead.

struct Rar20Unpacker::BitInput {
  const uint8_t* p;
  const uint8_t* end;
  uint64_t buf = 0;
  int bits = 0;
  size_t overrun = 0;  // zero bytes supplied past the end

  BitInput(const uint8_t* data, size_t size) : p(data), end(data + size) {}

  void Refill() {
    // The valid bits sit at the top of buf and each new byte goes right below them: with 8 bits
    // held, it is shifted by 48. At 56 bits one more byte just fits; above that it would not.
    while (bits <= 56) {
      uint64_t b = 0;
      if (p < end) {
        b = *p++;
      } else {
        ++overrun;
      }
      buf |= b << (56 - bits);
      bits += 8;
    }
  }
  uint32_t Peek16() {
    // Leaves at least 16 valid bits, so Get and Symbol can skip up to 16 after a peek without a
    // check of their own.
    if (bits < 16) Refill();
    return uint32_t(buf >> 48);
  }
  void Skip(int n) {
    buf <<= n;
    bits -= n;
  }
  uint32_t Get(int n) {  // n in 0..16
    if (n == 0) return 0;
    const uint32_t v = Peek16() >> (16 - n);
    Skip(n);
    return v;
  }
  int Symbol(const HuffmanTable& t) {
    int used = 0;
    const int s = t.Decode(Peek16(), &used);
    Skip(used);
    return s;
  }
  // Look-ahead alone can count up to 8 bytes past the end before any of them is used, so a small
  // overrun is normal near the end of a good stream.
  bool Exhausted() const { return overrun > kOverrunSlack; }
};

// ---------------------------------------------------------------------------------------
// Huffman tables

void HuffmanTable::Build(const uint8_t* lengths, int count) {
  int lenCount[16] = {};
  for (int i = 0; i < count; ++i) ++lenCount[lengths[i] & 15];
  // Length 0 marks an unused symbol. Counting it would shift every pos_ after it.
  lenCount[0] = 0;

  uint32_t start = 0;  // first code of the current length
  limit_[0] = 0;
  pos_[0] = 0;
  for (int len = 1; len < 16; ++len) {
    pos_[len] = pos_[len - 1] + uint32_t(lenCount[len - 1]);
    limit_[len] = (start + uint32_t(lenCount[len])) << (16 - len);
    start = (start + uint32_t(lenCount[len])) << 1;
  }
  assigned_ = 0;
  for (int len = 1; len < 16; ++len)
    for (int i = 0; i < count; ++i)
      if ((lengths[i] & 15) == len) symbols_[assigned_++] = uint16_t(i);
  // Bad codes fall back to index 0, which must hold a defined symbol even in an empty table.
  if (assigned_ == 0) symbols_[0] = 0;

  for (uint32_t prefix = 0; prefix < (1u << kFastBits); ++prefix) {
    const uint32_t v = prefix << (16 - kFastBits);
    fast_[prefix] = 0;
    for (int len = 1; len <= kFastBits; ++len) {
      if (v < limit_[len]) {
        const uint32_t index = pos_[len] + ((v - limit_[len - 1]) >> (16 - len));
        // The code length goes in the top four bits and the index into symbols_ below: length 3
        // with index 5 gives 0x3005. An entry stays 0 when the code is longer than kFastBits, and
        // no filled entry can be 0 because its length is at least 1.
        fast_[prefix] =
            uint16_t(len << 12 | (index < uint32_t(assigned_) ? index : 0));
        break;
      }
    }
  }
}

int HuffmanTable::SymbolAt(uint32_t bits16, int len) const {
  // With lengths {1, 2, 2}, bits 0xC000 and len 2 give 1 + ((0xC000 - 0x8000) >> 14) = 2, the
  // third symbol. The shift drops the bits that follow the code.
  const uint32_t index = pos_[len] + ((bits16 - limit_[len - 1]) >> (16 - len));
  // A code past the assigned ones can only come from a damaged stream.
  return symbols_[index < uint32_t(assigned_) ? index : 0];
}

// For codes longer than kFastBits, as the search starts just above that length. Codes have at most
// 15 bits, so the lowest bit is masked off. If no limit fits, len stops at 15 and SymbolAt deals
// with the index.
int HuffmanTable::DecodeSlow(uint32_t bits16, int* used) const {
  bits16 &= 0xFFFE;
  int len = kFastBits + 1;
  while (len < 15 && bits16 >= limit_[len]) ++len;
  *used = len;
  return SymbolAt(bits16, len);
}

// ---------------------------------------------------------------------------------------
// Unpacker

bool Rar20Unpacker::Init() {
  // An existing window is kept with its contents, since solid entries refer back into it.
  if (window_) return true;
  window_.reset(new (std::nothrow) uint8_t[kRarWindowSize]);
  if (!window_) return false;
  // A match that reaches back before the first output then reads zeros instead of indeterminate
  // bytes.
  std::memset(window_.get(), 0, kRarWindowSize);
  Reset();
  return true;
}

void Rar20Unpacker::Reset() {
  std::memset(oldLengths_, 0, sizeof(oldLengths_));
  std::memset(audio_, 0, sizeof(audio_));
  audioMode_ = false;
  channels_ = 1;
  curChannel_ = 0;
  channelDelta_ = 0;
  lastDist_ = lastLength_ = 0;
  std::memset(oldDist_, 0, sizeof(oldDist_));
  oldDistPtr_ = 0;
  tablesRead_ = false;
  pos_ = 0;
}

bool Rar20Unpacker::ReadTables(BitInput& in) {
  const uint32_t head = in.Peek16();
  audioMode_ = (head & 0x8000) != 0;
  // Lengths are stored as differences from the previous tables. A clear second bit makes them
  // start from zero.
  if (!(head & 0x4000)) std::memset(oldLengths_, 0, sizeof(oldLengths_));
  in.Skip(2);
  int total = kLzLengths;
  if (audioMode_) {
    channels_ = int(in.Get(2)) + 1;
    // The new tables may have fewer channels, and a stale index would select a table that was not
    // rebuilt.
    if (curChannel_ >= channels_) curChannel_ = 0;
    total = kAudioSymbols * channels_;
  }

  uint8_t bitLengths[kBitLengthSymbols];
  for (uint8_t& b : bitLengths) b = uint8_t(in.Get(4));
  HuffmanTable bitTable;
  bitTable.Build(bitLengths, kBitLengthSymbols);

  // Decoded into a separate array because oldLengths_ is still the base for the differences.
  // Entries past total stay zero and are stored that way at the end.
  uint8_t lengths[sizeof(oldLengths_)] = {};
  for (int i = 0; i < total;) {
    if (in.Exhausted()) return false;
    const int s = in.Symbol(bitTable);
    if (s < 16) {
      // The sum wraps at 16: an old length of 14 and a symbol of 3 give 1.
      lengths[i] = uint8_t((s + oldLengths_[i]) & 15);
      ++i;
    } else if (s == 16) {
      if (i == 0) return false;  // nothing to repeat: a damaged table
      const uint8_t prev = lengths[i - 1];
      for (uint32_t n = in.Get(2) + 3; n > 0 && i < total; --n) lengths[i++] = prev;
    } else {
      // Symbol 17 stands for 3 to 10 zeros and symbol 18 for 11 to 138. The loop also stops at
      // total, so a run that is too long cannot write past the tables.
      const uint32_t zeros = (s == 17) ? in.Get(3) + 3 : in.Get(7) + 11;
      for (uint32_t n = zeros; n > 0 && i < total; --n) lengths[i++] = 0;
    }
  }

  if (audioMode_) {
    for (int c = 0; c < channels_; ++c)
      audioTables_[c].Build(lengths + c * kAudioSymbols, kAudioSymbols);
  } else {
    main_.Build(lengths, kMainSymbols);
    dist_.Build(lengths + kMainSymbols, kDistSymbols);
    rep_.Build(lengths + kMainSymbols + kDistSymbols, kRepSymbols);
  }
  std::memcpy(oldLengths_, lengths, sizeof(oldLengths_));
  tablesRead_ = true;
  return true;
}

void Rar20Unpacker::CopyMatch(uint32_t length, uint32_t distance) {
  lastDist_ = distance;
  lastLength_ = length;
  // Repeated matches are recorded too, since DecodeLz counts back from oldDistPtr_ to reach the
  // last four distances.
  oldDist_[oldDistPtr_++ & 3] = distance;

  uint8_t* w = window_.get();
  const uint32_t dst = pos_ & kWindowMask;
  const uint32_t src = (pos_ - distance) & kWindowMask;
  // The gap is measured around the ring: a distance of a whole window lands on itself.
  // A source just ahead of the destination (distances near the window size) still
  // overlaps it; memmove copies that exactly as the byte loop would.
  const uint32_t gap = (dst - src) & kWindowMask;
  // A gap shorter than the length must go byte by byte, because the copy reads bytes it has just
  // written: distance 1 with length 5 repeats the last byte five times. Spans that cross the end
  // of the window also need the masked loop.
  if (gap >= length && dst + length <= kRarWindowSize && src + length <= kRarWindowSize) {
    std::memmove(w + dst, w + src, length);
  } else {
    for (uint32_t i = 0; i < length; ++i)
      w[(dst + i) & kWindowMask] = w[(src + i) & kWindowMask];
  }
  pos_ += length;
}

// Copies what the window holds beyond the last flush to the output, up to its size.
void Rar20Unpacker::Flush() {
  uint32_t n = pos_ - flushedPos_;
  if (out_ != nullptr) {
    const uint32_t room = outSize_ - outDone_;
    uint32_t copy = std::min(n, room);
    uint32_t from = flushedPos_ & kWindowMask;
    while (copy > 0) {
      const uint32_t chunk = std::min(copy, kRarWindowSize - from);
      std::memcpy(out_ + outDone_, window_.get() + from, chunk);
      outDone_ += chunk;
      copy -= chunk;
      from = (from + chunk) & kWindowMask;
    }
  }
  // Bytes that were not copied count as flushed too: those past the entry's size, when a match
  // overshoots it, and all of them when there is no output buffer.
  flushedPos_ += n;
}

// Both decode loops stop when the entry is complete, at a table switch to the other mode
// (returning true), or on damage (false).
bool Rar20Unpacker::DecodeLz(BitInput& in) {
  uint8_t* w = window_.get();
  // Flushing often enough that unflushed bytes are never overwritten by the window wrap.
  constexpr uint32_t kFlushEvery = kRarWindowSize / 2;
  while (pos_ - start_ < outSize_) {
    if (pos_ - flushedPos_ >= kFlushEvery) Flush();
    if (in.Exhausted()) return false;
    const int s = in.Symbol(main_);
    if (s < 256) {
      w[pos_++ & kWindowMask] = uint8_t(s);
    } else if (s >= 270) {
      const int l = s - 270;
      // Symbol 280 gives l = 10, base 12 and one extra bit, so a length of 15 or 16. Distances
      // from 0x2000 add one to it, and those from 0x40000 add two.
      uint32_t length = kLengthBase[l] + 3 + in.Get(kLengthBits[l]);
      const int d = in.Symbol(dist_);
      const uint32_t distance = kDistBase[d] + 1 + in.Get(kDistBits[d]);
      if (distance >= 0x2000) ++length;
      if (distance >= 0x40000) ++length;
      CopyMatch(length, distance);
    } else if (s == 269) {
      if (!ReadTables(in)) return false;
      // Returning true with the entry incomplete makes Unpack go on in the audio loop with the
      // same bit input.
      if (audioMode_) return true;
    } else if (s == 256) {
      CopyMatch(lastLength_, lastDist_);
    } else if (s < 261) {
      // Symbol 257 picks the newest of the four kept distances and 260 the oldest. The unsigned
      // subtraction may wrap; the mask still gives the right slot.
      const uint32_t distance = oldDist_[(oldDistPtr_ - uint32_t(s - 256)) & 3];
      const int r = in.Symbol(rep_);
      uint32_t length = kLengthBase[r] + 2 + in.Get(kLengthBits[r]);
      if (distance >= 0x101) ++length;
      if (distance >= 0x2000) ++length;
      if (distance >= 0x40000) ++length;
      CopyMatch(length, distance);
    } else {
      const int k = s - 261;
      // A two-byte match at a short distance: symbol 264 gives k = 3, base 16 and four extra bits,
      // so distances 17 to 32.
      CopyMatch(2, kShortBase[k] + 1 + in.Get(kShortBits[k]));
    }
  }
  return true;
}

// Predicts the channel's next byte from its last one plus weighted recent differences, then
// subtracts the decoded delta. The weights are in eighths, hence the 8 and the shift by 3. On a
// fresh channel the prediction is 0, so a delta of 255 yields the byte 1.
uint8_t Rar20Unpacker::PredictAudio(int delta) {
  AudioChannel& v = audio_[curChannel_];
  ++v.byteCount;
  v.d[3] = v.d[2];
  v.d[2] = v.d[1];
  v.d[1] = v.lastDelta - v.d[0];
  v.d[0] = v.lastDelta;
  const int predicted = ((8 * v.lastByte + v.k[0] * v.d[0] + v.k[1] * v.d[1] + v.k[2] * v.d[2] +
                          v.k[3] * v.d[3] + v.k[4] * channelDelta_) >>
                         3) &
                        0xFF;
  const uint8_t out = uint8_t(predicted - delta);

  // Scaled by 8 to match the weighted terms. dif[0] sums the error with the present weights; each
  // following pair sums what it would have been with one weight lower or higher by 1.
  const int e = int(int8_t(uint8_t(delta))) * 8;
  const int terms[5] = {v.d[0], v.d[1], v.d[2], v.d[3], channelDelta_};
  v.dif[0] += uint32_t(std::abs(e));
  for (int k = 0; k < 5; ++k) {
    v.dif[2 * k + 1] += uint32_t(std::abs(e - terms[k]));
    v.dif[2 * k + 2] += uint32_t(std::abs(e + terms[k]));
  }
  // channelDelta_ is shared by the channels, so each prediction also uses the change just seen in
  // the channel decoded before it.
  channelDelta_ = v.lastDelta = int(int8_t(uint8_t(out - uint8_t(v.lastByte))));
  v.lastByte = out;

  // Every 32 bytes, at most one weight moves by one step towards the smallest error sum. best = 5
  // lowers k[2] and best = 6 raises it. Ties keep the lower index, so unchanged weights win, and
  // the checks hold weights within -17 to 16.
  if ((v.byteCount & 0x1F) == 0) {
    int best = 0;
    uint32_t bestDif = v.dif[0];
    for (int i = 1; i < 11; ++i) {
      if (v.dif[i] < bestDif) {
        bestDif = v.dif[i];
        best = i;
      }
    }
    std::memset(v.dif, 0, sizeof(v.dif));
    if (best > 0) {
      int& weight = v.k[(best - 1) / 2];
      if (best & 1) {
        if (weight >= -16) --weight;
      } else {
        if (weight < 16) ++weight;
      }
    }
  }
  return out;
}

bool Rar20Unpacker::DecodeAudio(BitInput& in) {
  uint8_t* w = window_.get();
  constexpr uint32_t kFlushEvery = kRarWindowSize / 2;
  while (pos_ - start_ < outSize_) {
    if (pos_ - flushedPos_ >= kFlushEvery) Flush();
    if (in.Exhausted()) return false;
    const int s = in.Symbol(audioTables_[curChannel_]);
    // Symbol 256 announces new tables and yields no byte, so the channel does not advance.
    if (s == 256) {
      if (!ReadTables(in)) return false;
      if (!audioMode_) return true;
      continue;
    }
    w[pos_++ & kWindowMask] = PredictAudio(s);
    if (++curChannel_ == channels_) curChannel_ = 0;
  }
  return true;
}

// Returns the number of bytes decoded, at most outSize. Fewer mean damaged input or a window that
// could not be allocated. A null out still decodes, which keeps the window right for later solid
// entries.
uint32_t Rar20Unpacker::Unpack(const uint8_t* in, size_t inSize, uint8_t* out, uint32_t outSize,
                               bool solidContinue) {
  if (!Init()) return 0;
  if (!solidContinue) Reset();
  out_ = out;
  outSize_ = outSize;
  outDone_ = 0;
  flushedPos_ = pos_;
  start_ = pos_;

  BitInput bits(in, inSize);
  bool ok = true;
  // A solid entry goes on with the tables of the one before it, unless none have been read yet. An
  // empty entry reads no input at all.
  if (outSize > 0 && (!solidContinue || !tablesRead_)) ok = ReadTables(bits);
  while (ok && pos_ - start_ < outSize) {
    ok = audioMode_ ? DecodeAudio(bits) : DecodeLz(bits);
  }
  // Delivers the tail that the loops had not flushed, including what was decoded before any
  // damage.
  Flush();
  out_ = nullptr;
  return std::min(pos_ - start_, outSize);
}

}  // namespace kelvo::media

#pragma once
// Bit output, most significant bit first, as the RAR 2.0 decoder reads it.

#include <cstdint>
#include <vector>

namespace kelvo::rarpack {

class BitWriter {
 public:
  // Appends the low `bits` bits of value (bits <= 32).
  void Put(uint32_t value, int bits) {
    if (bits == 0) return;
    lastReadStart_ = BitCount();
    acc_ = (acc_ << bits) | (value & ((uint64_t{1} << bits) - 1));
    count_ += bits;
    while (count_ >= 8) {
      count_ -= 8;
      out_.push_back(static_cast<uint8_t>(acc_ >> count_));
    }
  }

  // Pads with zero bits to a byte boundary, then with zero bytes so that a decoder that
  // peeks 16 bits for its last read still finds them inside the stream; some decoders
  // fail rather than read past the end.
  void Finish() {
    if (count_ > 0) {
      out_.push_back(static_cast<uint8_t>(acc_ << (8 - count_)));
      count_ = 0;
    }
    while (out_.size() * 8 < lastReadStart_ + 16) out_.push_back(0);
  }

  uint64_t BitCount() const { return out_.size() * 8 + static_cast<uint64_t>(count_); }
  std::vector<uint8_t>& Bytes() { return out_; }

 private:
  std::vector<uint8_t> out_;
  uint64_t acc_ = 0;
  int count_ = 0;
  uint64_t lastReadStart_ = 0;
};

}  // namespace kelvo::rarpack

#pragma once
// RAR 2.0 decompression (unpack version 20): LZ77 over a 1 MiB window with Huffman-coded
// symbols, and the multimedia (audio delta) mode with up to four channels. One object holds
// the state a solid stream carries from entry to entry. Input past the end reads as zero
// bits; every window access is masked, so no input can make it read or write out of bounds.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kelvo::media {

inline constexpr uint32_t kRarWindowSize = 0x100000;

// Canonical Huffman decoder for code lengths 0..15.
class HuffmanTable {
 public:
  static constexpr int kMaxSymbols = 298;

  // lengths[i] is the code length of symbol i (0: unused); count <= kMaxSymbols.
  void Build(const uint8_t* lengths, int count);

  // Decodes one symbol from the next 16 input bits (most significant first); returns the
  // symbol and the number of bits it used.
  int Decode(uint32_t bits16, int* used) const {
    const uint16_t f = fast_[bits16 >> (16 - kFastBits)];
    if (f != 0) {
      *used = f >> 12;
      return symbols_[f & 0x0FFF];
    }
    return DecodeSlow(bits16, used);
  }

 private:
  static constexpr int kFastBits = 10;
  int DecodeSlow(uint32_t bits16, int* used) const;
  int SymbolAt(uint32_t bits16, int len) const;

  uint32_t limit_[16] = {};  // left-aligned end of the codes of each length
  uint32_t pos_[16] = {};    // index in symbols_ of the first code of each length
  int assigned_ = 0;
  uint16_t symbols_[kMaxSymbols] = {};
  // length << 12 | index into symbols_, 0 when the code is longer than kFastBits
  uint16_t fast_[1 << kFastBits] = {};
};

class Rar20Unpacker {
 public:
  Rar20Unpacker() = default;
  Rar20Unpacker(const Rar20Unpacker&) = delete;
  Rar20Unpacker& operator=(const Rar20Unpacker&) = delete;

  // Allocates the window; false when memory is short.
  bool Init();

  // Decodes one entry of `outSize` bytes from `in`. `out` may be null (decode into the
  // window only, to keep a solid stream's state). Without `solidContinue` every piece of
  // state starts afresh and the stream opens with a table read. Returns the number of
  // bytes produced (outSize unless the input was damaged or ran out).
  uint32_t Unpack(const uint8_t* in, size_t inSize, uint8_t* out, uint32_t outSize,
                  bool solidContinue);

 private:
  struct BitInput;
  struct AudioChannel {
    int k[5];
    int d[4];
    int lastDelta;
    int lastByte;
    uint32_t dif[11];
    uint32_t byteCount;
  };

  void Reset();
  bool ReadTables(BitInput& in);
  bool DecodeLz(BitInput& in);
  bool DecodeAudio(BitInput& in);
  uint8_t PredictAudio(int delta);
  void CopyMatch(uint32_t length, uint32_t distance);
  void Flush();

  std::unique_ptr<uint8_t[]> window_;
  uint32_t pos_ = 0;  // write position, counted without wrapping (masked on access)
  uint32_t start_ = 0;  // pos_ where the current entry began

  // Output of the current entry.
  uint8_t* out_ = nullptr;
  uint32_t outSize_ = 0;
  uint32_t outDone_ = 0;
  uint32_t flushedPos_ = 0;

  uint8_t oldLengths_[4 * 257] = {};
  HuffmanTable main_, dist_, rep_;
  HuffmanTable audioTables_[4];
  bool audioMode_ = false;
  int channels_ = 1;
  int curChannel_ = 0;
  int channelDelta_ = 0;
  AudioChannel audio_[4] = {};

  uint32_t lastDist_ = 0;
  uint32_t lastLength_ = 0;
  uint32_t oldDist_[4] = {};
  uint32_t oldDistPtr_ = 0;
  bool tablesRead_ = false;
};

}  // namespace kelvo::media

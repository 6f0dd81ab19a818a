#pragma once
// Sound file decoding from memory: Ogg Vorbis (libvorbisfile) and RIFF WAVE (PCM 8, 16,
// 24 and 32 bits, 32-bit float). Output is interleaved signed 16-bit PCM, mono or stereo.
// The data is outside input: every size is checked, nothing reads past the block, and a
// damaged file ends the decode with what was read so far or fails to open.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::audio {

class Decoder {
 public:
  virtual ~Decoder() = default;
  int channels() const { return channels_; }
  int rate() const { return rate_; }
  // Fills up to frames frames; returns how many were written, 0 at the end or on damage.
  virtual size_t Read(int16_t* out, size_t frames) = 0;
  // Back to the first frame; false when the data cannot be read again.
  virtual bool Rewind() = 0;

 protected:
  int channels_ = 0;
  int rate_ = 0;
};

// The data must outlive the decoder (streams play from their block). Null with the reason
// in *error when the data is neither format or its header is damaged.
std::unique_ptr<Decoder> OpenDecoder(const uint8_t* data, size_t size, std::string* error);

struct Pcm {
  int channels = 0;
  int rate = 0;
  std::vector<int16_t> samples;  // interleaved
  size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

// Decodes a whole file, at most max_frames frames (longer files are cut there). False
// when it cannot be opened or holds no frame.
bool DecodeAll(const uint8_t* data, size_t size, size_t max_frames, Pcm* out, std::string* error);

}  // namespace kelvo::audio

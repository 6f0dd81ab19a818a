#pragma once
// The renderer's output: a RIFF WAVE file of 32-bit float samples.

#include <string>
#include <vector>

namespace kelvo::music {

struct FloatWav {
  int channels = 0;
  int rate = 0;
  std::vector<float> samples;  // interleaved
  size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

// False with a message unless the file is 32-bit IEEE float PCM (plain or extensible).
bool ReadFloatWav(const std::vector<uint8_t>& bytes, FloatWav* out, std::string* error);

}  // namespace kelvo::music

#pragma once
// Sounds made in the tests: WAV files of sine tones in the layouts the decoder reads, and
// the loopback mix measured per channel.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/audio.h"

namespace kelvo::audio::testing {

using Bytes = std::vector<uint8_t>;

inline void Put(Bytes* b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A RIFF WAVE of a sine (amplitude 0..1) in PCM of 8, 16, 24 or 32 bits, or 32-bit float
// (tag 3). Each channel gets the same tone.
inline Bytes ToneWav(int channels, int frames, double hz, double amplitude, int bits = 16,
                     int rate = 44100, int tag = 1) {
  Bytes data;
  for (int i = 0; i < frames; ++i) {
    const double v = amplitude * std::sin(2 * M_PI * hz * i / rate);
    for (int c = 0; c < channels; ++c) {
      if (tag == 3) {
        float f = static_cast<float>(v);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        Put(&data, u, 4);
      } else if (bits == 8) {
        data.push_back(static_cast<uint8_t>(std::lround(v * 127) + 128));
      } else {
        const auto s = static_cast<int64_t>(std::llround(v * ((1ll << (bits - 1)) - 1)));
        Put(&data, static_cast<uint32_t>(s), bits / 8);
      }
    }
  }
  Bytes out = {'R', 'I', 'F', 'F'};
  Put(&out, static_cast<uint32_t>(36 + data.size()), 4);
  for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<uint8_t>(c));
  Put(&out, 16, 4);
  Put(&out, static_cast<uint32_t>(tag), 2);
  Put(&out, static_cast<uint32_t>(channels), 2);
  Put(&out, static_cast<uint32_t>(rate), 4);
  Put(&out, static_cast<uint32_t>(rate * channels * bits / 8), 4);
  Put(&out, static_cast<uint32_t>(channels * bits / 8), 2);
  Put(&out, static_cast<uint32_t>(bits), 2);
  for (char c : std::string("data")) out.push_back(static_cast<uint8_t>(c));
  Put(&out, static_cast<uint32_t>(data.size()), 4);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// A RIFF WAVE of 16-bit PCM holding `mono` (values -1..1) in each of its channels.
inline Bytes SignalWav(const std::vector<double>& mono, int channels, int rate = 44100) {
  Bytes data;
  for (double v : mono)
    for (int c = 0; c < channels; ++c) Put(&data, static_cast<uint32_t>(std::lround(v * 32767)), 2);
  Bytes out = {'R', 'I', 'F', 'F'};
  Put(&out, static_cast<uint32_t>(36 + data.size()), 4);
  for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<uint8_t>(c));
  for (uint32_t v : {16u, 1u}) Put(&out, v, v == 16 ? 4 : 2);
  Put(&out, static_cast<uint32_t>(channels), 2);
  Put(&out, static_cast<uint32_t>(rate), 4);
  Put(&out, static_cast<uint32_t>(rate * channels * 2), 4);
  Put(&out, static_cast<uint32_t>(channels * 2), 2);
  Put(&out, 16, 2);
  for (char c : std::string("data")) out.push_back(static_cast<uint8_t>(c));
  Put(&out, static_cast<uint32_t>(data.size()), 4);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

struct Levels {
  double left = 0;
  double right = 0;
  double both() const { return std::sqrt((left * left + right * right) / 2); }
};

// Renders seconds of the loopback mix; RMS per channel on a 0..1 scale.
inline Levels RenderLevels(double seconds) {
  const size_t frames = static_cast<size_t>(seconds * Frequency());
  std::vector<int16_t> pcm(frames * 2);
  Render(pcm.data(), frames);
  double l = 0, r = 0;
  for (size_t i = 0; i < frames; ++i) {
    l += double(pcm[2 * i]) * pcm[2 * i];
    r += double(pcm[2 * i + 1]) * pcm[2 * i + 1];
  }
  const double n = frames > 0 ? double(frames) : 1.0;
  return {std::sqrt(l / n) / 32768.0, std::sqrt(r / n) / 32768.0};
}

}  // namespace kelvo::audio::testing

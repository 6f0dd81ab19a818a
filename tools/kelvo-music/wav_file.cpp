/*
 * Reads a WAVE file held in memory into interleaved float samples. ReadFloatWav walks the chunks
 * in file order, takes channels and rate from the format chunk, and returns at the first data
 * chunk, which must come after it. Chunks of other kinds are stepped over.
 */
#include "wav_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kelvo::music {
namespace {

// Little-endian, so it starts from the last byte: 0x44 0xac gives 0xac44, or 44100.
uint32_t Le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

constexpr uint32_t kFormatFloat = 3;
constexpr uint32_t kFormatExtensible = 0xfffe;

}  // namespace

bool ReadFloatWav(const std::vector<uint8_t>& bytes, FloatWav* out, std::string* error) {
  *out = FloatWav{};
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    *error = "not a WAVE file";
    return false;
  }
  bool have_format = false;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const uint8_t* chunk = bytes.data() + at;
    const size_t size = Le(chunk + 4, 4);
    const size_t body = at + 8;
    // The renderer may leave the data size open when it writes a stream; take what is there.
    const size_t avail = std::min(size, bytes.size() - body);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && avail >= 16) {
      uint32_t tag = Le(chunk + 8, 2);
      // The extensible form keeps the real format tag in the first two bytes of its sub-format
      // field, 24 bytes into the body.
      if (tag == kFormatExtensible && avail >= 26) tag = Le(chunk + 8 + 24, 2);
      out->channels = static_cast<int>(Le(chunk + 10, 2));
      out->rate = static_cast<int>(Le(chunk + 12, 4));
      const uint32_t bits = Le(chunk + 22, 2);
      if (tag != kFormatFloat || bits != 32 || out->channels < 1 || out->channels > 8 ||
          out->rate <= 0) {
        *error = "the WAVE file is not 32-bit float PCM";
        return false;
      }
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format) {
        *error = "the WAVE data comes before its format";
        return false;
      }
      const size_t frame = 4 * static_cast<size_t>(out->channels);
      // Dividing first drops a partial frame at the end: 10 bytes of stereo make one frame, so two
      // samples.
      out->samples.resize(avail / frame * out->channels);
      std::memcpy(out->samples.data(), bytes.data() + body, out->samples.size() * 4);
      return true;
    }
    // Chunks are padded to an even length that the size field leaves out: a body of 5 bytes takes
    // up 6.
    at = body + size + (size & 1);
  }
  *error = "the WAVE file has no data";
  return false;
}

}  // namespace kelvo::music

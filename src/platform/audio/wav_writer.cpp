/*
 * Streams 16-bit PCM into a WAV file whose length is not known until the end. Open writes a
 * 44-byte header with a data size of zero, Write appends samples and counts their bytes in
 * data_bytes_, and Close goes back to rewrite the header with the final count. A failed write sets
 * failed_, which stops later writes and makes Close return false.
 */
#include "platform/audio/wav_writer.h"

#include <cstring>

namespace kelvo::audio {
namespace {

// The RIFF size field holds 36 plus the data size, so 4294967259 data bytes is the most that 32
// bits can carry.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Header(uint8_t* h, int rate, int channels, uint32_t data_bytes) {
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, static_cast<uint16_t>(channels));
  Put32(h + 24, static_cast<uint32_t>(rate));
  Put32(h + 28, static_cast<uint32_t>(rate * channels * 2));
  Put16(h + 32, static_cast<uint16_t>(channels * 2));
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data_bytes);
}

}  // namespace

bool WavWriter::Open(const std::string& path, int rate, int channels) {
  Close();
  if (channels < 1 || channels > 2 || rate <= 0) return false;
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return false;
  channels_ = channels;
  data_bytes_ = 0;
  failed_ = false;
  uint8_t h[44];
  Header(h, rate, channels, 0);
  rate_ = rate;
  if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) failed_ = true;
  return !failed_;
}

bool WavWriter::Write(const int16_t* samples, size_t frames) {
  if (file_ == nullptr || failed_) return false;
  uint64_t bytes = static_cast<uint64_t>(frames) * channels_ * 2;
  // Rounding down to 4 keeps whole frames for mono (2 bytes) and stereo (4). With no room left,
  // bytes becomes 0 and the call still returns true.
  if (data_bytes_ + bytes > kMaxDataBytes) bytes = (kMaxDataBytes - data_bytes_) / 4 * 4;
  // The format is little-endian like the machines this runs on.
  if (bytes > 0 && std::fwrite(samples, 1, bytes, file_) != bytes) {
    failed_ = true;
    return false;
  }
  data_bytes_ += bytes;
  return true;
}

bool WavWriter::Close() {
  if (file_ == nullptr) return false;
  uint8_t h[44];
  Header(h, rate_, channels_, static_cast<uint32_t>(data_bytes_));
  bool ok = !failed_ && std::fseek(file_, 0, SEEK_SET) == 0 &&
            std::fwrite(h, 1, sizeof h, file_) == sizeof h;
  // fclose comes first in the condition so that the file is closed even when ok is already false.
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok;
}

}  // namespace kelvo::audio

#pragma once
// Writes 16-bit PCM as a RIFF WAVE file while it is produced; the sizes in the header are
// filled in by Close (and by the destructor). A file that would pass the format's 4 GB
// limit stops growing there.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kelvo::audio {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter() { Close(); }
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool Open(const std::string& path, int rate, int channels);
  bool Write(const int16_t* samples, size_t frames);
  bool Close();

 private:
  std::FILE* file_ = nullptr;
  int channels_ = 2;
  int rate_ = 44100;
  uint64_t data_bytes_ = 0;
  bool failed_ = false;
};

}  // namespace kelvo::audio

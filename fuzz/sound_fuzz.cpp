// Arbitrary bytes through the sound decoders (Ogg Vorbis and WAV): a whole decode as
// samples get, then a stream's read, rewind and read again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvo::audio;
  Pcm pcm;
  std::string error;
  if (!DecodeAll(data, size, size_t{1} << 18, &pcm, &error)) {
    if (error.empty()) std::abort();  // every refusal says why
  } else if (pcm.channels < 1 || pcm.channels > 2 || pcm.samples.size() % pcm.channels != 0) {
    std::abort();
  }
  std::unique_ptr<Decoder> stream = OpenDecoder(data, size, &error);
  if (!stream) return 0;
  std::vector<int16_t> block(4096 * stream->channels());
  for (int pass = 0; pass < 2; ++pass) {
    size_t total = 0;
    while (total < (size_t{1} << 16)) {
      const size_t got = stream->Read(block.data(), 4096);
      if (got > 4096) std::abort();
      if (got == 0) break;
      total += got;
    }
    if (!stream->Rewind()) break;
  }
  return 0;
}

#pragma once
// Ogg Vorbis files for the media archive, encoded in memory with libvorbisenc. The stream
// has a fixed serial number, so the bytes depend only on the samples and the library, and
// its last granule position is the exact sample count: players trim the final block, and
// a looped sound repeats without a gap or an overlap.

#include <cstdint>
#include <vector>

namespace kelvo::assets {

inline constexpr int kSoundRate = 44100;

// interleaved: frames x channels floats in -1..1 (channels 1 or 2). quality is libvorbis's
// VBR scale, -0.1 (smallest) to 1 (best). Empty when the input or the encoder is refused.
std::vector<uint8_t> EncodeOggVorbis(const std::vector<float>& interleaved, int channels,
                                     int rate, float quality);

}  // namespace kelvo::assets

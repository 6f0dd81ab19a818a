#pragma once
// Loudness of generated sounds by EBU R 128 (libebur128), so the build levels every sound
// and the music to a target instead of someone turning a knob by ear.

#include <vector>

namespace kelvo::assets {

struct Loudness {
  double integrated_lufs = -70;  // gated integrated loudness; -70 or below for silence
  double true_peak_db = -200;    // 4x oversampled peak, dBTP
};

// interleaved: frames x channels floats (channels 1 or 2). False when libebur128 refuses
// the input.
bool MeasureLoudness(const std::vector<float>& interleaved, int channels, int rate,
                     Loudness* out);

// The gain (linear) that brings a sound of the given loudness to target_lufs, lowered
// where needed so its true peak stays at or below ceiling_dbtp.
double LevelGain(const Loudness& loudness, double target_lufs, double ceiling_dbtp);

}  // namespace kelvo::assets

/*
 * Feeds the whole buffer through one libebur128 state for its loudness and peak, then turns those
 * two figures into a single linear gain.
 */
#include "loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace kelvo::assets {

bool MeasureLoudness(const std::vector<float>& interleaved, int channels, int rate,
                     Loudness* out) {
  if (channels < 1 || channels > 2 || rate <= 0 || interleaved.empty()) return false;
  ebur128_state* state = ebur128_init(static_cast<unsigned>(channels),
                                      static_cast<unsigned long>(rate),
                                      EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  if (state == nullptr) return false;
  const size_t frames = interleaved.size() / static_cast<size_t>(channels);
  bool ok = ebur128_add_frames_float(state, interleaved.data(), frames) == EBUR128_SUCCESS;
  double lufs = -HUGE_VAL;
  ok = ok && ebur128_loudness_global(state, &lufs) == EBUR128_SUCCESS;
  double peak = 0;
  // The louder channel sets the peak; a failed call ends the loop through ok, so the state is
  // still destroyed below.
  for (int c = 0; ok && c < channels; ++c) {
    double p = 0;
    ok = ebur128_true_peak(state, static_cast<unsigned>(c), &p) == EBUR128_SUCCESS;
    peak = std::max(peak, p);
  }
  ebur128_destroy(&state);
  if (!ok) return false;
  // Silence measures as minus infinity; -200 keeps the subtraction in LevelGain finite.
  out->integrated_lufs = std::isfinite(lufs) ? lufs : -200.0;
  out->true_peak_db = peak > 0 ? 20.0 * std::log10(peak) : -200.0;
  return true;
}

double LevelGain(const Loudness& loudness, double target_lufs, double ceiling_dbtp) {
  const double to_target = target_lufs - loudness.integrated_lufs;
  const double to_ceiling = ceiling_dbtp - loudness.true_peak_db;
  // The smaller decibel change wins: at -20 LUFS and a -3 dB peak, a target of -16 and ceiling of
  // -1 allow +4 and +2, so the gain is 10^(2/20), about 1.26.
  return std::pow(10.0, std::min(to_target, to_ceiling) / 20.0);
}

}  // namespace kelvo::assets

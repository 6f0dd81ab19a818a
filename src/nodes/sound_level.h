#pragma once
// Node volumes (0..1 floats from scene files) as the whole percentages the sound system
// takes. Scene values are outside input: NaN is silence, and nothing outside 0..100 leaves.

#include <cmath>

namespace kelvo::scene {

inline int VolumePercent(float volume) {
  const float percent = volume * 100.0f;
  if (!(percent > 0.0f)) return 0;
  if (percent >= 100.0f) return 100;
  return static_cast<int>(percent);
}

}  // namespace kelvo::scene

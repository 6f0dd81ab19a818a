// Arbitrary bytes as a skeletal clip: loading and the skeleton read must agree on what they
// accept, and sampling any track at any time must stay inside the keys.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "model/anim_clip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kelvo::model::TESAAnimClip;
  const std::vector<uint8_t> bytes(data, data + size);
  TESAAnimClip clip;
  const bool loaded = clip.Load("fuzz.ESA", "", &bytes);
  std::vector<kelvo::model::TAnimBone> bones;
  if (kelvo::model::ReadEsaSkeleton(bytes, &bones) != loaded) std::abort();
  if (loaded && static_cast<int32_t>(bones.size()) != clip.track_count()) std::abort();
  if (!loaded) return 0;
  const float d = static_cast<float>(clip.Duration());
  const float times[] = {-1.0f, 0.0f, d / 3, d - 1, d, d + 1, 1e9f};
  for (int track = -1; track <= clip.track_count() && track < 64; ++track) {
    for (float t : times) clip.SampleBone(t, track);
  }
  return 0;
}

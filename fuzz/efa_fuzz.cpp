// Arbitrary bytes as a vertex clip: loading, object look-up and sampling of every vertex and
// normal at times inside and outside the clip.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "model/anim_clip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kelvo::model::TEFAAnimClip;
  const std::vector<uint8_t> bytes(data, data + size);
  TEFAAnimClip clip;
  if (!clip.Load("fuzz.EFA", "", &bytes)) return 0;
  const float d = static_cast<float>(clip.Duration());
  const float times[] = {-5.0f, 0.0f, d / 2, d, d * 2};
  for (int object = 0; object < clip.object_count() && object < 16; ++object) {
    const auto& o = clip.objects()[static_cast<size_t>(object)];
    if (clip.FindObject(o.name) > object) std::abort();
    const int vertices = static_cast<int>(o.vertices.size());
    for (int vertex = -1; vertex <= vertices && vertex < 64; ++vertex) {
      for (float t : times) {
        clip.SampleVertex(t, object, vertex);
        clip.SampleNormal(t, object, vertex, 0);
        clip.SampleNormal(t, object, vertex, 1);
      }
    }
  }
  return 0;
}

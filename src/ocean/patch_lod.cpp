#include "ocean/patch_lod.h"

#include <algorithm>

#include "ocean/wave_field.h"

namespace kelvo::ocean {

namespace {

int ClampLevel(int level) {
  return std::clamp(level, 0, kLodLevels - 1);
}

}  // namespace

int LodKey(int level, const int edgeLevel[4]) {
  const int own = ClampLevel(level);
  int key = own;
  for (int e = 0; e < 4; ++e) key = key * kLodLevels + std::max(own, ClampLevel(edgeLevel[e]));
  return key;
}

std::vector<uint16_t> LodIndices(int level, const int edgeLevel[4]) {
  const int own = ClampLevel(level);
  const int step = LodStep(own);
  int edgeStep[4];
  for (int e = 0; e < 4; ++e) edgeStep[e] = LodStep(std::max(own, ClampLevel(edgeLevel[e])));
  constexpr int last = kWaveN;
  // An edge vertex falls back to the coarser edge vertex at or before it: the fine
  // triangles along that edge then fan out from the coarse vertices, and those between two
  // coarse vertices vanish.
  const auto vertex = [&](int i, int j) {
    if (i == 0)
      j -= j % edgeStep[kEdgeX0];
    else if (i == last)
      j -= j % edgeStep[kEdgeX1];
    else if (j == 0)
      i -= i % edgeStep[kEdgeZ0];
    else if (j == last)
      i -= i % edgeStep[kEdgeZ1];
    return static_cast<uint16_t>(i * kWaveVN + j);
  };
  std::vector<uint16_t> out;
  out.reserve(static_cast<size_t>(kWaveN / step) * (kWaveN / step) * 6);
  const auto triangle = [&](uint16_t a, uint16_t b, uint16_t c) {
    if (a == b || b == c || a == c) return;
    out.insert(out.end(), {a, b, c});
  };
  for (int i = 0; i < last; i += step) {
    for (int j = 0; j < last; j += step) {
      const uint16_t v00 = vertex(i, j);
      const uint16_t v01 = vertex(i, j + step);
      const uint16_t v11 = vertex(i + step, j + step);
      const uint16_t v10 = vertex(i + step, j);
      triangle(v00, v01, v11);
      triangle(v00, v11, v10);
    }
  }
  return out;
}

}  // namespace kelvo::ocean

#pragma once
// The mirror pass shared by the ocean and the flat ocean: the members of the group
// "ReflectedGeometry" drawn once more, mirrored in a horizontal plane and clipped to what
// lies above the water, into a render texture whose alpha then says where something was
// drawn.

#include <cmath>
#include <cstdint>

#include "render/texture_library.h"

namespace kelvo::scene {

struct TWaterMirror {
  float planeY = 0;         // the mirror plane y = planeY
  float clipY = 0;          // what lies below y = clipY is not drawn
  uint32_t clearColour = 0;  // ARGB; alpha 0 marks "nothing mirrored here"
  bool cullClockwise = false;  // set clockwise culling before the pass (flat ocean)
};

// Draws the pass into `target` (with `depth`) and restores the render target, the view,
// the clip plane and the culling. Does nothing when the target was not made.
void RenderWaterMirror(const render::TTextureRef& target, const render::TTextureRef& depth,
                       const TWaterMirror& mirror);

// The camera cell a grid of tiles is snapped to: truncated toward zero, as the tiles are
// laid out.
inline float SnapToCell(float eye, float cell) {
  // std::trunc rather than an integer cast: an eye far out or not a number stays defined.
  return std::trunc(eye / cell) * cell;
}

}  // namespace kelvo::scene

#pragma once
// How much of its square a sprite's texture can show. Past the reach (in half sizes from
// the centre, along either axis) every texel a draw can sample is fully clear, so a sprite
// drawn as the smaller square leaves the same picture with fewer pixels shaded and blended:
// the soft round puffs of smoke are clear in their corners, and large puffs overlap a lot.

#include <array>
#include <cstdint>

#include "render/texture_library.h"

namespace kelvo::scene {

struct TSpriteReach {
  static constexpr int kLevels = 16;
  // The reach of mip levels 0 to k together (never falling with k); 1 where the whole
  // square is needed, 0 when nothing of the texture can be seen at all.
  std::array<float, kLevels> upTo;
  int width = 0;  // level 0
  int height = 0;

  TSpriteReach() { upTo.fill(1.0f); }
  // The reach for a sprite of this many pixels across and high on the screen: the
  // levels its trilinear filter can sample, one more for the rasteriser's rounding.
  float ForPixels(float across, float high) const;
};

// From level 0 as bytes B, G, R, A (a row after another); the levels below taken as the
// box-filtered halves a mip chain is built from, a texel counted where any texel under it
// is not clear. Bilinear filtering reaches one texel further than the last one not clear.
TSpriteReach MeasureSpriteReach(const uint8_t* bgra, int width, int height);

// The reach of a loaded texture, measured once per file and kept; the whole square for a
// file without alpha, one that cannot be read, or one resized on loading.
const TSpriteReach& SpriteReachOf(const render::TTextureRef& texture);

}  // namespace kelvo::scene

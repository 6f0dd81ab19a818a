#pragma once
// The night sky the scene shows all round: a deep gradient with a bright band on the
// horizon, thin clouds lit by the moon, the moon with its halo, stars of varied brightness
// and a faint milky band, and the dark sea below the horizon. The ocean's cube map and the
// sky box both paint it, so the water mirrors the sky that stands above it.

#include <vector>

#include "raster.h"

namespace kelvo::assets {

struct SkyVec {
  float x, y, z;
};
SkyVec operator+(const SkyVec& a, const SkyVec& b);
SkyVec operator*(const SkyVec& a, float k);
float Dot(const SkyVec& a, const SkyVec& b);
SkyVec Normalize(const SkyVec& v);

// Azimuth from +z towards +x, elevation up from the horizon, both in radians.
SkyVec FromAngles(float azimuth, float elevation);

// Where the moon stands: front-right, a little above the horizon (matching the backdrop).
SkyVec MoonDirection();

// A flat picture of the sky: the texel at (x, y) (pixels, y downwards) looks along
// origin + (x / width) * across + (y / height) * down.
struct SkyFace {
  SkyVec origin, across, down;
  int width, height;
  SkyVec Direction(float x, float y) const;
};

// What a picture of the sky is for. The water's mirror adds a narrow column of moonlight
// from the moon down to the horizon: the ripples catch it as the glitter path (a ripple
// tilts the mirrored ray a few degrees at most, so a moon of real size would only make a
// spot). The sky box shows the sky as it is.
enum class SkyUse { kSkyBox, kWaterMirror };

Color NightSkyColor(const SkyVec& direction, SkyUse use = SkyUse::kSkyBox);

// Each face painted with the sky and its stars. A star is measured by its angle from every
// texel near it, so one on the edge between two faces lands on both alike.
std::vector<Canvas> PaintNightSky(const std::vector<SkyFace>& faces,
                                  SkyUse use = SkyUse::kSkyBox);

}  // namespace kelvo::assets

// The default sprite of the particle emitters and billboards: a soft round glow, white in
// the middle and fading smoothly to black at the rim. It is drawn additively (smoke,
// sparks, lamp glows), so black is what leaves the picture untouched and the square's
// corners never show.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "generator.h"
#include "writers.h"

namespace kelvo::assets {

namespace {

constexpr const char* kPath = "Data/Textures/particle.jpg";
constexpr int kSize = 128;
constexpr int kSamples = 4;  // per axis, so the rim is as smooth as the middle

// Brightness at distance r from the centre (1 at the rim): a bright core over a wide soft
// halo. Both terms reach 0 at the rim with a flat slope, so there is no visible edge.
float Glow(float r) {
  const float base = std::max(0.0f, 1.0f - r * r);
  const float base2 = base * base;
  return 0.5f * base2 * base2 * base2 + 0.5f * base2;
}

std::vector<std::string> ParticleFiles() {
  return {kPath};
}

bool RunParticle(AssetContext& context) {
  Rgba8 image;
  image.width = kSize;
  image.height = kSize;
  image.pixels.resize(static_cast<size_t>(kSize) * kSize * 4);
  const float centre = kSize * 0.5f;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      float sum = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const float px = static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSamples;
          const float py = static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSamples;
          sum += Glow(std::hypot(px - centre, py - centre) / centre);
        }
      }
      const float value = sum / (kSamples * kSamples);
      const auto level = static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
      uint8_t* out = &image.pixels[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4];
      out[0] = out[1] = out[2] = level;
      out[3] = 255;
    }
  }
  return context.Write(kPath, EncodeJpg(image));
}

}  // namespace

Generator ParticleGenerator() {
  return {"particle", "the default particle and billboard sprite, a soft white glow (128 x 128 JPG)",
          ParticleFiles, RunParticle};
}

}  // namespace kelvo::assets

// What the ship's guns and hull leave in the air and on the water: a puff of powder smoke
// and a muzzle flash for the particle emitters, and the wake its hull draws through the
// sea (a decal the ocean projects round the ship).

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "generator.h"
#include "raster.h"
#include "writers.h"

namespace kelvo::assets {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

constexpr const char* kSmokePath = "Data/Textures/gun_smoke.tga";
constexpr const char* kFlashPath = "Data/Textures/gun_flash.jpg";
constexpr const char* kWakePath = "Data/Textures/Decals/ship_wake.tga";

constexpr int kSpriteSize = 128;
constexpr int kWakeSize = 256;

uint8_t Byte(float v) {
  return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f));
}

void Put(Rgba8& image, int x, int y, float r, float g, float b, float a) {
  uint8_t* p = &image.pixels[(static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                              static_cast<size_t>(x)) * 4];
  p[0] = Byte(r);
  p[1] = Byte(g);
  p[2] = Byte(b);
  p[3] = Byte(a);
}

Rgba8 Blank(int size) {
  Rgba8 image{size, size, {}};
  image.pixels.assign(static_cast<size_t>(size) * static_cast<size_t>(size) * 4, 0);
  return image;
}

// A rounded billow of smoke: lumpy at the rim, denser in the middle, lighter on top where
// the moon catches it and greyer underneath. Alpha is the density; it reaches 0 well
// inside the square, so no edge shows however the sprite turns.
Rgba8 DrawSmoke() {
  Rgba8 image = Blank(kSpriteSize);
  const float c = kSpriteSize * 0.5f;
  for (int y = 0; y < kSpriteSize; ++y) {
    for (int x = 0; x < kSpriteSize; ++x) {
      const float u = (static_cast<float>(x) + 0.5f - c) / c;
      const float v = (static_cast<float>(y) + 0.5f - c) / c;  // +1 at the bottom
      // The rim bulges in and out with the noise, like the edge of a cauliflower.
      const float rim = 0.72f + 0.32f * (Fbm(u * 1.6f + 11.0f, v * 1.6f + 5.0f, 3, 0x5341u) - 0.5f);
      const float r = std::hypot(u, v) / rim;
      const float body = 1.0f - SmoothStep(0.15f, 1.0f, r);
      const float lumps = Fbm(u * 3.2f + 7.0f, v * 3.2f + 3.0f, 4, 0x5340u);
      const float density = Clamp01(body * (0.9f + 0.35f * (lumps - 0.5f)));
      const float light = 0.74f + 0.26f * Clamp01(0.5f - 0.6f * v) + 0.06f * (lumps - 0.5f);
      Put(image, x, y, light, light, light * 1.02f, density * density * (3.0f - 2.0f * density));
    }
  }
  return image;
}

// A muzzle flash seen through its own glare: a white-hot core, yellow then orange, torn
// into flame tongues at the rim; black outside, as it is drawn adding light.
Rgba8 DrawFlash() {
  Rgba8 image = Blank(kSpriteSize);
  const float c = kSpriteSize * 0.5f;
  for (int y = 0; y < kSpriteSize; ++y) {
    for (int x = 0; x < kSpriteSize; ++x) {
      const float u = (static_cast<float>(x) + 0.5f - c) / c;
      const float v = (static_cast<float>(y) + 0.5f - c) / c;
      const float angle = std::atan2(v, u);
      const float tongues = 0.5f + 0.5f * Fbm(std::cos(angle) * 1.6f + 4.0f,
                                              std::sin(angle) * 1.6f + 9.0f, 3, 0xF1A5u);
      const float r = std::hypot(u, v);
      const float flame = Clamp01(1.0f - r / (0.95f * tongues));
      const float core = std::exp(-r * r / 0.05f);
      const float heat = flame * flame;
      const float red = Clamp01(1.6f * heat + core);
      const float green = Clamp01(1.1f * heat * heat + 0.9f * core);
      const float blue = Clamp01(0.5f * heat * heat * heat + 0.8f * core);
      Put(image, x, y, red, green, blue, 1.0f);
    }
  }
  return image;
}

// The wake seen from above, the bow towards +u (the picture's right), the ship's centre
// line along the middle row: white water curling off the stem and running aft along both
// sides in the diverging waves of a ship under way, and a broad churned trail astern
// that frays and fades out. The picture spans 128 m with the ship's midships at u = 0.65.
Rgba8 DrawWake() {
  Rgba8 image = Blank(kWakeSize);
  constexpr float kMetres = 128.0f;
  constexpr float kMidships = 0.65f;
  constexpr float kHalfLength = 21.5f;  // stem to sternpost at the waterline, halved
  constexpr float kHalfBeam = 5.7f;
  const float kelvin = std::tan(19.5f * kPi / 180.0f);
  for (int y = 0; y < kWakeSize; ++y) {
    for (int x = 0; x < kWakeSize; ++x) {
      const float f = ((static_cast<float>(x) + 0.5f) / kWakeSize - kMidships) * kMetres;
      const float s = ((static_cast<float>(y) + 0.5f) / kWakeSize - 0.5f) * kMetres;
      const float side = std::fabs(s);
      // The hull's waterline: widest midships, fine at the bow, fuller at the stern.
      const float along = std::clamp(f / kHalfLength, -1.0f, 1.0f);
      const float beam = kHalfBeam * std::sqrt(std::max(0.0f, 1.0f - std::pow(std::fabs(along), f > 0 ? 2.2f : 3.5f)));
      float foam = 0;
      // Bow waves: a crest from the stem spreading aft at the Kelvin angle.
      const float behind_stem = kHalfLength - f;
      if (behind_stem > 0) {
        const float crest = kHalfBeam * 0.3f + behind_stem * kelvin;
        const float width = 1.2f + 0.07f * behind_stem;
        const float wave = std::exp(-std::pow((side - crest) / width, 2.0f));
        foam += wave * std::exp(-behind_stem / 30.0f) * 1.1f;
      }
      // White water pressed along the hull's sides.
      if (std::fabs(along) < 1.0f && f > -kHalfLength) {
        const float hug = std::exp(-std::pow((side - beam) / 1.3f, 2.0f));
        foam += hug * (0.35f + 0.4f * Clamp01((f + 5.0f) / 20.0f));
      }
      // The trail astern: as wide as the stern, widening slowly, fading over 50 m.
      const float astern = -kHalfLength - f;
      if (astern > -2.0f) {
        const float a = std::max(0.0f, astern);
        const float half = 4.0f + a * 0.2f;
        const float trail = 1.0f - SmoothStep(half * 0.5f, half, side);
        foam += trail * std::exp(-a / 24.0f) * SmoothStep(-2.0f, 1.5f, astern) * 1.1f;
      }
      // Broken up into streaks drawn out along the flow, and clear near the edges.
      const float streaks = Fbm(f * 0.06f, s * 0.55f, 4, 0x3A4Eu);
      const float bubbles = Fbm(f * 0.5f, s * 0.5f, 3, 0x3A4Fu);
      float alpha = Clamp01(foam) * Clamp01(0.1f + 1.5f * streaks) * (0.7f + 0.3f * bubbles);
      const float edge = std::min({static_cast<float>(x), static_cast<float>(kWakeSize - 1 - x),
                                   static_cast<float>(y), static_cast<float>(kWakeSize - 1 - y)});
      alpha *= SmoothStep(0.0f, 12.0f, edge);
      const float shade = 0.82f + 0.18f * bubbles;
      Put(image, x, y, 0.86f * shade, 0.9f * shade, 0.93f * shade, alpha);
    }
  }
  return image;
}

std::vector<std::string> ShipEffectFiles() {
  return {kSmokePath, kFlashPath, kWakePath};
}

bool RunShipEffects(AssetContext& context) {
  return context.Write(kSmokePath, EncodeTga32(DrawSmoke())) &&
         context.Write(kFlashPath, EncodeJpg(DrawFlash())) &&
         context.Write(kWakePath, EncodeTga32(DrawWake()));
}

}  // namespace

Generator ShipEffectsGenerator() {
  return {"ship effects",
          "the guns' smoke puff and muzzle flash (128 x 128 TGA and JPG) and the ship's wake "
          "decal (256 x 256 TGA)",
          ShipEffectFiles, RunShipEffects};
}

}  // namespace kelvo::assets

// A navigation buoy for the sea: a float with red and white bands, a cage mast and a lamp
// housing on top, as one textured mesh. v runs up the profile, so the bands are rows of
// the texture; the lamp itself is a point light's flare drawn by the scene.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "generator.h"
#include "kelvo-mesh/emd_writer.h"
#include "kelvo-mesh/procedural.h"
#include "raster.h"
#include "writers.h"

namespace kelvo::assets {

namespace {

constexpr const char* kMeshPath = "Data/Meshes/buoy.EMD";
constexpr const char* kTextureName = "buoy.jpg";
constexpr const char* kTexturePath = "Data/Meshes/buoy.jpg";
constexpr const char* kLampPath = "Data/Textures/buoy_lamp.jpg";
constexpr int kLampSize = 128;
constexpr int kTextureSize = 256;
constexpr uint32_t kWearSeed = 17;

// The profile from the keel up (x: radius, y: height), 4.2 units tall; the waterline sits
// at y = 1. The texture's rows follow it from v = 0 (keel) to v = 1 (lamp top).
const std::vector<math::Vec2> kProfile = {
    {0.0f, 0.0f},  {0.55f, 0.05f}, {1.1f, 0.5f},  {1.2f, 1.2f},  {1.0f, 1.6f},
    {0.35f, 1.8f}, {0.28f, 3.4f},  {0.42f, 3.5f}, {0.42f, 3.9f}, {0.2f, 4.1f},
    {0.0f, 4.2f}};

meshio::ProcMesh Buoy() {
  return meshio::Lathe(kProfile, 28);
}

// Bands from the keel up: dark hull below the waterline, red float, white band, red mast,
// dark lamp housing. Weathered with low-contrast streaks running down.
Color BandColor(float v) {
  if (v < 0.18f) return Rgb(38, 40, 44);
  if (v < 0.42f) return Rgb(170, 36, 30);
  if (v < 0.58f) return Rgb(222, 220, 210);
  if (v < 0.82f) return Rgb(176, 40, 32);
  return Rgb(30, 32, 36);
}

Rgba8 BuoyTexture() {
  Canvas canvas(kTextureSize, kTextureSize);
  canvas.Shade([](float x, float y) {
    const float u = x / kTextureSize;
    // Row 0 of the picture is v = 0, the keel.
    const float v = y / kTextureSize;
    const float streaks = Fbm(u * 24.0f, v * 3.0f, 4, kWearSeed);
    const float grime = 0.82f + 0.3f * (streaks - 0.5f);
    return Scale(BandColor(v), std::clamp(grime, 0.6f, 1.05f));
  });
  return ToRgba8(canvas);
}

// The lamp's glow, drawn additively: a hot white-amber core in a warm red halo, black at
// the rim so the sprite's square never shows.
Rgba8 LampTexture() {
  Canvas canvas(kLampSize, kLampSize);
  canvas.Shade([](float x, float y) {
    const float half = kLampSize * 0.5f;
    const float r = std::hypot(x - half, y - half) / half;
    const float core = std::exp(-r * r * 60.0f);
    const float halo = 0.55f * std::exp(-r * r * 7.0f) * SmoothStep(1.0f, 0.7f, r);
    return Color{Clamp01(core + halo), Clamp01(core * 0.9f + halo * 0.45f),
                 Clamp01(core * 0.7f + halo * 0.18f), 1.0f};
  });
  return ToRgba8(canvas);
}

std::vector<std::string> BuoyFiles() {
  return {kMeshPath, kTexturePath, kLampPath};
}

bool RunBuoy(AssetContext& context) {
  meshio::EmdMesh mesh = meshio::ToEmd(Buoy(), "buoy");
  mesh.materials[0].textures = {kTextureName};
  return context.Write(kMeshPath, meshio::WriteEmd(mesh)) &&
         context.Write(kTexturePath, EncodeJpg(BuoyTexture())) &&
         context.Write(kLampPath, EncodeJpg(LampTexture()));
}

}  // namespace

Generator BuoyGenerator() {
  return {"buoy", "a banded navigation buoy (EMD mesh, its texture and its lamp's glow)", BuoyFiles, RunBuoy};
}

}  // namespace kelvo::assets

// The sky box pictures and the sun's sprites. Each sky is painted from a colour per
// direction through the box's own face mapping, so the six pictures meet without seams.
// The night sky is the one the ocean's cube map holds; the day sky (blue, with clouds) is
// what the night fades in over at the start.

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "generator.h"
#include "night_sky.h"
#include "writers.h"

namespace kelvo::assets {

namespace {

constexpr const char* kSkyFolder = "Data/Textures/SkyBox/";
constexpr const char* kSunFolder = "Data/Textures/Sun/";
constexpr int kNightEdge = 1024;
constexpr int kDuskEdge = 512;
constexpr int kSpriteEdge = 128;
constexpr uint32_t kDuskCloudSeed = 83;

// Side names in the box's order: front (z+), back (z-), right (x+), left (x-), up, down.
constexpr std::array<const char*, 6> kSides = {"front", "back", "right", "left", "up", "down"};

// Where each side's picture lies on the box (x, z at +-1000, y at +-750): the point of
// texture coordinate (0, 0), and the steps for u and v from 0 to 1.
constexpr std::array<std::array<SkyVec, 3>, 6> kSideMaps = {{
    {{{1000, 750, 1000}, {-2000, 0, 0}, {0, -1500, 0}}},
    {{{-1000, 750, -1000}, {2000, 0, 0}, {0, -1500, 0}}},
    {{{1000, 750, -1000}, {0, 0, 2000}, {0, -1500, 0}}},
    {{{-1000, 750, 1000}, {0, 0, -2000}, {0, -1500, 0}}},
    {{{-1000, 750, -1000}, {0, 0, 2000}, {2000, 0, 0}}},
    {{{-1000, -750, 1000}, {2000, 0, 0}, {0, 0, -2000}}},
}};

std::vector<SkyFace> BoxFaces(int edge) {
  std::vector<SkyFace> faces;
  for (const auto& m : kSideMaps) faces.push_back({m[0], m[1], m[2], edge, edge});
  return faces;
}

std::string SideFile(const char* sky, const char* side) {
  return std::string(kSkyFolder) + sky + "_" + side + ".jpg";
}

// The dusk the film opens on: the sun has just set opposite the rising moon. A warm
// afterglow low on the sun's side, pink and lilac above it, the blue of the evening
// overhead; on the moon's side the earth's grey-blue shadow along the horizon under a
// faint pink band. Thin high clouds catch the last light.
Color DuskSkyColor(const SkyVec& d) {
  const float up = std::clamp(d.y, -1.0f, 1.0f);
  if (up < 0.0f) {
    // Below the horizon the sea hides the box; keep it the evening sea's slate.
    return Mix(Rgb(46, 52, 70), Rgb(16, 20, 30), Clamp01(-up * 4.0f));
  }
  const SkyVec moon = MoonDirection();
  const float flat = std::max(1e-4f, std::hypot(d.x, d.z));
  // 1 towards the set sun (opposite the moon's azimuth), 0 towards the moon.
  const float c = -(d.x * moon.x + d.z * moon.z) / (flat * std::hypot(moon.x, moon.z));
  const float sunward = 0.5f + 0.5f * c;
  const float elevation = std::asin(up);
  const float height = std::pow(up, 0.55f);
  Color sky = Mix(Rgb(96, 102, 130), Rgb(30, 48, 92), height);
  // Afterglow: orange at the horizon, rose above it, spreading round from the sun's side.
  const float low = std::exp(-elevation / 0.07f);
  const float mid = std::exp(-elevation / 0.25f);
  sky = Mix(sky, Rgb(236, 134, 72), low * std::pow(sunward, 3.0f) * 0.9f);
  sky = Mix(sky, Rgb(196, 128, 140), mid * std::pow(sunward, 2.0f) * 0.45f);
  // The moon's side: the earth's shadow, and the pink band over it.
  const float moonward = 1.0f - sunward;
  const float shadow = SmoothStep(0.09f, 0.0f, elevation);
  sky = Mix(sky, Rgb(58, 66, 92), shadow * std::pow(moonward, 1.5f) * 0.8f);
  const float belt = std::exp(-std::pow((elevation - 0.16f) / 0.07f, 2.0f));
  sky = Mix(sky, Rgb(168, 132, 150), belt * std::pow(moonward, 1.5f) * 0.35f);
  // High, thin cloud streaks: lit gold and rose on the sun's side, grey-violet elsewhere.
  const float lift = up + 0.1f;
  const float n = Fbm(d.x / lift * 0.7f + 3.0f, d.z / lift * 2.6f + 7.0f, 5, kDuskCloudSeed);
  const float density = SmoothStep(0.56f, 0.8f, n) * SmoothStep(0.02f, 0.18f, up) * 0.7f;
  const Color lit = Mix(Rgb(120, 100, 128), Rgb(250, 170, 120), std::pow(sunward, 2.0f));
  const Color cloud = Mix(lit, Rgb(70, 74, 100), SmoothStep(0.3f, 0.9f, up));
  return Mix(sky, cloud, density);
}

// A soft radial sprite: colour and alpha follow shape(r), r the distance from the centre
// (0 at the centre, 1 at the picture's edge).
Rgba8 Sprite(const Color& tint, float (*shape)(float)) {
  Canvas canvas(kSpriteEdge, kSpriteEdge);
  canvas.Shade([&](float x, float y) {
    const float half = kSpriteEdge * 0.5f;
    const float r = std::hypot(x - half, y - half) / half;
    const float k = r >= 1.0f ? 0.0f : Clamp01(shape(r)) * SmoothStep(1.0f, 0.9f, r);
    return Color{tint.r * k, tint.g * k, tint.b * k, k};
  });
  return ToRgba8(canvas);
}

float CoronaShape(float r) {
  return 0.9f * std::exp(-r * r * 9.0f) + 0.35f * std::exp(-r * 3.5f);
}

float CircleShape(float r) {
  return 0.55f * SmoothStep(0.75f, 0.55f, r) + 0.25f * std::exp(-r * r * 4.0f);
}

float RingShape(float r) {
  return std::exp(-std::pow((r - 0.72f) / 0.07f, 2.0f)) + 0.08f * SmoothStep(0.8f, 0.2f, r);
}

// A ring whose edge runs from warm inside to cold outside, as light split by a lens.
Rgba8 ChromaticRing() {
  Canvas canvas(kSpriteEdge, kSpriteEdge);
  canvas.Shade([](float x, float y) {
    const float half = kSpriteEdge * 0.5f;
    const float r = std::hypot(x - half, y - half) / half;
    if (r >= 1.0f) return Color{0, 0, 0, 0};
    const float fade = SmoothStep(1.0f, 0.92f, r);
    const float red = std::exp(-std::pow((r - 0.68f) / 0.07f, 2.0f));
    const float green = std::exp(-std::pow((r - 0.72f) / 0.07f, 2.0f));
    const float blue = std::exp(-std::pow((r - 0.76f) / 0.07f, 2.0f));
    const float fill = 0.06f * SmoothStep(0.8f, 0.2f, r);
    const Color c{Clamp01(red + fill) * fade, Clamp01(green + fill) * fade,
                  Clamp01(blue + fill) * fade, Clamp01(RingShape(r)) * fade};
    return c;
  });
  return ToRgba8(canvas);
}

std::vector<std::string> SkyFiles() {
  std::vector<std::string> files;
  for (const char* sky : {"night", "dusk"})
    for (const char* side : kSides) files.push_back(SideFile(sky, side));
  for (const char* sprite : {"corona.tga", "coronacircle.tga", "coronaringa.tga"})
    files.push_back(std::string(kSunFolder) + sprite);
  return files;
}

bool RunSky(AssetContext& context) {
  const std::vector<Canvas> night = PaintNightSky(BoxFaces(kNightEdge));
  for (size_t i = 0; i < kSides.size(); ++i) {
    if (!context.Write(SideFile("night", kSides[i]), EncodeJpg(ToRgba8(night[i])))) return false;
  }
  const std::vector<SkyFace> duskFaces = BoxFaces(kDuskEdge);
  for (size_t i = 0; i < kSides.size(); ++i) {
    Canvas canvas(kDuskEdge, kDuskEdge);
    canvas.Shade([&](float x, float y) { return DuskSkyColor(duskFaces[i].Direction(x, y)); });
    if (!context.Write(SideFile("dusk", kSides[i]), EncodeJpg(ToRgba8(canvas)))) return false;
  }
  const std::string sun = kSunFolder;
  return context.Write(sun + "corona.tga", EncodeTga32(Sprite({1, 1, 1, 1}, CoronaShape))) &&
         context.Write(sun + "coronacircle.tga",
                       EncodeTga32(Sprite({0.85f, 0.9f, 1, 1}, CircleShape))) &&
         context.Write(sun + "coronaringa.tga", EncodeTga32(ChromaticRing()));
}

}  // namespace

Generator SkyGenerator() {
  return {"sky",
          "night and dusk sky boxes (six JPGs each) and the sun's corona and flare sprites",
          SkyFiles, RunSky};
}

}  // namespace kelvo::assets

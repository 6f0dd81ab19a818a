#include "night_sky.h"

#include <algorithm>
#include <cmath>

namespace kelvo::assets {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kCloudSeed = 61;
constexpr uint64_t kStarSeed = 0x57A125;
constexpr uint64_t kBandStarSeed = 0xBA4D;
constexpr uint32_t kBandSeed = 29;
// The milky band's great circle: its pole, tilted so the band rises from the horizon
// behind-left and arches high over the sea, away from the moon.
const SkyVec kBandPole = {0.62f, 0.55f, -0.56f};

}  // namespace

SkyVec operator+(const SkyVec& a, const SkyVec& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
SkyVec operator*(const SkyVec& a, float k) {
  return {a.x * k, a.y * k, a.z * k};
}
float Dot(const SkyVec& a, const SkyVec& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
SkyVec Normalize(const SkyVec& v) {
  return v * (1.0f / std::sqrt(Dot(v, v)));
}

SkyVec FromAngles(float azimuth, float elevation) {
  // Azimuth from +z towards +x.
  return {std::sin(azimuth) * std::cos(elevation), std::sin(elevation),
          std::cos(azimuth) * std::cos(elevation)};
}

SkyVec SkyFace::Direction(float x, float y) const {
  return Normalize(origin + across * (x / static_cast<float>(width)) +
                   down * (y / static_cast<float>(height)));
}

namespace {


const SkyVec kMoon = FromAngles(0.2f, 0.22f);
// A little larger than the real moon, so it reads as a disc at any screen size.
constexpr float kMoonRadius = 0.011f;  // radians

// Light around the moon, 0..1, at angle a (radians) from its centre.
float Halo(float a) {
  return 0.55f * std::exp(-(a / 0.1f) * (a / 0.1f)) + 0.2f / (1.0f + (a / 0.3f) * (a / 0.3f));
}

float AngleTo(const SkyVec& d, const SkyVec& target) {
  return std::acos(std::clamp(Dot(d, target), -1.0f, 1.0f));
}

// How close the direction's azimuth is to the moon's, 0..1.
float TowardsMoon(const SkyVec& d) {
  float flat = std::hypot(d.x, d.z);
  if (flat < 1e-4f) return 0.0f;
  float c = (d.x * kMoon.x + d.z * kMoon.z) / (flat * std::hypot(kMoon.x, kMoon.z));
  return std::pow(Clamp01(0.5f + 0.5f * c), 6.0f);
}

Color Brighten(const Color& base, const Color& light, float k) {
  return {base.r + light.r * k, base.g + light.g * k, base.b + light.b * k, base.a};
}

// How much of the milky band's haze lies in direction d, 0..1: a soft, patchy strip along
// a great circle, faded out towards the horizon and in the moon's halo.
float MilkyBand(const SkyVec& d) {
  const float off = Dot(d, Normalize(kBandPole));
  const float core = std::exp(-(off / 0.13f) * (off / 0.13f));
  const float patches = 0.45f + 0.55f * Fbm(d.x * 6.0f + 2.0f, d.z * 6.0f + d.y * 4.0f, 4, kBandSeed);
  const float fade = SmoothStep(0.05f, 0.35f, d.y) * Clamp01(1.0f - 2.5f * Halo(AngleTo(d, kMoon)));
  return 0.22f * core * patches * fade;
}

Color SkyAbove(const SkyVec& d) {
  float elevation = std::asin(std::clamp(d.y, 0.0f, 1.0f));
  float height = elevation / (kPi * 0.5f);
  // A moonlit night: deep navy overhead, a paler, greyer blue low down.
  Color sky = Mix(Rgb(13, 19, 38), Rgb(2, 4, 11), std::pow(height, 0.5f));
  // The haze along the horizon: the part the water shows most, and the sea's fog colour.
  float band = std::exp(-elevation / 0.09f);
  sky = Mix(sky, Rgb(30, 40, 62), band * 0.8f);
  sky = Brighten(sky, Rgb(46, 54, 74), band * TowardsMoon(d) * 0.55f);
  float a = AngleTo(d, kMoon);
  float halo = Halo(a);
  sky = Brighten(sky, Rgb(105, 118, 150), halo);
  // Thin clouds on a flat layer overhead, lit near the moon; gone near the horizon, where
  // the layer's features would shrink below a texel.
  float lift = d.y + 0.1f;
  float n = Fbm(d.x / lift * 0.9f + 5.0f, d.z / lift * 2.4f + 9.0f, 4, kCloudSeed);
  float density = SmoothStep(0.55f, 0.8f, n) * SmoothStep(0.08f, 0.3f, d.y) * 0.3f;
  Color cloud = Mix(Rgb(20, 26, 44), Rgb(118, 126, 150), Clamp01(halo * 1.6f));
  sky = Mix(sky, cloud, density);
  sky = Brighten(sky, Rgb(54, 58, 76), MilkyBand(d) * (1.0f - density * 2.0f));
  // The disc: crisp at its limb, a little darker towards it, with faint grey seas.
  float moon = SmoothStep(kMoonRadius * 1.15f, kMoonRadius * 0.9f, a);
  if (moon <= 0.0f) return sky;
  float mare = Fbm(d.x * 180.0f + 3.0f, d.y * 180.0f + 11.0f, 3, kCloudSeed + 7);
  float limb = 1.0f - 0.18f * std::pow(Clamp01(a / kMoonRadius), 3.0f);
  Color disc = Mix(Rgb(250, 248, 238), Rgb(196, 198, 196), SmoothStep(0.55f, 0.75f, mare) * 0.6f);
  disc = {disc.r * limb, disc.g * limb, disc.b * limb, 1.0f};
  return Mix(sky, disc, moon);
}

// The glitter column of the water's mirror, 0..1: narrow in azimuth under the moon, from
// the horizon up into the moon, brightest near the moon. It is broken into short streaks
// across and along, so the moving ripples make it sparkle rather than shine as a beam.
float GlitterColumn(const SkyVec& d) {
  const float flat = std::hypot(d.x, d.z);
  if (flat < 1e-4f) return 0.0f;
  float across = std::atan2(d.x, d.z) - std::atan2(kMoon.x, kMoon.z);
  across = std::remainder(across, 2.0f * kPi);
  const float elevation = std::asin(std::clamp(d.y, -1.0f, 1.0f));
  const float top = std::asin(kMoon.y);
  const float up = Clamp01(elevation / top);
  const float width = 0.03f - 0.012f * up;  // radians
  const float core = std::exp(-(across / width) * (across / width));
  const float along = SmoothStep(-0.004f, 0.02f, elevation) * SmoothStep(top + 0.06f, top, elevation) *
                      (0.5f + 0.5f * up);
  const float streaks = Fbm(across * 260.0f + 17.0f, elevation * 700.0f + 5.0f, 3, kCloudSeed + 3);
  return core * along * (0.25f + 1.1f * SmoothStep(0.45f, 0.75f, streaks));
}

Color SeaBelow(const SkyVec& d) {
  float depth = std::asin(std::clamp(-d.y, 0.0f, 1.0f)) / (kPi * 0.5f);
  Color sea = Mix(Rgb(5, 8, 16), Rgb(1, 2, 5), std::pow(depth, 0.3f));
  float haze = std::exp(-depth * 40.0f);
  return Brighten(sea, Rgb(24, 32, 52), haze * (0.5f + 0.6f * TowardsMoon(d)));
}

Color SkyColor(const SkyVec& d, SkyUse use) {
  // The horizon is softened over a degree or so, so reflections of it do not shimmer.
  float above = SmoothStep(-0.012f, 0.006f, d.y);
  Color c = above <= 0.0f   ? SeaBelow(d)
            : above >= 1.0f ? SkyAbove(d)
                            : Mix(SeaBelow(d), SkyAbove(d), above);
  if (use == SkyUse::kWaterMirror) c = Brighten(c, Rgb(225, 228, 222), GlitterColumn(d));
  return c;
}


}  // namespace

SkyVec MoonDirection() {
  return kMoon;
}

Color NightSkyColor(const SkyVec& direction, SkyUse use) {
  return SkyColor(direction, use);
}

namespace {

// One star of brightness w in direction s, as a small Gaussian spot on every face it
// reaches, measured by its angle from each texel near it.
void PaintStar(const std::vector<SkyFace>& faces, std::vector<Mask>& stars, const SkyVec& s,
               float w) {
  for (size_t f = 0; f < faces.size(); ++f) {
    const SkyFace& face = faces[f];
    // Where the star's ray meets the face's plane, in texels.
    const SkyVec centre = face.origin + face.across * 0.5f + face.down * 0.5f;
    if (Dot(s, Normalize(centre)) < 0.5f) continue;
    const SkyVec p = s * (Dot(centre, centre) / Dot(s, centre)) + face.origin * -1.0f;
    const float cx = Dot(p, face.across) / Dot(face.across, face.across) * face.width;
    const float cy = Dot(p, face.down) / Dot(face.down, face.down) * face.height;
    // About 0.6 texel wide wherever the star lands.
    const float texel =
        std::sqrt(Dot(face.across, face.across)) / face.width / std::sqrt(Dot(centre, centre));
    const float sigma = 0.6f * texel;
    int x0 = std::max(0, static_cast<int>(cx) - 3), x1 = std::min(face.width, x0 + 7);
    int y0 = std::max(0, static_cast<int>(cy) - 3), y1 = std::min(face.height, y0 + 7);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        SkyVec d = face.Direction(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
        float a2 = 2.0f * std::max(0.0f, 1.0f - Dot(d, s));  // angle squared
        float v = w * std::exp(-0.5f * a2 / (sigma * sigma));
        stars[f].at(x, y) = std::max(stars[f].at(x, y), v);
      }
    }
  }
}

// Faint stars crowding the milky band: points near its great circle.
void PaintBandStars(const std::vector<SkyFace>& faces, std::vector<Mask>& stars) {
  constexpr int kCount = 2500;
  const SkyVec pole = Normalize(kBandPole);
  // Two directions spanning the band's plane.
  const SkyVec a = Normalize({pole.z, 0.0f, -pole.x});
  const SkyVec b = {pole.y * a.z - pole.z * a.y, pole.z * a.x - pole.x * a.z,
                    pole.x * a.y - pole.y * a.x};
  Rng rng(kBandStarSeed);
  for (int i = 0; i < kCount; ++i) {
    const float t = rng.Uniform() * 2.0f * kPi;
    const float off = (rng.Uniform() + rng.Uniform() + rng.Uniform() - 1.5f) * 0.12f;
    const float brightness = 0.12f + 0.3f * std::pow(rng.Uniform(), 2.0f);
    const SkyVec s = Normalize(a * std::cos(t) + b * std::sin(t) + pole * off);
    const float fade =
        SmoothStep(0.05f, 0.3f, s.y) * Clamp01(1.0f - 2.0f * Halo(AngleTo(s, kMoon)));
    if (fade * brightness < 0.03f) continue;
    PaintStar(faces, stars, s, fade * brightness);
  }
}

}  // namespace

std::vector<Canvas> PaintNightSky(const std::vector<SkyFace>& faces, SkyUse use) {
  std::vector<Mask> stars;
  for (const SkyFace& face : faces) stars.emplace_back(face.width, face.height);
  constexpr int kCount = 1000;
  Rng rng(kStarSeed);
  for (int i = 0; i < kCount; ++i) {
    float azimuth = rng.Uniform() * 2.0f * kPi;
    float height = rng.Uniform();  // uniform over the upper half of the sphere
    float b = 0.25f + 0.75f * std::pow(rng.Uniform(), 3.0f);
    SkyVec s = FromAngles(azimuth, std::asin(height));
    float fade = SmoothStep(0.05f, 0.3f, height) * Clamp01(1.0f - 2.0f * Halo(AngleTo(s, kMoon)));
    if (fade * b < 0.03f) continue;
    PaintStar(faces, stars, s, fade * b);
  }
  PaintBandStars(faces, stars);
  std::vector<Canvas> pictures;
  for (size_t f = 0; f < faces.size(); ++f) {
    Canvas canvas(faces[f].width, faces[f].height);
    canvas.Shade([&](float x, float y) { return SkyColor(faces[f].Direction(x, y), use); });
    canvas.Add(stars[f], Rgb(200, 215, 255), 0.55f);
    pictures.push_back(std::move(canvas));
  }
  return pictures;
}

}  // namespace kelvo::assets

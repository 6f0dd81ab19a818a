/*
 * Paints a moonlit sea from a layout whose positions and sizes are fractions of the picture, so
 * one layout serves several resolutions. Frame turns those fractions into pixels once, and the
 * painters only read it. Sky and sea colours are computed per position, while stars, moon,
 * headland and text are built as coverage masks, some of them blurred for a glow, then added as
 * light or laid over the shared canvas. Later layers cover earlier ones, so the order of calls
 * shapes the result.
 */
#include "night_sea.h"

#include <algorithm>
#include <cmath>

namespace kelvo::assets {

namespace {

// Separate constants let one pattern be redrawn without disturbing the others, and keep repeated
// runs identical.
constexpr uint32_t kCloudSeed = 11;
constexpr uint32_t kWaveSeed = 23;
constexpr uint32_t kGlitterSeed = 37;
constexpr uint32_t kLandSeed = 41;
constexpr uint32_t kMoonSeed = 53;
constexpr uint64_t kStarSeed = 0x5EA5EA;

// The picture's frame in pixels.
struct Frame {
  // Keep w and h declared first: members initialise in declaration order, and the others are
  // computed from these two.
  float w, h, horizon, moon_x, moon_y, moon_r;
  float unit;  // pixels per 1/1024 of the height: keeps strokes the same at any size

  Frame(int width, int height, const SeaLayout& l)
      : w(static_cast<float>(width)),
        h(static_cast<float>(height)),
        horizon(l.horizon * h),
        moon_x(l.moon_x * w),
        moon_y(l.moon_y * h),
        moon_r(l.moon_radius * h),
        unit(h / 1024.0f) {}

  // Light of the halo around the moon, 0..1, at distance d from its centre.
  float Halo(float x, float y) const {
    float d = std::hypot(x - moon_x, y - moon_y) / h;
    return 0.55f * std::exp(-(d / 0.07f) * (d / 0.07f)) +
           0.22f / (1.0f + (d / 0.13f) * (d / 0.13f));
  }
};

// Alpha stays that of base, and the sum is not clamped here, so strong light can push a channel
// past 1.
Color Add(const Color& base, const Color& light, float k) {
  return {base.r + light.r * k, base.g + light.g * k, base.b + light.b * k, base.a};
}

Color Sky(const Frame& f, float x, float y) {
  float t = y / f.horizon;
  Color sky = Mix(Rgb(2, 5, 17), Rgb(11, 21, 52), std::pow(t, 0.9f));
  sky = Mix(sky, Rgb(36, 54, 96), SmoothStep(0.72f, 1.0f, t));
  float halo = f.Halo(x, y);
  sky = Add(sky, Rgb(140, 165, 215), halo);
  // Thin stretched clouds, lit where the moon is near.
  float n = Fbm(x / f.h * 2.2f, y / f.h * 7.0f, 5, kCloudSeed);
  // Clouds replace at most 0.45 of the sky colour. They are absent from the top 15% of the sky and
  // reach full strength at t = 0.45.
  float density = SmoothStep(0.52f, 0.78f, n) * SmoothStep(0.15f, 0.45f, t) * 0.45f;
  Color cloud = Mix(Rgb(26, 34, 62), Rgb(170, 180, 210), Clamp01(halo * 2.2f));
  return Mix(sky, cloud, density);
}

Color Sea(const Frame& f, float x, float y) {
  float d = (y - f.horizon) / (f.h - f.horizon);
  // Gives the waves perspective: d runs from 0 at the horizon to 1 at the bottom, so depth falls
  // from about 67 to about 1, packing the noise tightly far away. The 0.015 keeps the division
  // finite at the horizon.
  float depth = 1.0f / (d + 0.015f);
  float wx = (x - f.w * 0.5f) / f.h * depth;
  Color sea = Mix(Rgb(24, 36, 66), Rgb(2, 5, 13), std::pow(d, 0.45f));
  // Long low swells: crests stretched along the horizon, fading into haze far away.
  float n = Fbm(wx * 1.3f, depth * 5.0f, 4, kWaveSeed);
  float crest = SmoothStep(0.5f, 0.72f, n) * SmoothStep(0.0f, 0.25f, d);
  float near_moon = std::exp(-std::pow((x - f.moon_x) / (f.h * (0.12f + 0.5f * d)), 2.0f));
  sea = Add(sea, Rgb(70, 100, 150), crest * (0.12f + 0.25f * near_moon));
  // The glitter path: a column below the moon that widens towards the viewer.
  float width = f.h * (0.015f + 0.1f * d);
  float g = std::exp(-std::pow((x - f.moon_x) / width, 2.0f));
  float sparkle = Fbm(wx * 5.0f, depth * 16.0f, 3, kGlitterSeed);
  // The threshold drops towards the middle of the path: glints start at sparkle 0.48 where g is 1,
  // but near 0.62 at its edges, where the final factor g also fades them out.
  float glint = SmoothStep(0.62f - 0.14f * g, 0.74f - 0.1f * g, sparkle) * g;
  sea = Add(sea, Rgb(80, 100, 140), g * 0.35f);
  sea = Add(sea, Rgb(245, 242, 220), glint * 1.3f);
  // Haze at the horizon, lighter under the moon.
  float haze = std::exp(-d * 30.0f);
  return Add(sea, Rgb(60, 80, 120), haze * (0.35f + 0.5f * near_moon));
}

void PaintHeadland(Canvas& canvas, const Frame& f) {
  Mask land(canvas.width(), canvas.height());
  // The band starts 0.06 of the height above the horizon, which leaves room for the tallest rise
  // of about 0.045.
  int top = static_cast<int>(f.horizon - f.h * 0.06f);
  int bottom = static_cast<int>(std::ceil(f.horizon)) + 1;
  for (int x = 0; x < canvas.width(); ++x) {
    float fx = (static_cast<float>(x) + 0.5f) / f.w;
    float shape = SmoothStep(0.36f, 0.06f, fx);
    float rise = f.h * 0.045f * shape * (0.55f + 0.45f * Fbm(fx * 9.0f, 0.5f, 4, kLandSeed));
    for (int y = std::max(0, top); y < std::min(canvas.height(), bottom); ++y) {
      float py = static_cast<float>(y) + 0.5f;
      // Multiplying the two coverages keeps only what lies both below the crest and above the
      // horizon, with both edges soft.
      land.at(x, y) = Coverage((f.horizon - rise) - py) * Coverage(py - f.horizon);
    }
  }
  canvas.Over(land, Rgb(4, 7, 16));
}

// A disc whose coverage is scaled by intensity (max with what is there).
void AddDot(Mask& mask, float cx, float cy, float r, float intensity) {
  // The box has a pixel to spare for the soft rim, and its end is exclusive: cx = 10.5 with r = 1
  // visits columns 8 to 12.
  int x0 = std::max(0, static_cast<int>(cx - r) - 1),
      x1 = std::min(mask.width(), static_cast<int>(cx + r) + 2);
  int y0 = std::max(0, static_cast<int>(cy - r) - 1),
      y1 = std::min(mask.height(), static_cast<int>(cy + r) + 2);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      float c = intensity * Coverage(DiscDistance(static_cast<float>(x) + 0.5f,
                                                  static_cast<float>(y) + 0.5f, cx, cy, r));
      mask.at(x, y) = std::max(mask.at(x, y), c);
    }
  }
}

void PaintStars(Canvas& canvas, const Frame& f, int count) {
  Mask stars(canvas.width(), canvas.height());
  Rng rng(kStarSeed);
  for (int i = 0; i < count; ++i) {
    // All three random draws come before the skip below, so dropping a faint star does not shift
    // the ones after it.
    float x = rng.Uniform() * f.w;
    float y = std::pow(rng.Uniform(), 1.4f) * f.horizon;
    // Cubing makes bright stars rare: a draw of 0.5 gives b = 0.3.
    float b = 0.2f + 0.8f * std::pow(rng.Uniform(), 3.0f);
    float r = (0.6f + 1.4f * b) * std::max(f.unit, 0.5f);
    float fade =
        (1.0f - SmoothStep(0.7f, 0.97f, y / f.horizon)) * Clamp01(1.0f - 1.6f * f.Halo(x, y));
    if (fade * b < 0.02f) continue;
    AddDot(stars, x, y, r, fade * b);
  }
  canvas.Add(GaussianBlur(stars, 2.5f * f.unit), Rgb(140, 175, 255), 0.9f);
  canvas.Add(stars, Rgb(235, 240, 255), 1.0f);
}

void PaintMoon(Canvas& canvas, const Frame& f) {
  Mask disc(canvas.width(), canvas.height());
  AddDisc(disc, f.moon_x, f.moon_y, f.moon_r);
  // The glow goes on before the disc, which then covers the part of it that falls inside.
  canvas.Add(GaussianBlur(disc, f.moon_r * 0.35f), Rgb(200, 215, 255), 0.6f);
  canvas.Over(disc, Rgb(248, 245, 232));
  Mask maria(canvas.width(), canvas.height());
  for (int y = 0; y < disc.height(); ++y) {
    for (int x = 0; x < disc.width(); ++x) {
      if (disc.at(x, y) <= 0.0f) continue;
      float u = (static_cast<float>(x) - f.moon_x) / f.moon_r;
      float v = (static_cast<float>(y) - f.moon_y) / f.moon_r;
      float n = Fbm(u * 1.1f + 3.0f, v * 1.1f + 7.0f, 4, kMoonSeed);
      // Scaling by the disc's own coverage keeps the markings from spilling past its soft rim.
      maria.at(x, y) = disc.at(x, y) * SmoothStep(0.45f, 0.7f, n) * 0.3f;
    }
  }
  canvas.Over(maria, Rgb(176, 178, 182));
}

void PaintText(Canvas& canvas, const Frame& f, const TextLine& line) {
  if (line.font == nullptr) return;
  float em = line.em * f.h;
  float tracking = line.tracking * em;
  TextBounds ink = line.font->Ink(line.text, em, tracking);
  // Centres the visible ink rather than the advance width: ink from 4 to 104 on a 1000 pixel
  // canvas puts the pen at 446, so the letters span 450 to 550.
  float pen = f.w * 0.5f - (ink.left + ink.right) * 0.5f;
  Mask text(canvas.width(), canvas.height());
  line.font->Draw(text, line.text, pen, line.baseline * f.h, em, tracking);
  canvas.Over(GaussianBlur(text, em * 0.06f), Rgb(0, 2, 8, 0.55f));
  if (line.glow > 0.0f) canvas.Add(GaussianBlur(text, em * 0.12f), Rgb(100, 150, 255), line.glow);
  canvas.Over(text, line.color);
}

}  // namespace

Canvas PaintNightSea(int width, int height, const SeaLayout& layout) {
  Canvas canvas(width, height);
  Frame f(width, height, layout);
  // The split at the horizon also guards the fractional powers in Sky and Sea: a point sent to Sea
  // from above the horizon would give a negative d and a NaN colour.
  canvas.Shade([&](float x, float y) { return y < f.horizon ? Sky(f, x, y) : Sea(f, x, y); });
  PaintStars(canvas, f, layout.star_count);
  PaintMoon(canvas, f);
  PaintHeadland(canvas, f);
  for (const TextLine& line : layout.lines) PaintText(canvas, f, line);
  return canvas;
}

}  // namespace kelvo::assets

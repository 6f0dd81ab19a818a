// The loading screen: the full-screen night-sea picture with the title, and four corner
// ornaments with alpha drawn over its corners (one design, mirrored).

#include <cmath>
#include <string>
#include <vector>

#include "generator.h"
#include "night_sea.h"
#include "writers.h"

namespace kelvo::assets {

namespace {

// The picture fills the screen at its own shape, cropped to the screen's: 16:9 shows it
// whole, other shapes lose its edges. What matters (title, moon) stays in the middle
// third across, which is all an upright 9:16 screen shows.
constexpr int kLoaderWidth = 1820;
constexpr int kLoaderHeight = 1024;
constexpr int kCornerWidth = 256;
constexpr int kCornerHeight = 128;
// A corner keeps its 4:3 shape on every screen: 0.25 x 0.1667 of a 4:3 one, 2:1.
constexpr float kCornerAspect = 2.0f;
constexpr int kSupersample = 4;

const Color kFrameLine = Rgb(215, 230, 255);
const Color kFrameGlow = Rgb(90, 150, 255);

std::vector<std::string> LoaderFiles() {
  return {"Data/Notification/Loader.jpg", "Data/Notification/loader_lu.tga",
          "Data/Notification/loader_ld.tga", "Data/Notification/loader_ru.tga",
          "Data/Notification/loader_rd.tga"};
}

SeaLayout LoaderLayout(const FontSet& fonts) {
  SeaLayout layout;
  layout.horizon = 0.61f;
  layout.moon_x = 0.6f;
  layout.moon_y = 0.22f;
  layout.moon_radius = 0.055f;
  layout.star_count = 900;
  layout.lines = {{"Kelvo 3D Saver", &fonts.serif, 0.064f, 0.45f, 0.02f, Rgb(238, 242, 252), 0.5f},
                  {"Loading\u2026", &fonts.sans, 0.03f, 0.51f, 0.18f, Rgb(175, 195, 228), 0.25f}};
  return layout;
}

Canvas DrawLoader(const FontSet& fonts) {
  return PaintNightSea(kLoaderWidth, kLoaderHeight, LoaderLayout(fonts));
}

// Strokes of the top-left ornament on a w x h canvas, before the fade towards the arms' ends.
Mask CornerStrokes(float w, float h) {
  Mask m(static_cast<int>(w), static_cast<int>(h));
  float u = h / 128.0f;  // one final texel, vertically
  float outer = 0.16f * h, inner = 0.3f * h, bend = 0.2f * h;
  float line = 1.1f * u, thin = 0.7f * u;
  // Outer frame: two arms joined by a quarter circle.
  AddSegment(m, outer + bend, outer, w, outer, line);
  AddSegment(m, outer, outer + bend, outer, h, line);
  AddShape(m, outer, outer, outer + bend, outer + bend, [=](float x, float y) {
    float cx = outer + bend, cy = outer + bend;
    float ring = std::fabs(std::hypot(x - cx, y - cy) - bend) - line;
    return (x <= cx && y <= cy) ? ring : 1e9f;
  });
  // Inner, thinner and shorter arms meeting at a diamond.
  AddSegment(m, inner + 6 * u, inner, w * 0.55f, inner, thin);
  AddSegment(m, inner, inner + 6 * u, inner, h * 0.45f, thin);
  AddShape(m, inner - 6 * u, inner - 6 * u, inner + 6 * u, inner + 6 * u, [=](float x, float y) {
    return (std::fabs(x - inner) + std::fabs(y - inner)) * 0.7071f - 3.2f * u;
  });
  return m;
}

Canvas DrawCorner() {
  int h = kCornerHeight * kSupersample;
  int w = static_cast<int>(std::lround(static_cast<float>(h) * kCornerAspect));
  Mask strokes = CornerStrokes(static_cast<float>(w), static_cast<float>(h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float r = std::hypot((static_cast<float>(x) + 0.5f) / (0.85f * static_cast<float>(w)),
                           (static_cast<float>(y) + 0.5f) / (1.3f * static_cast<float>(h)));
      strokes.at(x, y) *= 1.0f - SmoothStep(0.3f, 1.0f, r);
    }
  }
  Canvas canvas(w, h);
  canvas.Add(GaussianBlur(strokes, 3.0f * kSupersample), kFrameGlow, 0.9f);
  canvas.Over(strokes, kFrameLine);
  return ResampleArea(canvas, kCornerWidth, kCornerHeight);
}

bool RunLoader(AssetContext& context) {
  if (!context.Write("Data/Notification/Loader.jpg",
                     EncodeJpg(ToRgba8(DrawLoader(context.fonts()))))) {
    return false;
  }
  Canvas lu = DrawCorner();
  Canvas ru = lu.MirroredX();
  return context.Write("Data/Notification/loader_lu.tga", EncodeTga32(ToRgba8(lu))) &&
         context.Write("Data/Notification/loader_ld.tga", EncodeTga32(ToRgba8(lu.MirroredY()))) &&
         context.Write("Data/Notification/loader_ru.tga", EncodeTga32(ToRgba8(ru))) &&
         context.Write("Data/Notification/loader_rd.tga", EncodeTga32(ToRgba8(ru.MirroredY())));
}

}  // namespace

Generator LoaderGenerator() {
  return {"loader", "loading picture (1820 x 1024 JPG) and four corner ornaments (256 x 128 TGA)",
          LoaderFiles, RunLoader};
}

}  // namespace kelvo::assets

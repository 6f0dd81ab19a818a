// The clock and counter glyphs: opaque tiles with one flat dark background, so that a row
// of tiles drawn edge to edge reads as one panel, and a bright glyph with a soft glow kept
// well inside the tile (the outer ring of 8x8 JPG blocks stays exactly the background).

#include <cmath>
#include <string>
#include <vector>

#include "generator.h"
#include "writers.h"

namespace kelvo::assets {

namespace {

constexpr int kTileSize = 128;
constexpr int kSupersample = 2;
// Widened letters fill the tile, so a row of them reads as a clock, not as spaced letters.
constexpr float kStretch = 1.2f;
// Width over height of a tile as shown: 0.037 x 0.048 of a 4:3 screen, a shape every
// screen keeps. The drawing is made at this shape and squeezed into the square texture.
constexpr float kShownAspect = 0.037f * 4.0f / 3.0f / 0.048f;
constexpr int kFlatBorder = 8;  // final pixels around the edge that stay background

const Color kBackground = Rgb(6, 9, 20);
const Color kInk = Rgb(222, 238, 255);
const Color kGlow = Rgb(70, 150, 255);

struct Glyph {
  const char* file;
  const char* text;
};

constexpr Glyph kGlyphs[] = {{"digit_0.JPG", "0"}, {"digit_1.JPG", "1"},    {"digit_2.JPG", "2"},
                             {"digit_3.JPG", "3"}, {"digit_4.JPG", "4"},    {"digit_5.JPG", "5"},
                             {"digit_6.JPG", "6"}, {"digit_7.JPG", "7"},    {"digit_8.JPG", "8"},
                             {"digit_9.JPG", "9"}, {"digit_ddot.JPG", ":"}, {"digit_dot.JPG", "."},
                             {"digit_A.JPG", "A"}, {"digit_M.JPG", "M"},    {"digit_P.JPG", "P"}};

std::vector<std::string> DigitFiles() {
  std::vector<std::string> files;
  for (const Glyph& g : kGlyphs) files.push_back(std::string("Data/Digits/") + g.file);
  return files;
}

// Zero outside the inner rectangle, with a short ramp, so no glow reaches the border.
void ClipToInner(Mask& mask, float inset, float ramp) {
  auto weight = [&](int i, int n) {
    float pos = static_cast<float>(i) + 0.5f;
    float edge = std::min(pos, static_cast<float>(n) - pos);
    return SmoothStep(inset, inset + ramp, edge);
  };
  for (int y = 0; y < mask.height(); ++y)
    for (int x = 0; x < mask.width(); ++x)
      mask.at(x, y) *= weight(x, mask.width()) * weight(y, mask.height());
}

Canvas DrawTile(const Font& font, const char* text) {
  const int h = kTileSize * kSupersample;
  const int w = static_cast<int>(std::lround(static_cast<float>(h) * kShownAspect));
  // Every glyph shares one size and one baseline: the digit zero fills 62% of the height.
  const float em = static_cast<float>(h) * 0.62f / font.Ink("0", 1000.0f).height() * 1000.0f;
  TextBounds zero = font.Ink("0", em);
  float baseline = static_cast<float>(h) * 0.5f - (zero.top + zero.bottom) * 0.5f;
  TextBounds ink = font.Ink(text, em, 0, kStretch);
  float pen = static_cast<float>(w) * 0.5f - (ink.left + ink.right) * 0.5f;

  Mask glyph(w, h);
  font.Draw(glyph, text, pen, baseline, em, 0, kStretch);
  Mask halo = GaussianBlur(glyph, 2.5f * kSupersample);
  Mask wide = GaussianBlur(glyph, 6.0f * kSupersample);
  float inset = static_cast<float>(kFlatBorder * kSupersample) + 2.0f;
  ClipToInner(halo, inset, 4.0f * kSupersample);
  ClipToInner(wide, inset, 10.0f * kSupersample);

  Canvas canvas(w, h, kBackground);
  canvas.Add(wide, kGlow, 0.7f);
  canvas.Add(halo, kGlow, 1.1f);
  canvas.Over(glyph, kInk);
  return ResampleArea(canvas, kTileSize, kTileSize);
}

bool RunDigits(AssetContext& context) {
  for (const Glyph& g : kGlyphs) {
    Canvas tile = DrawTile(context.fonts().sans_bold, g.text);
    if (!context.Write(std::string("Data/Digits/") + g.file, EncodeJpg(ToRgba8(tile)))) {
      return false;
    }
  }
  return true;
}

}  // namespace

Generator DigitsGenerator() {
  return {"digits", "clock and frame-counter glyph tiles (128 x 128 JPG)", DigitFiles, RunDigits};
}

}  // namespace kelvo::assets

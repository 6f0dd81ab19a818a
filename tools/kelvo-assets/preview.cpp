// The still picture of the preview box: the night sea in miniature with the title in two
// large lines, so it stays legible at 152 x 112.

#include <string>
#include <vector>

#include "generator.h"
#include "night_sea.h"
#include "writers.h"

namespace kelvo::assets {

namespace {

constexpr int kWidth = 152;
constexpr int kHeight = 112;
constexpr int kSupersample = 4;

std::vector<std::string> PreviewFiles() {
  return {"Data/Bitmap/Preview.bmp"};
}

SeaLayout PreviewLayout(const FontSet& fonts) {
  SeaLayout layout;
  layout.horizon = 0.64f;
  layout.moon_x = 0.84f;
  layout.moon_y = 0.16f;
  layout.moon_radius = 0.075f;
  layout.star_count = 160;
  layout.lines = {{"Kelvo", &fonts.serif_bold, 0.27f, 0.42f, 0.02f, Rgb(240, 244, 252), 0.6f},
                  {"3D Saver", &fonts.sans_bold, 0.13f, 0.58f, 0.06f, Rgb(200, 215, 240), 0.3f}};
  return layout;
}

bool RunPreview(AssetContext& context) {
  Canvas picture =
      PaintNightSea(kWidth * kSupersample, kHeight * kSupersample, PreviewLayout(context.fonts()));
  Canvas small = ResampleArea(picture, kWidth, kHeight);
  return context.Write("Data/Bitmap/Preview.bmp", EncodeBmp24(ToRgba8(small)));
}

}  // namespace

Generator PreviewGenerator() {
  return {"preview", "preview-box picture (152 x 112, 24-bit BMP)", PreviewFiles, RunPreview};
}

}  // namespace kelvo::assets

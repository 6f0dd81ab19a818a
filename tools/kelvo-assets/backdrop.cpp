// The scene's backdrop: the night sea without text, for a Back2D behind the film until
// sky and water are drawn in 3D. A 16:9 picture, as the loading picture is: it fills
// screens of other shapes cropped, never stretched.

#include <cmath>
#include <string>
#include <vector>

#include "generator.h"
#include "night_sea.h"
#include "writers.h"

namespace kelvo::assets {

namespace {

constexpr int kWidth = 1820;
constexpr int kHeight = 1024;

std::vector<std::string> BackdropFiles() {
  return {"Data/Textures/night_backdrop.jpg"};
}

bool RunBackdrop(AssetContext& context) {
  SeaLayout layout;
  layout.horizon = 0.58f;
  layout.moon_x = 0.68f;
  layout.moon_y = 0.2f;
  layout.moon_radius = 0.05f;
  layout.star_count = 1100;
  const Canvas picture = PaintNightSea(kWidth, kHeight, layout);
  return context.Write("Data/Textures/night_backdrop.jpg", EncodeJpg(ToRgba8(picture)));
}

}  // namespace

Generator BackdropGenerator() {
  return {"backdrop", "the scene's night-sea backdrop (1820 x 1024 JPG, 16:9)",
          BackdropFiles, RunBackdrop};
}

}  // namespace kelvo::assets

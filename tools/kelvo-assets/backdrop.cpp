// The scene's backdrop: the night sea without text, for a Back2D behind the film until
// sky and water are drawn in 3D. Drawn for 16:9 and squeezed into its square texture, as
// the loading picture is, so the moon stays round on the common screens.

#include <cmath>
#include <string>
#include <vector>

#include "generator.h"
#include "night_sea.h"
#include "writers.h"

namespace kelvo::assets {

namespace {

constexpr int kSize = 1024;
constexpr float kAspect = 16.0f / 9.0f;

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
  const int h = kSize;
  const int w = static_cast<int>(std::lround(static_cast<float>(h) * kAspect));
  const Canvas picture = ResampleArea(PaintNightSea(w, h, layout), kSize, kSize);
  return context.Write("Data/Textures/night_backdrop.jpg", EncodeJpg(ToRgba8(picture)));
}

}  // namespace

Generator BackdropGenerator() {
  return {"backdrop", "the scene's night-sea backdrop (1024 x 1024 JPG, drawn for 16:9)",
          BackdropFiles, RunBackdrop};
}

}  // namespace kelvo::assets

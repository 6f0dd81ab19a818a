#pragma once
// The night-sea picture behind the loading screen and the preview: a sky gradient with
// stars and thin clouds, a moon with its halo, a headland on the horizon, a sea of gentle
// waves with the moon's glitter path, and lines of title text. Drawn on a canvas of square
// pixels; callers resample it to the texture's size.

#include <string>
#include <vector>

#include "font.h"
#include "raster.h"

namespace kelvo::assets {

struct TextLine {
  std::string text;
  const Font* font = nullptr;
  float em = 0.1f;        // fraction of the picture's height
  float baseline = 0.5f;  // fraction of the height
  float tracking = 0.0f;  // fraction of the em
  Color color;
  float glow = 0.0f;  // strength of the halo around the letters
};

struct SeaLayout {
  float horizon = 0.6f;  // fractions of the height (y) and width (x)
  float moon_x = 0.74f;
  float moon_y = 0.2f;
  float moon_radius = 0.055f;  // fraction of the height
  int star_count = 500;
  std::vector<TextLine> lines;
};

Canvas PaintNightSea(int width, int height, const SeaLayout& layout);

}  // namespace kelvo::assets

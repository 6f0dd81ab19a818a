// The settings dialog's pictures: a banner of the night sea with the title across the top
// of the dialog, and the square logo of the About box (the moon over the sea with a "K").

#include <string>
#include <vector>

#include "generator.h"
#include "night_sea.h"
#include "writers.h"

namespace kelvo::assets {

namespace {

constexpr int kBannerWidth = 480;
constexpr int kBannerHeight = 120;
constexpr int kLogoSide = 128;
constexpr int kSupersample = 3;

std::vector<std::string> DialogFiles() {
  return {"Data/Bitmap/screen_settings.bmp", "Data/Bitmap/Logo.bmp"};
}

SeaLayout BannerLayout(const FontSet& fonts) {
  SeaLayout layout;
  layout.horizon = 0.7f;
  layout.moon_x = 0.88f;
  layout.moon_y = 0.3f;
  layout.moon_radius = 0.11f;
  layout.star_count = 400;
  layout.lines = {{"Kelvo 3D Saver", &fonts.serif_bold, 0.3f, 0.5f, 0.02f, Rgb(240, 244, 252), 0.6f},
                  {"Settings", &fonts.sans, 0.14f, 0.8f, 0.08f, Rgb(190, 205, 235), 0.3f}};
  return layout;
}

SeaLayout LogoLayout(const FontSet& fonts) {
  SeaLayout layout;
  layout.horizon = 0.68f;
  layout.moon_x = 0.74f;
  layout.moon_y = 0.24f;
  layout.moon_radius = 0.1f;
  layout.star_count = 120;
  layout.lines = {{"K", &fonts.serif_bold, 0.62f, 0.62f, 0.0f, Rgb(240, 244, 252), 0.7f}};
  return layout;
}

bool Paint(AssetContext& context, const char* path, int width, int height,
           const SeaLayout& layout) {
  Canvas big = PaintNightSea(width * kSupersample, height * kSupersample, layout);
  return context.Write(path, EncodeBmp24(ToRgba8(ResampleArea(big, width, height))));
}

bool RunDialogPictures(AssetContext& context) {
  return Paint(context, "Data/Bitmap/screen_settings.bmp", kBannerWidth, kBannerHeight,
               BannerLayout(context.fonts())) &&
         Paint(context, "Data/Bitmap/Logo.bmp", kLogoSide, kLogoSide, LogoLayout(context.fonts()));
}

}  // namespace

Generator DialogPicturesGenerator() {
  return {"dialog-pictures", "the settings dialog's banner (480 x 120) and About logo (128 x 128)",
          DialogFiles, RunDialogPictures};
}

}  // namespace kelvo::assets

/*
 * Keeps a bounds-checked RGBA8 pixel buffer and saves it as a PNG through stb_image_write. A
 * refused size leaves width and height at 0, so Contains rejects every coordinate and WritePng
 * reports an empty image.
 */
#include "platform/gfx/image.h"

#include <stb_image_write.h>

namespace kelvo::gfx {

Image::Image(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) return;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  width_ = width;
  height_ = height;
  pixels_.assign(bytes, 0);
}

Rgba8 Image::At(int x, int y) const {
  if (!Contains(x, y)) return {};
  // Four bytes per pixel, row by row: in a 10-pixel-wide image, (3, 2) starts at byte (2 * 10 + 3)
  // * 4 = 92.
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void Image::Set(int x, int y, Rgba8 color) {
  if (!Contains(x, y)) return;
  uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  p[0] = color.r;
  p[1] = color.g;
  p[2] = color.b;
  p[3] = color.a;
}

bool WritePng(const std::string& path, const Image& image, std::string* error) {
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (image.empty()) return fail("WritePng: the image is empty");
  const int stride = image.width() * 4;
  if (stbi_write_png(path.c_str(), image.width(), image.height(), 4, image.data(), stride) == 0) {
    return fail("WritePng: cannot write " + path);
  }
  return true;
}

}  // namespace kelvo::gfx

#pragma once
// Image: a plain RGBA8 picture in memory, top row first, as read back from the back buffer.
// WritePng saves one for a human to look at (failing render tests do); it is not a loader.

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::gfx {

struct Rgba8 {
  uint8_t r = 0, g = 0, b = 0, a = 0;

  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

class Image {
 public:
  static constexpr int kMaxDimension = 16384;

  Image() = default;
  // A size of 0, below 0 or above kMaxDimension gives an empty image.
  Image(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return pixels_.empty(); }
  // Row 0 is the top of the picture; 4 bytes per pixel, rows packed without padding.
  uint8_t* data() { return pixels_.data(); }
  const uint8_t* data() const { return pixels_.data(); }
  size_t size_bytes() const { return pixels_.size(); }

  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  // Outside the picture: transparent black.
  Rgba8 At(int x, int y) const;
  void Set(int x, int y, Rgba8 color);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> pixels_;
};

// Writes the image as an 8-bit RGBA PNG. False (with a reason in *error) for an empty
// image or when the file cannot be written.
bool WritePng(const std::string& path, const Image& image, std::string* error = nullptr);

}  // namespace kelvo::gfx

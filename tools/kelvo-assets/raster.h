#pragma once
// A small float raster library for the asset generators: premultiplied RGBA canvases,
// coverage masks filled from signed-distance shapes, Gaussian blur, area resampling and
// deterministic noise. Everything is plain arithmetic on the caller's data: the same
// calls give the same pixels on every run.

#include <cstdint>
#include <functional>
#include <vector>

namespace kelvo::assets {

// Straight (not premultiplied) colour, components 0..1.
struct Color {
  float r = 0, g = 0, b = 0, a = 1;
};

Color Rgb(int r, int g, int b, float a = 1.0f);
Color Mix(const Color& x, const Color& y, float t);
Color Scale(const Color& c, float k);  // rgb only
float Clamp01(float v);
float SmoothStep(float e0, float e1, float v);

// One float per pixel, usually coverage 0..1.
class Mask {
 public:
  Mask(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  float at(int x, int y) const { return values_[Index(x, y)]; }
  float& at(int x, int y) { return values_[Index(x, y)]; }

 private:
  size_t Index(int x, int y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
  }
  int width_;
  int height_;
  std::vector<float> values_;
};

// Premultiplied RGBA pixels, row 0 at the top.
struct Pixel {
  float r = 0, g = 0, b = 0, a = 0;
};

class Canvas {
 public:
  Canvas(int width, int height, const Color& fill = {0, 0, 0, 0});
  int width() const { return width_; }
  int height() const { return height_; }
  const Pixel& at(int x, int y) const { return pixels_[Index(x, y)]; }
  Pixel& at(int x, int y) { return pixels_[Index(x, y)]; }

  // Replaces every pixel by shade(x + 0.5, y + 0.5).
  void Shade(const std::function<Color(float x, float y)>& shade);
  // Source-over: colour c with alpha c.a x mask, the mask's (0, 0) at (ox, oy).
  void Over(const Mask& mask, const Color& c, int ox = 0, int oy = 0);
  // Additive light: adds c x c.a x gain x mask to colour and alpha (alpha saturates at 1).
  void Add(const Mask& mask, const Color& c, float gain, int ox = 0, int oy = 0);
  // Mirrored copies, for ornaments drawn once and placed at every corner.
  Canvas MirroredX() const;
  Canvas MirroredY() const;

 private:
  size_t Index(int x, int y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
  }
  int width_;
  int height_;
  std::vector<Pixel> pixels_;
};

// Coverage of a pixel whose centre lies at signed distance d (pixels; negative inside).
inline float Coverage(float d) {
  return Clamp01(0.5f - d);
}

// Signed distances, in pixels, for the usual shapes.
float DiscDistance(float x, float y, float cx, float cy, float radius);
float RoundRectDistance(float x, float y, float cx, float cy, float half_w, float half_h,
                        float corner);
float SegmentDistance(float x, float y, float ax, float ay, float bx, float by, float half_width);

// Unites a shape with the mask (maximum of coverages) inside the box x0..x1, y0..y1.
void AddShape(Mask& mask, float x0, float y0, float x1, float y1,
              const std::function<float(float x, float y)>& distance);
void AddDisc(Mask& mask, float cx, float cy, float radius);
void AddRoundRect(Mask& mask, float cx, float cy, float half_w, float half_h, float corner);
void AddSegment(Mask& mask, float ax, float ay, float bx, float by, float half_width);

Mask GaussianBlur(const Mask& mask, float sigma);
// Area-weighted resampling of premultiplied pixels: exact box filter at any ratio.
Canvas ResampleArea(const Canvas& source, int width, int height);

// Smooth value noise in 0..1 with unit lattice spacing, and a sum of octaves of it.
float ValueNoise(float x, float y, uint32_t seed);
float Fbm(float x, float y, int octaves, uint32_t seed);

// A fixed-seed generator (SplitMix64): the same seed gives the same sequence everywhere.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint32_t Next();
  float Uniform();  // 0 <= u < 1
  float Range(float lo, float hi) { return lo + (hi - lo) * Uniform(); }

 private:
  uint64_t state_;
};

}  // namespace kelvo::assets

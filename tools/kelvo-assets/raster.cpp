/*
 * Paints pictures in floating point: shapes described by signed distances become coverage in a
 * mask, and a canvas takes colour through that mask, either over what is there or as added light.
 * Colours arrive straight and are multiplied by alpha on entry, so blending and resampling work on
 * premultiplied pixels. Blurring returns a new mask and fits between those two steps. The noise
 * functions depend on coordinates and seed alone, whereas the random generator carries state that
 * each draw advances, so its results depend on call order.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>

namespace kelvo::assets {

Color Rgb(int r, int g, int b, float a) {
  return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
          static_cast<float>(b) / 255.0f, a};
}

// t is not clamped: values outside 0..1 extrapolate past x or y.
Color Mix(const Color& x, const Color& y, float t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
          x.a + (y.a - x.a) * t};
}

Color Scale(const Color& c, float k) {
  return {c.r * k, c.g * k, c.b * k, c.a};
}

float Clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}

// The edges may be given in falling order for a falling ramp: with e0 = 1, e1 = 0.9 and v = 0.95,
// t is -0.05 / -0.1 = 0.5. They must differ, since their difference is the divisor.
float SmoothStep(float e0, float e1, float v) {
  float t = Clamp01((v - e0) / (e1 - e0));
  return t * t * (3.0f - 2.0f * t);
}

// Negative sizes become 0. The vector's size uses the clamped members, so width_ and height_ must
// stay declared before values_.
Mask::Mask(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      values_(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0.0f) {}

Canvas::Canvas(int width, int height, const Color& fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_),
              Pixel{fill.r * fill.a, fill.g * fill.a, fill.b * fill.a, fill.a}) {}

void Canvas::Shade(const std::function<Color(float x, float y)>& shade) {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      Color c = shade(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      at(x, y) = {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
    }
  }
}

void Canvas::Over(const Mask& mask, const Color& c, int ox, int oy) {
  // Clip the mask's rectangle to the canvas, so ox and oy may be negative or push the mask past an
  // edge.
  int x0 = std::max(0, ox), y0 = std::max(0, oy);
  int x1 = std::min(width_, ox + mask.width()), y1 = std::min(height_, oy + mask.height());
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      float a = c.a * mask.at(x - ox, y - oy);
      if (a <= 0.0f) continue;
      Pixel& p = at(x, y);
      // p is already premultiplied, so only the new colour is multiplied by a. Half coverage over
      // an opaque pixel gives alpha 0.5 + 1 * 0.5 = 1.
      p = {c.r * a + p.r * (1 - a), c.g * a + p.g * (1 - a), c.b * a + p.b * (1 - a),
           a + p.a * (1 - a)};
    }
  }
}

void Canvas::Add(const Mask& mask, const Color& c, float gain, int ox, int oy) {
  int x0 = std::max(0, ox), y0 = std::max(0, oy);
  int x1 = std::min(width_, ox + mask.width()), y1 = std::min(height_, oy + mask.height());
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      float k = c.a * gain * mask.at(x - ox, y - oy);
      if (k <= 0.0f) continue;
      Pixel& p = at(x, y);
      // Colour is left unbounded, so overlapping lights can exceed 1; only alpha is capped.
      p = {p.r + c.r * k, p.g + c.g * k, p.b + c.b * k, std::min(1.0f, p.a + k)};
    }
  }
}

Canvas Canvas::MirroredX() const {
  Canvas out(width_, height_);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) out.at(x, y) = at(width_ - 1 - x, y);
  return out;
}

Canvas Canvas::MirroredY() const {
  Canvas out(width_, height_);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) out.at(x, y) = at(x, height_ - 1 - y);
  return out;
}

float DiscDistance(float x, float y, float cx, float cy, float radius) {
  return std::hypot(x - cx, y - cy) - radius;
}

float RoundRectDistance(float x, float y, float cx, float cy, float half_w, float half_h,
                        float corner) {
  // Measure from the rectangle shrunk by the corner radius, then subtract that radius to round it.
  // At the centre of a 10 x 6 half-size box with corner 2, qx = -8 and qy = -4, giving -4 - 2 =
  // -6: the nearest edge is 6 pixels away.
  float qx = std::fabs(x - cx) - (half_w - corner);
  float qy = std::fabs(y - cy) - (half_h - corner);
  float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - corner;
}

float SegmentDistance(float x, float y, float ax, float ay, float bx, float by, float half_width) {
  float dx = bx - ax, dy = by - ay;
  float len2 = dx * dx + dy * dy;
  // Clamping t to the segment gives it round ends. When both ends coincide, t = 0 avoids dividing
  // by zero and the shape is a disc.
  float t = len2 > 0 ? Clamp01(((x - ax) * dx + (y - ay) * dy) / len2) : 0.0f;
  return std::hypot(x - (ax + t * dx), y - (ay + t * dy)) - half_width;
}

void AddShape(Mask& mask, float x0, float y0, float x1, float y1,
              const std::function<float(float x, float y)>& distance) {
  // One pixel of margin keeps the antialiased rim, as coverage reaches half a pixel outside the
  // shape.
  int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 1);
  int iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
  int ix1 = std::min(mask.width(), static_cast<int>(std::ceil(x1)) + 1);
  int iy1 = std::min(mask.height(), static_cast<int>(std::ceil(y1)) + 1);
  for (int y = iy0; y < iy1; ++y) {
    for (int x = ix0; x < ix1; ++x) {
      float c = Coverage(distance(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f));
      // The maximum keeps overlapping shapes from adding up: 0.5 over 0.5 stays 0.5.
      mask.at(x, y) = std::max(mask.at(x, y), c);
    }
  }
}

void AddDisc(Mask& mask, float cx, float cy, float radius) {
  AddShape(mask, cx - radius, cy - radius, cx + radius, cy + radius,
           [=](float x, float y) { return DiscDistance(x, y, cx, cy, radius); });
}

void AddRoundRect(Mask& mask, float cx, float cy, float half_w, float half_h, float corner) {
  AddShape(mask, cx - half_w, cy - half_h, cx + half_w, cy + half_h, [=](float x, float y) {
    return RoundRectDistance(x, y, cx, cy, half_w, half_h, corner);
  });
}

void AddSegment(Mask& mask, float ax, float ay, float bx, float by, float half_width) {
  AddShape(mask, std::min(ax, bx) - half_width, std::min(ay, by) - half_width,
           std::max(ax, bx) + half_width, std::max(ay, by) + half_width,
           [=](float x, float y) { return SegmentDistance(x, y, ax, ay, bx, by, half_width); });
}

namespace {

std::vector<float> GaussianKernel(float sigma, int* radius) {
  *radius = std::max(1, static_cast<int>(std::ceil(sigma * 3.0f)));
  std::vector<float> k(static_cast<size_t>(*radius * 2 + 1));
  float sum = 0;
  for (int i = -*radius; i <= *radius; ++i) {
    float w = std::exp(-0.5f * static_cast<float>(i * i) / (sigma * sigma));
    k[static_cast<size_t>(i + *radius)] = w;
    sum += w;
  }
  // Weights summing to 1 keep the mask's level unchanged away from its borders.
  for (float& w : k) w /= sum;
  return k;
}

// One pass along x (or y, through transposed indexing): out(x, y) = sum k(i) in(x + i, y).
Mask BlurPass(const Mask& in, const std::vector<float>& k, int radius, bool along_x) {
  Mask out(in.width(), in.height());
  int n = along_x ? in.width() : in.height();
  for (int y = 0; y < in.height(); ++y) {
    for (int x = 0; x < in.width(); ++x) {
      int pos = along_x ? x : y;
      float sum = 0;
      // The limits keep reads inside the mask. Cells beyond it count as 0 and the weights are not
      // rescaled, so a shape touching the border fades there.
      for (int i = std::max(-radius, -pos); i <= std::min(radius, n - 1 - pos); ++i) {
        sum += k[static_cast<size_t>(i + radius)] * (along_x ? in.at(x + i, y) : in.at(x, y + i));
      }
      out.at(x, y) = sum;
    }
  }
  return out;
}

// Weights of source cells [i, i + 1) inside the target cell [t * ratio, (t + 1) * ratio).
struct Span {
  int first = 0;
  std::vector<float> weights;
};

// Each target cell's weights add up to 1. Going from 3 cells to 2, the ratio is 1.5: target 0
// takes cells 0 and 1 with weights 1 / 1.5 = 0.667 and 0.5 / 1.5 = 0.333, and target 1 takes cells
// 1 and 2 with the reverse.
std::vector<Span> AreaSpans(int source, int target) {
  std::vector<Span> spans(static_cast<size_t>(target));
  double ratio = static_cast<double>(source) / target;
  for (int t = 0; t < target; ++t) {
    double lo = t * ratio, hi = (t + 1) * ratio;
    Span& s = spans[static_cast<size_t>(t)];
    s.first = static_cast<int>(std::floor(lo));
    // A cell that merely starts at hi is left out, and the minimum guards against rounding past
    // the last source cell.
    int last = std::min(source - 1, static_cast<int>(std::ceil(hi)) - 1);
    for (int i = s.first; i <= last; ++i) {
      double w = std::min<double>(hi, i + 1) - std::max<double>(lo, i);
      s.weights.push_back(static_cast<float>(w / ratio));
    }
  }
  return spans;
}

}  // namespace

Mask GaussianBlur(const Mask& mask, float sigma) {
  if (sigma <= 0.0f) return mask;
  int radius = 0;
  std::vector<float> k = GaussianKernel(sigma, &radius);
  // A Gaussian separates into a row pass and a column pass: at radius 6 that is 26 reads per pixel
  // instead of 169.
  return BlurPass(BlurPass(mask, k, radius, true), k, radius, false);
}

Canvas ResampleArea(const Canvas& source, int width, int height) {
  Canvas out(width, height);
  if (source.width() == 0 || source.height() == 0) return out;
  std::vector<Span> xs = AreaSpans(source.width(), width);
  std::vector<Span> ys = AreaSpans(source.height(), height);
  for (int y = 0; y < height; ++y) {
    const Span& sy = ys[static_cast<size_t>(y)];
    for (int x = 0; x < width; ++x) {
      const Span& sx = xs[static_cast<size_t>(x)];
      Pixel sum;
      for (size_t j = 0; j < sy.weights.size(); ++j) {
        for (size_t i = 0; i < sx.weights.size(); ++i) {
          float w = sy.weights[j] * sx.weights[i];
          const Pixel& p =
              source.at(sx.first + static_cast<int>(i), sy.first + static_cast<int>(j));
          // Premultiplied colours can be averaged directly; transparent pixels add no tint of
          // their own.
          sum = {sum.r + p.r * w, sum.g + p.g * w, sum.b + p.b * w, sum.a + p.a * w};
        }
      }
      out.at(x, y) = sum;
    }
  }
  return out;
}

namespace {

uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
  // Unsigned arithmetic wraps by definition, so negative coordinates hash consistently too.
  uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(x) * 0x85EBCA77u ^
               static_cast<uint32_t>(y) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

float Lattice(int32_t x, int32_t y, uint32_t seed) {
  // A float holds 24 bits exactly, so keeping the top 24 and dividing by 2^24 stays below 1.
  return static_cast<float>(Hash(x, y, seed) >> 8) / 16777216.0f;
}

}  // namespace

float ValueNoise(float x, float y, uint32_t seed) {
  // floor, not truncation, keeps the pattern continuous below zero: x = -0.25 falls in cell -1
  // with tx = 0.75.
  float fx = std::floor(x), fy = std::floor(y);
  auto ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  float tx = x - fx, ty = y - fy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  float top = Lattice(ix, iy, seed) + (Lattice(ix + 1, iy, seed) - Lattice(ix, iy, seed)) * tx;
  float bottom =
      Lattice(ix, iy + 1, seed) + (Lattice(ix + 1, iy + 1, seed) - Lattice(ix, iy + 1, seed)) * tx;
  return top + (bottom - top) * ty;
}

float Fbm(float x, float y, int octaves, uint32_t seed) {
  float sum = 0, amplitude = 0.5f, total = 0;
  for (int i = 0; i < octaves; ++i) {
    // Each octave gets its own seed, so the layers are not scaled copies of one pattern.
    sum += amplitude * ValueNoise(x, y, seed + static_cast<uint32_t>(i) * 101u);
    total += amplitude;
    x *= 2.03f;
    y *= 2.03f;
    amplitude *= 0.5f;
  }
  // Dividing by the summed amplitudes keeps the result in 0..1 for any octave count: five octaves
  // total 0.96875. With no octaves the result is 0.
  return total > 0 ? sum / total : 0.0f;
}

uint32_t Rng::Next() {
  // Only this step changes the state; the lines below scramble a copy, so adding or removing a
  // draw shifts the values of later ones.
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

float Rng::Uniform() {
  return static_cast<float>(Next() >> 8) / 16777216.0f;
}

}  // namespace kelvo::assets

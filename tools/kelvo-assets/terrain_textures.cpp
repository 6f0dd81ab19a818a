// The terrain's textures: its material 0 (plain black), three ground materials that tile
// (rock, turf and wet sand), the tuft its grass billboards draw and the pebble decal it
// scatters over the ground. The ground is painted in plain daylight colours: the engine
// lights and fogs it, so night comes from there and not from the pictures. One tile spans
// two grid cells, so the detail is drawn at the scale of clumps, cracks and ripples, not
// only as pixel grain.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "generator.h"
#include "raster.h"
#include "writers.h"

namespace kelvo::assets {

namespace {

constexpr float kPi = 3.14159265358979f;

constexpr const char* kBlackPath = "Data/Textures/Terra/Black.bmp";
constexpr const char* kRockPath = "Data/Textures/Terra/rock.jpg";
constexpr const char* kTurfPath = "Data/Textures/Terra/turf.jpg";
constexpr const char* kSandPath = "Data/Textures/Terra/sand.jpg";
constexpr const char* kGrassPath = "Data/Textures/Grass/grass_blades.tga";
constexpr const char* kPebblesPath = "Data/Textures/Decals/pebbles.tga";

constexpr int kBlackSize = 64;
constexpr int kGround = 256;
constexpr int kGrassSize = 128;
constexpr int kDecalSize = 256;

constexpr uint32_t kRockSeed = 0x0C4A;
constexpr uint32_t kTurfSeed = 0x7F2B;
constexpr uint32_t kSandSeed = 0x5A4D;
constexpr uint64_t kGrassSeed = 0x62A5;
constexpr uint64_t kPebbleSeed = 0x9EBB;

// ---- noise that repeats over the tile ----------------------------------------------------

uint32_t Mix32(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

uint32_t Hash(int x, int y, uint32_t seed) {
  return Mix32(static_cast<uint32_t>(x) * 0x8DA6B343u ^
               Mix32(static_cast<uint32_t>(y) * 0xD8163841u ^ seed));
}

float Unit(uint32_t h) {
  return static_cast<float>(h >> 8) / 16777216.0f;
}

int Wrap(int i, int n) {
  return ((i % n) + n) % n;
}

float Fade(float t) {
  return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

// Gradient noise on a lattice that repeats every `period` cells; about -1..1.
float TileGradient(float x, float y, int period, uint32_t seed) {
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const float tx = x - fx, ty = y - fy;
  auto corner = [&](int i, int j) {
    const float angle = 2.0f * kPi * Unit(Hash(Wrap(ix + i, period), Wrap(iy + j, period), seed));
    return std::cos(angle) * (tx - static_cast<float>(i)) +
           std::sin(angle) * (ty - static_cast<float>(j));
  };
  const float sx = Fade(tx), sy = Fade(ty);
  const float top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * sx;
  const float bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * sx;
  return 1.4f * (top + (bottom - top) * sy);
}

// Octaves over the unit tile (u, v in 0..1), the first with `cells` lattice cells across
// and each next one twice as fine; about -1..1. Each octave is shifted by its own fraction
// of a cell, so no lattice line is shared by all of them.
float TileFbm(float u, float v, int cells, int octaves, uint32_t seed, float gain = 0.5f) {
  float sum = 0, amplitude = 1, total = 0;
  for (int i = 0; i < octaves; ++i) {
    const int period = cells << i;
    const uint32_t s = seed + 7919u * static_cast<uint32_t>(i);
    const float ox = Unit(Hash(i, 1, s)) * period, oy = Unit(Hash(i, 2, s)) * period;
    sum += amplitude * TileGradient(u * period + ox, v * period + oy, period, s);
    total += amplitude;
    amplitude *= gain;
  }
  return sum / total;
}

// The same, mapped to about 0..1.
float TileFbm01(float u, float v, int cells, int octaves, uint32_t seed, float gain = 0.5f) {
  return Clamp01(0.5f + 0.5f * TileFbm(u, v, cells, octaves, seed, gain));
}

// Cellular noise over the unit tile, one point anywhere in each of cells x cells: the
// distances to the nearest two points (in cells) and the nearest point's cell.
struct CellHit {
  float f1 = 1e9f, f2 = 1e9f;
  uint32_t id = 0;
};

CellHit TileCells(float u, float v, int cells, uint32_t seed) {
  const float x = u * static_cast<float>(cells), y = v * static_cast<float>(cells);
  const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
  CellHit hit;
  for (int j = -2; j <= 2; ++j) {
    for (int i = -2; i <= 2; ++i) {
      const int gx = cx + i, gy = cy + j;
      const uint32_t h = Hash(Wrap(gx, cells), Wrap(gy, cells), seed);
      const float px = static_cast<float>(gx) + Unit(h);
      const float py = static_cast<float>(gy) + Unit(Mix32(h ^ 0x5BD1E995u));
      const float d = std::hypot(px - x, py - y);
      if (d < hit.f1) {
        hit.f2 = hit.f1;
        hit.f1 = d;
        hit.id = h;
      } else if (d < hit.f2) {
        hit.f2 = d;
      }
    }
  }
  return hit;
}

// A height field of the tile, read with wrap-around.
struct Field {
  int n;
  std::vector<float> v;
  explicit Field(int size) : n(size), v(static_cast<size_t>(size) * size, 0.0f) {}
  float& at(int x, int y) { return v[static_cast<size_t>(Wrap(y, n) * n + Wrap(x, n))]; }
  float at(int x, int y) const { return v[static_cast<size_t>(Wrap(y, n) * n + Wrap(x, n))]; }
};

// Light from the upper left across a height field (height in pixels), wrapping like the
// tile itself; 1 on flat ground. A little relief makes the ground read as solid under the
// engine's flat lighting.
float Relief(const Field& height, int x, int y) {
  const float dx = (height.at(x + 1, y) - height.at(x - 1, y)) * 0.5f;
  const float dy = (height.at(x, y + 1) - height.at(x, y - 1)) * 0.5f;
  const float lx = -0.45f, ly = -0.55f, lz = 0.70f;
  const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
  const float lit = (-dx * lx - dy * ly + lz) / len;
  return std::clamp(lit / lz, 0.35f, 1.6f);
}

Color Lerp3(const Color& a, const Color& b, const Color& c, float t) {
  return t < 0.5f ? Mix(a, b, t * 2.0f) : Mix(b, c, t * 2.0f - 1.0f);
}

Rgba8 Opaque(int size, const std::vector<Color>& colors) {
  Rgba8 image{size, size, {}};
  image.pixels.reserve(colors.size() * 4);
  for (const Color& c : colors) {
    for (float v : {c.r, c.g, c.b, c.a}) {
      image.pixels.push_back(static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f)));
    }
  }
  return image;
}

float PixelU(int x, int n) {
  return (static_cast<float>(x) + 0.5f) / static_cast<float>(n);
}

// ---- rock --------------------------------------------------------------------------------

// Ridged octaves: sharp crests and rounded hollows, the shape of weathered stone.
float TileRidges(float u, float v, int cells, int octaves, uint32_t seed) {
  float sum = 0, amplitude = 1, total = 0;
  for (int i = 0; i < octaves; ++i) {
    const float r =
        1.0f - std::fabs(TileFbm(u, v, cells << i, 1, seed + 31u * static_cast<uint32_t>(i)));
    sum += amplitude * r * r;
    total += amplitude;
    amplitude *= 0.5f;
  }
  return sum / total;
}

Rgba8 DrawRock() {
  const int n = kGround;
  const uint32_t s = kRockSeed;
  Field height(n);
  std::vector<Color> albedo(static_cast<size_t>(n) * n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const float u = PixelU(x, n), v = PixelU(y, n);
      const float ridges = TileRidges(u, v, 3, 5, s + 1);
      const float broad = TileFbm(u, v, 2, 3, s + 2);
      const float rough = TileFbm(u, v, 16, 3, s + 3);
      // A few long cracks, bent at two scales and weathered shut along much of their length:
      // a cellular pattern drawn whole reads as paving.
      const float wu =
          u + 0.07f * TileFbm(u, v, 3, 2, s + 4) + 0.015f * TileFbm(u, v, 14, 2, s + 5);
      const float wv =
          v + 0.07f * TileFbm(u, v, 3, 2, s + 6) + 0.015f * TileFbm(u, v, 14, 2, s + 7);
      const CellHit slabs = TileCells(wu, wv, 3, s + 8);
      const float keep = SmoothStep(-0.15f, 0.25f, TileFbm(u, v, 4, 2, s + 9));
      const float width = 0.012f + 0.03f * TileFbm01(u, v, 8, 2, s + 10);
      const float crack = (1.0f - SmoothStep(0.0f, width, slabs.f2 - slabs.f1)) * keep;
      height.at(x, y) = 16.0f * ridges + 5.0f * broad + 1.5f * rough - 5.0f * crack;

      Color stone = Lerp3(Rgb(96, 94, 90), Rgb(112, 102, 88), Rgb(128, 116, 98),
                          Clamp01(0.5f + 0.9f * broad + 0.3f * TileFbm(u, v, 6, 3, s + 11)));
      // Hollows hold dirt and shade; crests are worn paler.
      stone = Scale(stone, 0.78f + 0.4f * ridges);
      // Mineral grain, a pixel or two across.
      stone = Scale(
          stone, 0.92f + 0.08f * TileFbm01(u, v, 64, 1, s + 12) + 0.1f * Unit(Hash(x, y, s + 13)));
      // Iron-brown stains where water ran down.
      const float stain = SmoothStep(0.25f, 0.7f, TileFbm(u, v, 3, 4, s + 14));
      stone = Mix(stone, Rgb(118, 92, 66), 0.45f * stain);
      stone = Mix(stone, Rgb(40, 35, 30), 0.85f * crack);
      // Lichen: crusty specks gathered in patches, grey-green with some ochre ones.
      const float patch = SmoothStep(-0.2f, 0.25f, TileFbm(u, v, 4, 3, s + 15));
      const float crust = TileFbm(u, v, 28, 2, s + 16);
      const float speck = SmoothStep(0.2f, 0.3f, crust) * patch * (1.0f - crack);
      const Color lichen = Mix(Rgb(150, 154, 128), Rgb(180, 156, 86),
                               SmoothStep(0.1f, 0.4f, TileFbm(u, v, 6, 2, s + 17)));
      stone = Mix(stone, Scale(lichen, 0.9f + 0.25f * crust), 0.85f * speck);
      albedo[static_cast<size_t>(y * n + x)] = stone;
    }
  }
  std::vector<Color> out(albedo.size());
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const size_t i = static_cast<size_t>(y * n + x);
      out[i] = Scale(albedo[i], 0.35f + 0.65f * Relief(height, x, y));
    }
  }
  return Opaque(n, out);
}

// ---- turf --------------------------------------------------------------------------------

// Premultiplied paint over the tile with wrap-around, for strokes that cross its edges.
struct WrapCanvas {
  int n;
  std::vector<Color> p;  // premultiplied rgb, alpha
  explicit WrapCanvas(int size) : n(size), p(static_cast<size_t>(size) * size, Color{0, 0, 0, 0}) {}
  void Over(int x, int y, const Color& c, float a) {
    Color& d = p[static_cast<size_t>(Wrap(y, n) * n + Wrap(x, n))];
    d = {c.r * a + d.r * (1 - a), c.g * a + d.g * (1 - a), c.b * a + d.b * (1 - a),
         a + d.a * (1 - a)};
  }
};

// A blade seen from above: a segment from its root outwards, tapering to the tip.
void PaintBlade(WrapCanvas& canvas, float ax, float ay, float bx, float by, float width,
                const Color& root, const Color& tip) {
  const int x0 = static_cast<int>(std::floor(std::min(ax, bx) - width)) - 1;
  const int x1 = static_cast<int>(std::ceil(std::max(ax, bx) + width)) + 1;
  const int y0 = static_cast<int>(std::floor(std::min(ay, by) - width)) - 1;
  const int y1 = static_cast<int>(std::ceil(std::max(ay, by) + width)) + 1;
  const float dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      const float t = Clamp01(((px - ax) * dx + (py - ay) * dy) / len2);
      const float half = 0.5f * width * (1.0f - 0.75f * t);
      const float d = std::hypot(px - (ax + t * dx), py - (ay + t * dy)) - half;
      const float a = Coverage(d);
      if (a > 0.0f) canvas.Over(x, y, Mix(root, tip, t), a);
    }
  }
}

Rgba8 DrawTurf() {
  const int n = kGround;
  const uint32_t s = kTurfSeed;
  // Bare earth where the turf is thin, and clumps whose blades fan out from their middle.
  std::vector<float> bare(static_cast<size_t>(n) * n), lush(bare.size()), dry(bare.size());
  std::vector<Color> ground(bare.size());
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const float u = PixelU(x, n), v = PixelU(y, n);
      const size_t i = static_cast<size_t>(y * n + x);
      bare[i] = SmoothStep(-0.05f, -0.4f, TileFbm(u, v, 3, 4, s + 1));
      lush[i] = TileFbm01(u, v, 4, 3, s + 2);
      dry[i] = SmoothStep(0.5f, 0.8f, TileFbm01(u, v, 3, 3, s + 7));
      const CellHit clump = TileCells(u, v, 11, s + 3);
      // The gaps between clumps lie in shade.
      const float gap = SmoothStep(0.25f, 0.6f, clump.f1);
      Color soil = Mix(Rgb(92, 76, 54), Rgb(112, 94, 66), TileFbm01(u, v, 24, 2, s + 4));
      soil = Scale(soil, 0.9f + 0.2f * Unit(Hash(x, y, s + 5)));
      Color under = Mix(Rgb(66, 84, 38), Rgb(86, 96, 46), lush[i]);
      ground[i] = Scale(Mix(under, soil, 0.35f + 0.65f * bare[i]), 1.0f - 0.3f * gap);
    }
  }
  WrapCanvas blades(n);
  Rng rng(s + 6);
  const std::array<Color, 5> greens = {Rgb(78, 106, 42), Rgb(100, 120, 50), Rgb(120, 128, 58),
                                       Rgb(92, 114, 54), Rgb(134, 134, 70)};
  for (int k = 0; k < 9000; ++k) {
    const float x = rng.Range(0.0f, static_cast<float>(n));
    const float y = rng.Range(0.0f, static_cast<float>(n));
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const size_t i = static_cast<size_t>(Wrap(iy, n) * n + Wrap(ix, n));
    // Fewer blades over bare earth.
    if (rng.Uniform() < bare[i] * 0.85f) continue;
    // Blades lean away from their clump's middle, so the clumps read as tufts.
    const float u = x / n, v = y / n;
    const float eps = 1.0f / (11.0f * 16.0f);
    const float gx = TileCells(u + eps, v, 11, s + 3).f1 - TileCells(u - eps, v, 11, s + 3).f1;
    const float gy = TileCells(u, v + eps, 11, s + 3).f1 - TileCells(u, v - eps, 11, s + 3).f1;
    float angle = std::atan2(gy, gx) + rng.Range(-0.9f, 0.9f);
    if (gx == 0.0f && gy == 0.0f) angle = rng.Range(0.0f, 2.0f * kPi);
    const float length = rng.Range(5.0f, 13.0f);
    // Greener where the turf is lush, straw-olive where it dries out.
    const Color base = Mix(greens[static_cast<size_t>(rng.Next() % greens.size())],
                           Rgb(146, 136, 76), 0.5f * dry[i]);
    const float tone = 0.78f + 0.5f * lush[i] + rng.Range(-0.1f, 0.1f);
    const Color root = Scale(base, tone * 0.8f);
    const Color tip = Scale(Mix(base, Rgb(150, 146, 84), rng.Range(0.1f, 0.45f)), tone);
    PaintBlade(blades, x, y, x + std::cos(angle) * length, y + std::sin(angle) * length,
               rng.Range(1.2f, 2.0f), root, tip);
  }
  std::vector<Color> out(ground.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const Color& b = blades.p[i];
    const Color& g = ground[i];
    out[i] = {b.r + g.r * (1 - b.a), b.g + g.g * (1 - b.a), b.b + g.b * (1 - b.a), 1.0f};
  }
  return Opaque(n, out);
}

// ---- wet sand ----------------------------------------------------------------------------

Rgba8 DrawSand() {
  const int n = kGround;
  const uint32_t s = kSandSeed;
  Field height(n);
  std::vector<Color> albedo(static_cast<size_t>(n) * n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const float u = PixelU(x, n), v = PixelU(y, n);
      // Ripples left by the water: whole waves across the tile, bent by noise so their
      // crests wander, with a steep side facing the way the water ran.
      const float bend = 3.0f * TileFbm(u, v, 2, 3, s + 1);
      const float phase = 2.0f * kPi * (6.0f * u + 2.0f * v) + bend;
      const float saw = phase / (2.0f * kPi) - std::floor(phase / (2.0f * kPi));
      const float ripple = SmoothStep(0.0f, 0.7f, saw) * SmoothStep(1.0f, 0.85f, saw);
      const float strength = SmoothStep(-0.5f, 0.4f, TileFbm(u, v, 3, 2, s + 2));
      const float grain = TileFbm(u, v, 64, 2, s + 3);
      height.at(x, y) = 4.0f * ripple * strength + 1.5f * TileFbm(u, v, 4, 3, s + 4) + 0.5f * grain;

      // Water lies longer in the troughs and the hollows: darker and a little cooler there;
      // the crests dry paler.
      const float damp = Clamp01(0.55f * SmoothStep(-0.4f, 0.4f, TileFbm(u, v, 3, 4, s + 5)) +
                                 0.45f * (1.0f - ripple) * strength);
      Color sand = Mix(Rgb(156, 145, 118), Rgb(110, 104, 93), damp);
      sand = Scale(sand, 0.93f + 0.14f * Unit(Hash(x, y, s + 6)) + 0.06f * grain);
      // Scattered dark mineral grains and pale shell grit.
      const float pick = Unit(Hash(x, y, s + 7));
      if (pick < 0.03f)
        sand = Mix(sand, Rgb(78, 72, 62), 0.55f);
      else if (pick > 0.995f)
        sand = Mix(sand, Rgb(214, 208, 192), 0.55f);
      albedo[static_cast<size_t>(y * n + x)] = sand;
    }
  }
  std::vector<Color> out(albedo.size());
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const size_t i = static_cast<size_t>(y * n + x);
      out[i] = Scale(albedo[i], 0.5f + 0.5f * Relief(height, x, y));
    }
  }
  return Opaque(n, out);
}

// ---- straight colour with alpha, bled under the clear texels -----------------------------

// Clear texels take the colour of the nearest painted ones, spreading outwards a ring at
// a time: bilinear filtering across the edge then mixes only the shape's own colours.
void BleedColour(std::vector<Color>& colors, const std::vector<float>& alpha, int n) {
  std::vector<uint8_t> known(alpha.size());
  for (size_t i = 0; i < alpha.size(); ++i) known[i] = alpha[i] > 0.5f / 255.0f;
  for (bool grew = true; grew;) {
    grew = false;
    std::vector<uint8_t> next = known;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const size_t i = static_cast<size_t>(y * n + x);
        if (known[i]) continue;
        Color sum{0, 0, 0, 0};
        float count = 0;
        for (int j = -1; j <= 1; ++j) {
          for (int k = -1; k <= 1; ++k) {
            const int xx = x + k, yy = y + j;
            if (xx < 0 || yy < 0 || xx >= n || yy >= n) continue;
            const size_t o = static_cast<size_t>(yy * n + xx);
            if (!known[o]) continue;
            sum = {sum.r + colors[o].r, sum.g + colors[o].g, sum.b + colors[o].b, 0};
            count += 1;
          }
        }
        if (count == 0) continue;
        colors[i] = {sum.r / count, sum.g / count, sum.b / count, 0};
        next[i] = 1;
        grew = true;
      }
    }
    known.swap(next);
  }
}

Rgba8 WithAlpha(int n, const std::vector<Color>& colors, const std::vector<float>& alpha) {
  Rgba8 image{n, n, {}};
  image.pixels.reserve(colors.size() * 4);
  for (size_t i = 0; i < colors.size(); ++i) {
    for (float v : {colors[i].r, colors[i].g, colors[i].b, alpha[i]}) {
      image.pixels.push_back(static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f)));
    }
  }
  return image;
}

// ---- the grass tuft ----------------------------------------------------------------------

// A billboard seen from the side: the roots stand on the bottom row (texture v = 1), the
// tips reach up. The top rows and the outer columns stay clear, so clamped or wrapped
// sampling never brings in a neighbour's edge.
Rgba8 DrawGrass() {
  const int n = kGrassSize;
  constexpr int kSamples = 4;
  constexpr int kClearTop = 6, kClearSide = 2;
  std::vector<Color> paint(static_cast<size_t>(n) * n, Color{0, 0, 0, 0});  // premultiplied
  Rng rng(kGrassSeed);
  const int blades = 12;
  const std::array<Color, 7> greens = {Rgb(62, 98, 34),  Rgb(82, 112, 40),  Rgb(98, 118, 46),
                                       Rgb(72, 104, 48), Rgb(112, 116, 54), Rgb(56, 88, 38),
                                       Rgb(126, 122, 62)};
  struct Blade {
    float root_x, cx, cy, tip_x, tip_y, width, depth;
    Color base, tip;
  };
  std::vector<Blade> tuft;
  for (int b = 0; b < blades; ++b) {
    // Roots gather in the middle; blades further out lean further and arc lower.
    const float spread = (static_cast<float>(b) + rng.Range(0.2f, 0.8f)) / blades * 2.0f - 1.0f;
    Blade blade{};
    blade.width = rng.Range(3.5f, 6.5f);
    const float lo = kClearSide + 2.0f + blade.width, hi = n - kClearSide - 2.0f - blade.width;
    blade.root_x = 64.0f + spread * 22.0f + rng.Range(-3.0f, 3.0f);
    const float lean = spread * rng.Range(20.0f, 42.0f) + rng.Range(-6.0f, 6.0f);
    const float droop = std::min(1.0f, std::fabs(lean) / 42.0f);
    blade.tip_x = std::clamp(blade.root_x + lean, lo, hi);
    blade.tip_y = kClearTop + 4.0f + rng.Range(0.0f, 22.0f) + droop * droop * 36.0f;
    // The control point stands high above the root: the blade rises, then bends over.
    blade.cx = std::clamp(blade.root_x + lean * 0.1f + rng.Range(-4.0f, 4.0f), lo, hi);
    blade.cy = std::max(kClearTop + 2.0f,
                        n - (n - blade.tip_y) * (0.75f + 0.4f * droop * rng.Range(0.5f, 1.0f)));
    blade.depth = rng.Uniform();
    blade.base = greens[static_cast<size_t>(rng.Next() % greens.size())];
    blade.tip = Mix(blade.base, Rgb(176, 178, 104), rng.Range(0.45f, 0.7f));
    tuft.push_back(blade);
  }
  // Back to front; the blades behind lie in the tuft's shade.
  std::sort(tuft.begin(), tuft.end(),
            [](const Blade& a, const Blade& b) { return a.depth < b.depth; });
  for (const Blade& blade : tuft) {
    const float ax = blade.root_x, ay = n + 2.0f, cx = blade.cx, cy = blade.cy;
    const float tip_x = blade.tip_x, tip_y = blade.tip_y, width = blade.width;
    const Color base = Scale(blade.base, 0.8f + 0.25f * blade.depth);
    const Color tip_colour = Scale(blade.tip, 0.85f + 0.2f * blade.depth);
    constexpr int kSteps = 48;
    std::array<std::array<float, 2>, kSteps + 1> line{};
    for (int i = 0; i <= kSteps; ++i) {
      const float t = static_cast<float>(i) / kSteps;
      const float w0 = (1 - t) * (1 - t), w1 = 2 * t * (1 - t), w2 = t * t;
      line[static_cast<size_t>(i)] = {w0 * ax + w1 * cx + w2 * tip_x,
                                      w0 * ay + w1 * cy + w2 * tip_y};
    }
    const float x0 = std::min({ax, cx, tip_x}) - width, x1 = std::max({ax, cx, tip_x}) + width;
    const float top = std::min(tip_y, cy);
    for (int y = std::max(0, static_cast<int>(top) - 2); y < n; ++y) {
      for (int x = std::max(0, static_cast<int>(x0) - 1);
           x <= std::min(n - 1, static_cast<int>(x1) + 1); ++x) {
        float cover = 0, side_sum = 0, t_sum = 0;
        for (int sy = 0; sy < kSamples; ++sy) {
          for (int sx = 0; sx < kSamples; ++sx) {
            const float px = x + (sx + 0.5f) / kSamples, py = y + (sy + 0.5f) / kSamples;
            float best = 1e9f, best_t = 0, best_side = 0;
            for (int i = 0; i < kSteps; ++i) {
              const auto& a = line[static_cast<size_t>(i)];
              const auto& c = line[static_cast<size_t>(i + 1)];
              const float dx = c[0] - a[0], dy = c[1] - a[1];
              const float f = Clamp01(((px - a[0]) * dx + (py - a[1]) * dy) / (dx * dx + dy * dy));
              const float qx = px - (a[0] + f * dx), qy = py - (a[1] + f * dy);
              const float d = std::hypot(qx, qy);
              if (d < best) {
                best = d;
                best_t = (static_cast<float>(i) + f) / kSteps;
                best_side = (qx * dy - qy * dx) >= 0 ? 1.0f : -1.0f;
              }
            }
            // Nearly parallel sides, then a quick taper to a point.
            const float half = 0.5f * width * std::pow(1.0f - best_t, 0.6f);
            if (best < half) {
              cover += 1;
              side_sum += best_side * best / std::max(half, 1e-3f);
              t_sum += best_t;
            }
          }
        }
        if (cover == 0) continue;
        const float a = cover / (kSamples * kSamples);
        const float t = t_sum / cover, side = side_sum / cover;
        // One half of the folded blade catches the light; the roots lie in the tuft's shade.
        Color c = Mix(base, tip_colour, std::pow(t, 1.3f));
        c = Scale(c, (0.62f + 0.38f * SmoothStep(0.0f, 0.35f, t)) * (0.9f + 0.16f * side));
        Color& p = paint[static_cast<size_t>(y * n + x)];
        p = {c.r * a + p.r * (1 - a), c.g * a + p.g * (1 - a), c.b * a + p.b * (1 - a),
             a + p.a * (1 - a)};
      }
    }
  }
  std::vector<Color> colors(paint.size());
  std::vector<float> alpha(paint.size());
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const size_t i = static_cast<size_t>(y * n + x);
      const Color& p = paint[i];
      const bool margin = y < kClearTop || x < kClearSide || x >= n - kClearSide;
      alpha[i] = margin ? 0.0f : p.a;
      colors[i] = p.a > 0 ? Color{p.r / p.a, p.g / p.a, p.b / p.a, 1} : Color{0, 0, 0, 0};
    }
  }
  BleedColour(colors, alpha, n);
  return WithAlpha(n, colors, alpha);
}

// ---- the pebble decal --------------------------------------------------------------------

struct Pebble {
  float x, y, rx, ry, angle;
  Color colour;
  uint32_t seed;
};

std::vector<Pebble> ScatterPebbles(float centre, float patch, Rng& rng) {
  const std::array<Color, 7> stones = {Rgb(150, 146, 138), Rgb(170, 158, 136), Rgb(128, 112, 94),
                                       Rgb(104, 106, 108), Rgb(150, 122, 102), Rgb(196, 192, 182),
                                       Rgb(124, 126, 118)};
  std::vector<Pebble> pebbles;
  for (int tries = 0; tries < 8000 && pebbles.size() < 150; ++tries) {
    const float angle = rng.Range(0.0f, 2.0f * kPi);
    const float r = patch * 0.95f * std::sqrt(rng.Uniform());
    // Thicker in the middle, thinning out towards the rim.
    if (rng.Uniform() > 1.0f - 0.75f * (r / patch) * (r / patch)) continue;
    const float size = 2.0f + 8.0f * rng.Uniform() * rng.Uniform();
    Pebble p{centre + r * std::cos(angle),
             centre + r * std::sin(angle),
             size,
             size * rng.Range(0.6f, 0.95f),
             rng.Range(0.0f, kPi),
             {},
             rng.Next()};
    bool clear = true;
    for (const Pebble& q : pebbles) {
      if (std::hypot(p.x - q.x, p.y - q.y) < (p.rx + q.rx) * 0.85f) {
        clear = false;
        break;
      }
    }
    if (!clear) continue;
    p.colour =
        Scale(stones[static_cast<size_t>(rng.Next() % stones.size())], rng.Range(0.85f, 1.12f));
    pebbles.push_back(p);
  }
  return pebbles;
}

Rgba8 DrawPebbles() {
  const int n = kDecalSize;
  const float centre = n * 0.5f;
  const float edge = centre - 4.0f;  // nothing past here, so the square's edge never shows
  const float patch = edge * 0.8f;
  Rng rng(kPebbleSeed);
  const std::vector<Pebble> pebbles = ScatterPebbles(centre, patch, rng);
  const uint32_t s = static_cast<uint32_t>(kPebbleSeed);

  // The rim of the patch: where it ends, wandering around the circle.
  auto rim = [&](float x, float y) {
    const float angle = std::atan2(y - centre, x - centre);
    const float wobble = TileFbm(angle / (2.0f * kPi), 0.37f, 5, 3, s + 1);
    return patch * (1.0f + 0.14f * wobble);
  };
  std::vector<Color> colors(static_cast<size_t>(n) * n);
  std::vector<float> alpha(colors.size());
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      const size_t i = static_cast<size_t>(y * n + x);
      const float r = std::hypot(px - centre, py - centre);
      const float k = r / rim(px, py);
      const float u = px / n, v = py / n;
      const float mottle = TileFbm(u, v, 6, 4, s + 2);
      // Damp ground, darker towards the middle, fading out past the rim.
      const float fade = SmoothStep(1.1f, 0.55f, k + 0.12f * TileFbm(u, v, 10, 2, s + 3));
      alpha[i] = fade * Clamp01(0.8f + 0.3f * mottle);
      Color ground =
          Mix(Rgb(66, 58, 48), Rgb(92, 82, 66), Clamp01(0.5f + 0.6f * mottle + 0.3f * k));
      colors[i] = Scale(ground, 0.9f + 0.2f * Unit(Hash(x, y, s + 4)));
    }
  }
  // Each pebble: a soft shadow to the lower right, then a shaded, slightly wet stone.
  constexpr int kSamples = 3;
  for (const Pebble& p : pebbles) {
    const float ca = std::cos(p.angle), sa = std::sin(p.angle);
    const float reach = p.rx + 4.0f;
    const float fade =
        SmoothStep(1.15f, 0.8f, std::hypot(p.x - centre, p.y - centre) / rim(p.x, p.y));
    for (int y = static_cast<int>(p.y - reach); y <= static_cast<int>(p.y + reach); ++y) {
      for (int x = static_cast<int>(p.x - reach); x <= static_cast<int>(p.x + reach); ++x) {
        if (x < 0 || y < 0 || x >= n || y >= n) continue;
        const size_t i = static_cast<size_t>(y * n + x);
        // In the pebble's own frame, scaled so its outline is the unit circle, with a
        // little unevenness around it.
        auto local = [&](float px, float py, float* lx, float* ly) {
          const float dx = px - p.x, dy = py - p.y;
          *lx = (dx * ca + dy * sa) / p.rx;
          *ly = (-dx * sa + dy * ca) / p.ry;
          const float bump =
              1.0f + 0.16f * TileFbm(std::atan2(*ly, *lx) / (2.0f * kPi), 0.5f, 3, 2, p.seed);
          return std::hypot(*lx, *ly) / bump;
        };
        float lx, ly;
        const float shadow_r = local(x + 0.5f - 1.6f, y + 0.5f - 1.6f, &lx, &ly);
        const float shadow = 0.55f * SmoothStep(1.35f, 0.7f, shadow_r) * fade;
        if (shadow > 0) {
          colors[i] = Scale(colors[i], 1.0f - shadow * 0.6f);
          alpha[i] = alpha[i] + shadow * (1.0f - alpha[i]);
        }
        float cover = 0;
        for (int sy = 0; sy < kSamples; ++sy)
          for (int sx = 0; sx < kSamples; ++sx)
            cover += local(x + (sx + 0.5f) / kSamples, y + (sy + 0.5f) / kSamples, &lx, &ly) < 1.0f;
        if (cover == 0) continue;
        const float a = cover / (kSamples * kSamples) * fade;
        const float rr = std::min(local(x + 0.5f, y + 0.5f, &lx, &ly), 0.999f);
        // A dome lit from the upper left, with a small wet highlight.
        const float nz = std::sqrt(1.0f - rr * rr);
        const float wx = lx * ca * p.ry - ly * sa * p.rx, wy = lx * sa * p.ry + ly * ca * p.rx;
        const float wl = std::hypot(wx, wy);
        const float nx = wl > 0 ? wx / wl * rr : 0, ny = wl > 0 ? wy / wl * rr : 0;
        const float lit = Clamp01(-0.45f * nx - 0.55f * ny + 0.70f * nz);
        const float gloss = std::pow(Clamp01(-0.3f * nx - 0.4f * ny + 0.87f * nz), 40.0f);
        const float speck = 0.9f + 0.2f * Unit(Hash(x, y, p.seed));
        Color stone = Scale(p.colour, (0.55f + 0.55f * lit) * speck);
        stone = Mix(stone, Rgb(236, 236, 230), 0.3f * gloss);
        colors[i] = Mix(colors[i], stone, a);
        alpha[i] = a + alpha[i] * (1.0f - a);
      }
    }
  }
  // The clear texels carry the patch's average colour.
  Color mean{0, 0, 0, 0};
  float weight = 0;
  for (size_t i = 0; i < colors.size(); ++i) {
    const float r = std::hypot(static_cast<float>(i % n) + 0.5f - centre,
                               static_cast<float>(i / n) + 0.5f - centre);
    if (r >= edge) alpha[i] = 0;
    mean = {mean.r + colors[i].r * alpha[i], mean.g + colors[i].g * alpha[i],
            mean.b + colors[i].b * alpha[i], 0};
    weight += alpha[i];
  }
  mean = {mean.r / weight, mean.g / weight, mean.b / weight, 1};
  for (size_t i = 0; i < colors.size(); ++i) {
    if (alpha[i] < 0.5f / 255.0f) colors[i] = mean;
  }
  return WithAlpha(n, colors, alpha);
}

// ---- the generator -----------------------------------------------------------------------

std::vector<std::string> TerrainFiles() {
  return {kBlackPath, kRockPath, kTurfPath, kSandPath, kGrassPath, kPebblesPath};
}

bool RunTerrain(AssetContext& context) {
  Rgba8 black{kBlackSize, kBlackSize, {}};
  black.pixels.assign(static_cast<size_t>(kBlackSize) * kBlackSize * 4, 0);
  return context.Write(kBlackPath, EncodeBmp24(black)) &&
         context.Write(kRockPath, EncodeJpg(DrawRock())) &&
         context.Write(kTurfPath, EncodeJpg(DrawTurf())) &&
         context.Write(kSandPath, EncodeJpg(DrawSand())) &&
         context.Write(kGrassPath, EncodeTga32(DrawGrass())) &&
         context.Write(kPebblesPath, EncodeTga32(DrawPebbles()));
}

}  // namespace

Generator TerrainTexturesGenerator() {
  return {"terrain",
          "the terrain's textures: its black material 0 (64 x 64 BMP), rock, turf and wet "
          "sand that tile (256 x 256 JPG), a grass tuft (128 x 128 TGA, 32-bit) and a pebble "
          "decal (256 x 256 TGA, 32-bit)",
          TerrainFiles, RunTerrain};
}

}  // namespace kelvo::assets

// The ocean's default textures: the night sky its water reflects (a cube map), the foam
// it tiles over the waves (a looping texture list) and the wake decal projected around
// the ship. The sky matches the backdrop: the moon stands front-right, a little above the
// horizon.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "generator.h"
#include "night_sky.h"
#include "raster.h"
#include "writers.h"

namespace kelvo::assets {

namespace {

constexpr float kPi = 3.14159265358979f;

constexpr const char* kCubePath = "Data/Textures/cubemap.dds";
constexpr const char* kFoamFolder = "Data/Textures/Water2/";
// The ocean asks for "water.ifl" and "Water.ifl"; archive names ignore case, so one file
// answers both.
constexpr const char* kFoamList = "water.ifl";
constexpr const char* kDecalPath = "Data/Textures/Decals/cannon_plat.tga";

constexpr int kCubeEdge = 256;
constexpr int kFoamSize = 256;
constexpr int kFoamFrames = 16;
constexpr const char* kFoamFrameSeconds = "0.1";
constexpr int kDecalSize = 256;

constexpr uint64_t kFoamSeed = 0xF0A3;
constexpr uint64_t kDecalSeed = 0xDECA1;

// ---- the sky cube -------------------------------------------------------------------------

std::vector<uint8_t> DrawSkyCube() {
  // A cube face as Direct3D addresses it: the texel at (u, v) in -1..1, v growing
  // downwards, looks along normal + u * across + v * down.
  struct CubeFace {
    SkyVec normal, across, down;
  };
  constexpr std::array<CubeFace, 6> kFaces = {{
      {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},   // +X
      {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   // -X
      {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},     // +Y
      {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},   // -Y
      {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},    // +Z
      {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},  // -Z
  }};
  std::vector<SkyFace> faces;
  for (const CubeFace& f : kFaces)
    faces.push_back({f.normal + f.across * -1.0f + f.down * -1.0f, f.across * 2.0f,
                     f.down * 2.0f, kCubeEdge, kCubeEdge});
  std::vector<Rgba8> pictures;
  for (const Canvas& canvas : PaintNightSky(faces, SkyUse::kWaterMirror)) pictures.push_back(ToRgba8(canvas));
  return EncodeDdsCube(pictures);
}

// ---- foam ---------------------------------------------------------------------------------

// Value noise that repeats every period lattice cells along x, y and time, so the foam
// tiles across the water and its animation loops.
class PeriodicNoise {
 public:
  PeriodicNoise(int px, int py, int pt, uint64_t seed) : px_(px), py_(py), pt_(pt) {
    Rng rng(seed);
    values_.resize(static_cast<size_t>(px) * static_cast<size_t>(py) * static_cast<size_t>(pt));
    for (float& v : values_) v = rng.Uniform();
  }

  // x and y in lattice cells; phase 0..1 runs once through the time period.
  float At(float x, float y, float phase) const {
    float t = phase * static_cast<float>(pt_);
    float fx = std::floor(x), fy = std::floor(y), ft = std::floor(t);
    float sx = Smooth(x - fx), sy = Smooth(y - fy), st = Smooth(t - ft);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy), it = static_cast<int>(ft);
    float slices[2];
    for (int k = 0; k < 2; ++k) {
      float rows[2];
      for (int j = 0; j < 2; ++j) {
        float a = Value(ix, iy + j, it + k), b = Value(ix + 1, iy + j, it + k);
        rows[j] = a + (b - a) * sx;
      }
      slices[k] = rows[0] + (rows[1] - rows[0]) * sy;
    }
    return slices[0] + (slices[1] - slices[0]) * st;
  }

 private:
  static float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }
  static int Wrap(int i, int n) { return ((i % n) + n) % n; }
  float Value(int x, int y, int t) const {
    size_t i = (static_cast<size_t>(Wrap(t, pt_)) * static_cast<size_t>(py_) +
                static_cast<size_t>(Wrap(y, py_))) *
                   static_cast<size_t>(px_) +
               static_cast<size_t>(Wrap(x, px_));
    return values_[i];
  }

  int px_, py_, pt_;
  std::vector<float> values_;
};

// Octaves of periodic noise over the unit tile (u, v in 0..1), each twice as fine. Each
// octave is shifted by its own fraction of a cell: lattice lines shared by every octave
// would show as straight creases along the tile's edges.
class PeriodicFbm {
 public:
  PeriodicFbm(int cells_x, int cells_y, int time_cells, int octaves, uint64_t seed) {
    Rng rng(seed);
    for (int i = 0; i < octaves; ++i) {
      octaves_.emplace_back(cells_x << i, cells_y << i, time_cells, seed + 7919u * i);
      float sx = static_cast<float>(cells_x << i), sy = static_cast<float>(cells_y << i);
      frames_.push_back({sx, sy, rng.Uniform(), rng.Uniform()});
    }
  }
  float At(float u, float v, float phase) const {
    float sum = 0, amplitude = 0.5f, total = 0;
    for (size_t i = 0; i < octaves_.size(); ++i) {
      const auto& f = frames_[i];
      sum += amplitude * octaves_[i].At(u * f[0] + f[2], v * f[1] + f[3], phase);
      total += amplitude;
      amplitude *= 0.5f;
    }
    return sum / total;
  }

 private:
  std::vector<PeriodicNoise> octaves_;
  std::vector<std::array<float, 4>> frames_;  // scale x, scale y, shift x, shift y
};

// Cellular noise on n x n cells over the unit tile, wrapping at its edges: each cell's
// point lies anywhere in it (points kept near cell centres line the walls up in a grid)
// and circles its own spot once per loop. Gives the distances to the nearest two points,
// whose difference is small along the cell walls: the lace of the foam.
class FoamCells {
 public:
  FoamCells(int cells, uint64_t seed) : n_(cells) {
    Rng rng(seed);
    for (int i = 0; i < n_ * n_; ++i) {
      Point p;
      p.x = rng.Uniform();
      p.y = rng.Uniform();
      p.radius = rng.Range(0.06f, 0.16f);
      p.phase = rng.Range(0.0f, 2.0f * kPi);
      p.turn = rng.Uniform() < 0.5f ? -1.0f : 1.0f;
      points_.push_back(p);
    }
  }

  void SetPhase(float phase) {
    where_.clear();
    for (const Point& p : points_) {
      float angle = p.phase + p.turn * 2.0f * kPi * phase;
      where_.push_back({p.x + p.radius * std::cos(angle), p.y + p.radius * std::sin(angle)});
    }
  }

  // The wall measure F2 - F1 in cells at (u, v) of the tile.
  float Wall(float u, float v) const {
    float x = u * static_cast<float>(n_), y = v * static_cast<float>(n_);
    int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    float f1 = 1e9f, f2 = 1e9f;
    // Points wander out of their own cell, so the nearest two may lie two cells away.
    for (int j = -2; j <= 2; ++j) {
      for (int i = -2; i <= 2; ++i) {
        int gx = cx + i, gy = cy + j;
        const auto& w = where_[static_cast<size_t>(Wrap(gy) * n_ + Wrap(gx))];
        float d = std::hypot(static_cast<float>(gx) + w[0] - x, static_cast<float>(gy) + w[1] - y);
        if (d < f1) {
          f2 = f1;
          f1 = d;
        } else if (d < f2) {
          f2 = d;
        }
      }
    }
    return f2 - f1;
  }

 private:
  struct Point {
    float x, y, radius, phase, turn;
  };
  int Wrap(int i) const { return ((i % n_) + n_) % n_; }

  int n_;
  std::vector<Point> points_;
  std::vector<std::array<float, 2>> where_;
};

// Foam stays light even where it is clear: filtering between foam and the transparent
// texels around it then never darkens its edges.
Rgba8 FoamImage(const std::vector<float>& alpha, int size) {
  Rgba8 image{size, size, {}};
  image.pixels.reserve(alpha.size() * 4);
  for (float a : alpha) {
    float dense = Clamp01(a * 1.5f);
    Color c = Mix(Rgb(206, 222, 232), Rgb(246, 250, 252), dense);
    for (float v : {c.r, c.g, c.b, a}) {
      image.pixels.push_back(static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f)));
    }
  }
  return image;
}

std::string FoamFrameName(int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "foam_%02d.tga", frame);
  return name;
}

struct FoamLayers {
  FoamCells coarse{9, kFoamSeed + 1};
  FoamCells fine{21, kFoamSeed + 2};
  PeriodicFbm patches{4, 4, 3, 3, kFoamSeed + 3};
  PeriodicFbm streaks{2, 10, 3, 3, kFoamSeed + 4};  // five times longer along x
  PeriodicFbm warp_x{5, 5, 2, 2, kFoamSeed + 5};
  PeriodicFbm warp_y{5, 5, 2, 2, kFoamSeed + 6};
  PeriodicFbm grain{16, 16, 4, 2, kFoamSeed + 7};
};

std::vector<float> DrawFoamFrame(FoamLayers& layers, float phase) {
  layers.coarse.SetPhase(phase);
  layers.fine.SetPhase(phase);
  std::vector<float> alpha;
  alpha.reserve(static_cast<size_t>(kFoamSize) * kFoamSize);
  for (int y = 0; y < kFoamSize; ++y) {
    for (int x = 0; x < kFoamSize; ++x) {
      float u = (static_cast<float>(x) + 0.5f) / kFoamSize;
      float v = (static_cast<float>(y) + 0.5f) / kFoamSize;
      // Bent cell walls look like bubbles rather than a tiling of polygons.
      float wu = u + 0.05f * (layers.warp_x.At(u, v, phase) - 0.5f);
      float wv = v + 0.05f * (layers.warp_y.At(u, v, phase) - 0.5f);
      float patch = layers.patches.At(u, v, phase);
      float streak = layers.streaks.At(u, v, phase);
      float cover = SmoothStep(0.46f, 0.68f, patch);
      float band = SmoothStep(0.56f, 0.74f, streak) * 0.75f;
      // Walls thicken where the foam is dense and thin out into lace at its edges.
      float thick = std::max(cover, band);
      float lace = std::max(
          1.0f - SmoothStep(0.0f, 0.06f + 0.16f * thick, layers.coarse.Wall(wu, wv)),
          0.7f * (1.0f - SmoothStep(0.0f, 0.08f + 0.18f * thick, layers.fine.Wall(wu, wv))));
      float solid = SmoothStep(0.66f, 0.82f, patch) * 0.45f;
      float grain = 0.55f + 0.45f * layers.grain.At(u, v, phase);
      float a = (lace * thick + solid * lace) * grain;
      alpha.push_back(Clamp01(a));
    }
  }
  return alpha;
}

std::string FoamListText() {
  // Lines end in CR LF: the list reader steps over each line as name, blank, duration and
  // two more bytes.
  std::string text;
  for (int i = 0; i < kFoamFrames; ++i) {
    text += FoamFrameName(i) + " " + kFoamFrameSeconds + "\r\n";
  }
  return text;
}

// ---- the wake decal -----------------------------------------------------------------------

std::vector<uint8_t> DrawDecal() {
  const float c = kDecalSize * 0.5f;
  const float outer = c - 4.0f;  // nothing past here, so the square's edge never shows
  FoamCells cells(11, kDecalSeed);
  cells.SetPhase(0.0f);
  FoamCells fine(27, kDecalSeed + 1);
  fine.SetPhase(0.0f);
  std::vector<float> alpha;
  alpha.reserve(static_cast<size_t>(kDecalSize) * kDecalSize);
  for (int y = 0; y < kDecalSize; ++y) {
    for (int x = 0; x < kDecalSize; ++x) {
      float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      float r = std::hypot(px - c, py - c) / outer;
      if (r >= 1.0f) {
        alpha.push_back(0.0f);
        continue;
      }
      float angle = std::atan2(py - c, px - c);
      // A ring whose radius and width wander around the circle: churned water, not a
      // drawn circle. The angle enters the noise through a circle, so it has no seam.
      float wobble = Fbm(2.0f + 1.6f * std::cos(angle), 2.0f + 1.6f * std::sin(angle), 3,
                         static_cast<uint32_t>(kDecalSeed));
      float ring_r = 0.58f + 0.12f * (wobble - 0.5f);
      float width = 0.16f + 0.1f * wobble;
      float ring = std::exp(-std::pow((r - ring_r) / width, 2.0f));
      float torn = Fbm(4.0f + 3.5f * std::cos(angle), 4.0f + 3.5f * std::sin(angle) + r * 3.0f, 3,
                       static_cast<uint32_t>(kDecalSeed + 3));
      ring *= SmoothStep(0.25f, 0.6f, torn);
      float inner = 0.25f * SmoothStep(0.1f, 0.45f, r);
      float u = px / kDecalSize, v = py / kDecalSize;
      float lace = std::max(1.0f - SmoothStep(0.0f, 0.18f, cells.Wall(u, v)),
                            0.8f * (1.0f - SmoothStep(0.0f, 0.22f, fine.Wall(u, v))));
      float churn = Fbm(u * 9.0f, v * 9.0f, 3, static_cast<uint32_t>(kDecalSeed + 2));
      float a = (ring * (0.25f + 0.75f * lace) + inner * lace) * (0.6f + 0.6f * churn);
      a *= SmoothStep(1.0f, 0.78f, r);
      alpha.push_back(Clamp01(a));
    }
  }
  return EncodeTga32(FoamImage(alpha, kDecalSize));
}

// ---- the generator ------------------------------------------------------------------------

std::vector<std::string> OceanFiles() {
  std::vector<std::string> files = {kCubePath, std::string(kFoamFolder) + kFoamList};
  for (int i = 0; i < kFoamFrames; ++i) files.push_back(kFoamFolder + FoamFrameName(i));
  files.push_back(kDecalPath);
  return files;
}

bool RunOcean(AssetContext& context) {
  if (!context.Write(kCubePath, DrawSkyCube())) return false;
  const std::string list = FoamListText();
  if (!context.Write(std::string(kFoamFolder) + kFoamList,
                     std::vector<uint8_t>(list.begin(), list.end()))) {
    return false;
  }
  FoamLayers layers;
  for (int i = 0; i < kFoamFrames; ++i) {
    float phase = static_cast<float>(i) / kFoamFrames;
    Rgba8 frame = FoamImage(DrawFoamFrame(layers, phase), kFoamSize);
    if (!context.Write(kFoamFolder + FoamFrameName(i), EncodeTga32(frame))) return false;
  }
  return context.Write(kDecalPath, DrawDecal());
}

}  // namespace

Generator OceanTexturesGenerator() {
  return {"ocean",
          "the ocean's sky cube map (256 x 256 faces, DDS), its 16 looping foam frames "
          "(256 x 256 TGA, 32-bit) with their list, and the wake decal (256 x 256 TGA)",
          OceanFiles, RunOcean};
}

}  // namespace kelvo::assets

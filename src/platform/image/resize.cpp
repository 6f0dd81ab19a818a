// Resizing and mip generation: separable passes over x, y and z in float. A shrinking
// dimension averages the source area each destination texel covers (a box filter, so a
// halving is the 2x2 average of a mip chain); a growing one interpolates bilinearly.

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/image/pixels.h"

namespace kelvo::image {
namespace {

using Texel = std::array<float, 4>;  // a, r, g, b in 0..255

struct Tap {
  int index;
  float weight;
};

std::vector<Tap> BoxTaps(int src, int dst, int i) {
  const double scale = static_cast<double>(src) / dst;
  const double start = i * scale, end = (i + 1) * scale;
  std::vector<Tap> taps;
  for (int s = static_cast<int>(std::floor(start)); s < src && s < end; ++s) {
    const double covered = std::min<double>(end, s + 1) - std::max<double>(start, s);
    if (covered > 0) taps.push_back({s, static_cast<float>(covered / scale)});
  }
  return taps;
}

std::vector<Tap> BilinearTaps(int src, int dst, int i) {
  const double centre = (i + 0.5) * src / dst - 0.5;
  const double clamped = std::clamp(centre, 0.0, static_cast<double>(src - 1));
  const int s0 = static_cast<int>(std::floor(clamped));
  const int s1 = std::min(s0 + 1, src - 1);
  const auto f = static_cast<float>(clamped - s0);
  return {{s0, 1.0f - f}, {s1, f}};
}

std::vector<std::vector<Tap>> Taps(int src, int dst) {
  std::vector<std::vector<Tap>> taps(static_cast<size_t>(dst));
  for (int i = 0; i < dst; ++i)
    taps[static_cast<size_t>(i)] = dst <= src ? BoxTaps(src, dst, i) : BilinearTaps(src, dst, i);
  return taps;
}

struct Grid {
  std::array<int, 3> size;  // x, y, z
  std::vector<Texel> texels;

  size_t Offset(int x, int y, int z) const {
    return (static_cast<size_t>(z) * static_cast<size_t>(size[1]) + static_cast<size_t>(y)) *
               static_cast<size_t>(size[0]) +
           static_cast<size_t>(x);
  }
};

// Resamples one axis of the grid to the given length.
Grid ResampleAxis(const Grid& in, int axis, int length) {
  if (in.size[static_cast<size_t>(axis)] == length) return in;
  Grid out{in.size, {}};
  out.size[static_cast<size_t>(axis)] = length;
  out.texels.resize(static_cast<size_t>(out.size[0]) * static_cast<size_t>(out.size[1]) *
                    static_cast<size_t>(out.size[2]));
  const auto taps = Taps(in.size[static_cast<size_t>(axis)], length);
  for (int z = 0; z < out.size[2]; ++z) {
    for (int y = 0; y < out.size[1]; ++y) {
      for (int x = 0; x < out.size[0]; ++x) {
        std::array<int, 3> pos = {x, y, z};
        Texel sum = {0, 0, 0, 0};
        for (const Tap& tap : taps[static_cast<size_t>(pos[static_cast<size_t>(axis)])]) {
          std::array<int, 3> from = pos;
          from[static_cast<size_t>(axis)] = tap.index;
          const Texel& t = in.texels[in.Offset(from[0], from[1], from[2])];
          for (size_t c = 0; c < 4; ++c) sum[c] += t[c] * tap.weight;
        }
        out.texels[out.Offset(x, y, z)] = sum;
      }
    }
  }
  return out;
}

Grid ToGrid(const Pixels& in) {
  Grid g{{in.width, in.height, in.depth}, std::vector<Texel>(in.argb.size())};
  for (size_t i = 0; i < in.argb.size(); ++i) {
    const uint32_t c = in.argb[i];
    g.texels[i] = {static_cast<float>(c >> 24), static_cast<float>((c >> 16) & 0xFF),
                   static_cast<float>((c >> 8) & 0xFF), static_cast<float>(c & 0xFF)};
  }
  return g;
}

uint32_t Byte(float v) {
  return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L));
}

Pixels FromGrid(const Grid& g) {
  Pixels out{g.size[0], g.size[1], g.size[2], std::vector<uint32_t>(g.texels.size())};
  for (size_t i = 0; i < g.texels.size(); ++i) {
    const Texel& t = g.texels[i];
    out.argb[i] = Byte(t[0]) << 24 | Byte(t[1]) << 16 | Byte(t[2]) << 8 | Byte(t[3]);
  }
  return out;
}

int HalfOf(int v) {
  return std::max(1, v / 2);
}

// Whether every dimension halves exactly (or is already 1).
bool IsEven(const Pixels& p) {
  return (p.width == 1 || p.width % 2 == 0) && (p.height == 1 || p.height % 2 == 0) &&
         (p.depth == 1 || p.depth % 2 == 0);
}

// The common case of a mip chain, in integers: each texel the rounded average of the 2x2
// (2x2x2 for volumes; 2 or 1 along a dimension already at 1) texels above it.
Pixels HalveEven(const Pixels& in) {
  Pixels out{HalfOf(in.width), HalfOf(in.height), HalfOf(in.depth), {}};
  out.argb.reserve(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) *
                   static_cast<size_t>(out.depth));
  const int sx = in.width > 1 ? 2 : 1, sy = in.height > 1 ? 2 : 1, sz = in.depth > 1 ? 2 : 1;
  const uint32_t count = static_cast<uint32_t>(sx * sy * sz);
  if (sz == 1) {
    // Pictures are flat: the same box filter, a row pair at a time (mips of every
    // texture are made at start-up, so this is on the way to the first frame).
    const size_t w = static_cast<size_t>(in.width);
    for (int y = 0; y < out.height; ++y) {
      const uint32_t* row0 = in.argb.data() + static_cast<size_t>(y * sy) * w;
      const uint32_t* row1 = row0 + (sy == 2 ? w : 0);
      for (int x = 0; x < out.width; ++x) {
        const size_t x0 = static_cast<size_t>(x * sx), x1 = x0 + (sx == 2 ? 1 : 0);
        uint32_t texel = 0;
        for (int ch = 0; ch < 4; ++ch) {
          const int shift = 8 * ch;
          uint32_t sum = (row0[x0] >> shift) & 0xFF;
          if (sx == 2) sum += (row0[x1] >> shift) & 0xFF;
          if (sy == 2) {
            sum += (row1[x0] >> shift) & 0xFF;
            if (sx == 2) sum += (row1[x1] >> shift) & 0xFF;
          }
          texel |= ((sum + count / 2) / count) << shift;
        }
        out.argb.push_back(texel);
      }
    }
    return out;
  }
  for (int z = 0; z < out.depth; ++z) {
    for (int y = 0; y < out.height; ++y) {
      for (int x = 0; x < out.width; ++x) {
        uint32_t sum[4] = {0, 0, 0, 0};
        for (int k = 0; k < sx * sy * sz; ++k) {
          const uint32_t c = in.At(x * sx + k % sx, y * sy + (k / sx) % sy, z * sz + k / (sx * sy));
          for (int ch = 0; ch < 4; ++ch) sum[ch] += (c >> (8 * ch)) & 0xFF;
        }
        uint32_t texel = 0;
        for (int ch = 0; ch < 4; ++ch) texel |= ((sum[ch] + count / 2) / count) << (8 * ch);
        out.argb.push_back(texel);
      }
    }
  }
  return out;
}

}  // namespace

Pixels Resize(const Pixels& in, int width, int height, int depth) {
  if (in.width < 1 || in.height < 1 || in.depth < 1 || width < 1 || height < 1 || depth < 1)
    return {};
  if (in.width == width && in.height == height && in.depth == depth) return in;
  // Large reductions halve in integers first (the 256x256 retry of a big picture); the
  // float passes then only see a small picture.
  if (IsEven(in) && in.width >= 2 * width && in.height >= 2 * height &&
      (in.depth == 1 || in.depth >= 2 * depth))
    return Resize(HalveEven(in), width, height, depth);
  Grid g = ToGrid(in);
  g = ResampleAxis(g, 0, width);
  g = ResampleAxis(g, 1, height);
  g = ResampleAxis(g, 2, depth);
  return FromGrid(g);
}

Pixels NextMip(const Pixels& in) {
  if (!IsEven(in)) return Resize(in, HalfOf(in.width), HalfOf(in.height), HalfOf(in.depth));
  return HalveEven(in);
}

}  // namespace kelvo::image

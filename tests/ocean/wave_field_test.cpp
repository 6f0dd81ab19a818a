/*
 * Checks a 32 by 32 ocean wave field against expectations worked out independently of it. A
 * term-by-term Fourier sum is the reference for the fast transform, and its inverse recovers
 * spectra from the transformed arrays so that they can be compared with closed formulas. Most
 * tests seed a field, set its shape parameters, step the clock, and only then read the arrays or
 * the written vertices. Spectra and transformed arrays are 32 wide, while vertices are 33 wide,
 * their last row and column repeating the first. The remaining tests feed in broken numbers,
 * random sources and null buffers, and read the log back.
 */
#include "ocean/wave_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "media/log.h"

namespace {

using kelvo::ocean::kWaveCells;
using kelvo::ocean::kWaveIndices;
using kelvo::ocean::kWaveVertices;
using kelvo::ocean::TComplex;
using kelvo::ocean::TOceanVertex;
using kelvo::ocean::TOceanWaveField;
using kelvo::ocean::TWaveGrid;

// Wave-number step between neighbouring cells. The tests use it as (i - 16) * kDeltaK, so index 16
// is zero and the indices cover -16 to 15 steps.
constexpr double kDeltaK = 0.04908738657832146;
// Enters the expected angular frequency as sqrt(kG * |k|), so changing it shifts the phase of each
// wave with a non-zero wave number.
constexpr double kG = 10.8100004196167;

// Row-major index into the 32 by 32 arrays: Cell(1, 0) is 32 and Cell(31, 31) is 1023. Not
// interchangeable with Vert, whose rows are one longer.
int Cell(int i, int j) {
  return i * 32 + j;
}
// Row-major index into the 33 by 33 vertices: Vert(1, 0) is 33 and Vert(32, 32) is 1088. Index 32
// is the seam in either direction.
int Vert(int i, int j) {
  return i * 33 + j;
}
// Checkerboard factor (-1)^(i+j). It is its own inverse, so dividing by it and multiplying by it
// give the same result.
double Sign(int i, int j) {
  return (i + j) % 2 == 0 ? 1.0 : -1.0;
}

// The generator lives inside the closure, so a given seed repeats the same sequence of values from
// 0 to 32767. Copying the returned function copies the generator state too.
std::function<int()> SeededDraw(uint32_t seed) {
  return [gen = std::mt19937(seed)]() mutable { return static_cast<int>(gen() % 32768u); };
}

// sum over i, j of in(i, j) * exp(direction * 2 pi sqrt(-1) (i p + j q) / 32), evaluated
// term by term with the angle reduced exactly.
TWaveGrid DirectSum(const TWaveGrid& in, int direction) {
  // One full turn in 32 steps; the direction only flips the sine, which turns the forward sum into
  // the inverse one.
  long double c[32], s[32];
  for (int m = 0; m < 32; ++m) {
    const long double a = 2.0L * std::numbers::pi_v<long double> * m / 32.0L;
    c[m] = std::cos(a);
    s[m] = direction * std::sin(a);
  }
  TWaveGrid out{};
  for (int p = 0; p < 32; ++p) {
    for (int q = 0; q < 32; ++q) {
      long double re = 0, im = 0;
      for (int i = 0; i < 32; ++i) {
        for (int j = 0; j < 32; ++j) {
          // Whole turns drop out in integers before the lookup, so no angle error builds up: with
          // all four indices at 31 the product sum is 1922, and 1922 % 32 is 2.
          const int m = (i * p + j * q) % 32;
          const TComplex& v = in[Cell(i, j)];
          re += v.re * c[m] - v.im * s[m];
          im += v.re * s[m] + v.im * c[m];
        }
      }
      out[Cell(p, q)] = {static_cast<double>(re), static_cast<double>(im)};
    }
  }
  return out;
}

// Largest single component, not the largest modulus. The tests scale their tolerances by it, so an
// all-zero grid leaves a tolerance of 0.
double MaxAbs(const TWaveGrid& g) {
  double m = 0;
  for (const TComplex& v : g) m = std::max({m, std::abs(v.re), std::abs(v.im)});
  return m;
}

// The spectrum a transformed grid came from: undo factor * (-1)^(i+j) on the first
// component (and on the second too when `both`), then the inverse sum with its 1/1024.
TWaveGrid Recover(const TWaveGrid& g, double factor, bool both) {
  TWaveGrid in = g;
  for (int i = 0; i < 32; ++i) {
    for (int j = 0; j < 32; ++j) {
      // The factor must not be zero, or the division loses the spectrum for good.
      in[Cell(i, j)].re /= factor * Sign(i, j);
      if (both) in[Cell(i, j)].im /= factor * Sign(i, j);
    }
  }
  TWaveGrid out = DirectSum(in, -1);
  // DirectSum scales in neither direction, so a forward and an inverse pass together multiply by
  // 32 * 32 = 1024.
  for (TComplex& v : out) v = {v.re / 1024.0, v.im / 1024.0};
  return out;
}

// Writes one whole patch into a buffer of exactly kWaveVertices elements, including the seam row
// and column.
std::vector<TOceanVertex> Written(const TOceanWaveField& f, bool shaderPath) {
  std::vector<TOceanVertex> v(kWaveVertices);
  f.WriteVertices(v.data(), shaderPath);
  return v;
}

// Covers the eight float members only; the colour is an integer and has no non-finite state.
bool AllFinite(const std::vector<TOceanVertex>& vs) {
  return std::all_of(vs.begin(), vs.end(), [](const TOceanVertex& v) {
    for (float x : {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v}) {
      if (!std::isfinite(x)) return false;
    }
    return true;
  });
}

// Two fields made with the same seed start from identical spectra, which the twin comparison
// relies on. The field has not been stepped yet.
std::unique_ptr<TOceanWaveField> SeededField(uint32_t seed) {
  auto f = std::make_unique<TOceanWaveField>();
  f->InitSpectrum(SeededDraw(seed));
  return f;
}

TEST(WaveTransform, MatchesDirectSum) {
  for (uint32_t seed : {1u, 99u}) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    TWaveGrid in;
    for (TComplex& v : in) v = {u(gen), u(gen)};
    TWaveGrid fast = in;
    kelvo::ocean::Transform2D(fast);
    const TWaveGrid slow = DirectSum(in, +1);
    // Relative to the largest output, because rounding errors grow with the size of the sums
    // rather than of the single element.
    const double tol = 1e-9 * MaxAbs(slow);
    for (int n = 0; n < kWaveCells; ++n) {
      ASSERT_NEAR(fast[n].re, slow[n].re, tol) << "seed " << seed << " element " << n;
      ASSERT_NEAR(fast[n].im, slow[n].im, tol) << "seed " << seed << " element " << n;
    }
  }
}

// Scripted draws: one rejected pair (-1, -1) first, then always (24575, 8191), so every
// element gets the same known Gaussian pair and h0 exposes the spectrum itself.
TEST(WaveSpectrum, PhillipsWithPolarPairs) {
  int calls = 0;
  TOceanWaveField f;
  f.InitSpectrum([&calls] {
    const int n = calls++;
    // The first two calls give (-1, -1), whose squared length of 2 lies outside the unit circle,
    // so the pair has to be drawn again.
    if (n < 2) return 0;
    return n % 2 == 0 ? 24575 : 8191;
  });
  // Two rejected draws plus one accepted pair for each of the 1024 elements makes 2050. Elements
  // that end up zero draw their pair as well, which keeps the sequence aligned.
  EXPECT_EQ(calls, 2 + 2 * kWaveCells);

  // Maps draws of 0 to 32767 onto -1 to 1. Here x1 is about 0.5 and x2 about -0.5, so q is about
  // 0.5 and m about 1.665.
  const double x1 = 24575 * 6.103701895199438e-05 - 1, x2 = 8191 * 6.103701895199438e-05 - 1;
  const double q = x1 * x1 + x2 * x2;
  const double m = std::sqrt(-2 * std::log(q) / q);
  for (int i = 0; i < 32; ++i) {
    for (int j = 0; j < 32; ++j) {
      const double kx = (i - 16) * kDeltaK, kz = (j - 16) * kDeltaK;
      const double k2 = kx * kx + kz * kz;
      const double lw = 49 * 0.09250693442946767;
      // k = 0 needs its own case, since the formula divides by k2. The (kz * 7) factors make the
      // rest of column 16 zero.
      const double p = k2 == 0 ? 0
                               : 0.0003499999875202775 * std::exp(-std::sqrt(k2)) *
                                     std::exp(-1 / (k2 * lw * lw)) / (k2 * k2) * (kz * 7) *
                                     (kz * 7) / (k2 * 49);
      const double scale = 0.7071067690849304 * m * std::sqrt(p);
      const TComplex& h = f.h0()[Cell(i, j)];
      // The tolerance is relative, so where the expected value is 0 it becomes 0 too and the
      // element must match exactly.
      EXPECT_NEAR(h.re, x1 * scale, 1e-12 * std::abs(x1 * scale)) << i << "," << j;
      EXPECT_NEAR(h.im, x2 * scale, 1e-12 * std::abs(x2 * scale)) << i << "," << j;
      EXPECT_DOUBLE_EQ(f.table()[Cell(i, j)].kx, kx);
      EXPECT_DOUBLE_EQ(f.table()[Cell(i, j)].kz, kz);
    }
  }
  // The wind blows along z: the column with kz = 0 and the k = 0 element carry nothing.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(f.h0()[Cell(i, 16)].re, 0.0);
}

// The time spectrum recovered from the transformed heights: rows 0..16 hold their own
// values, rows 17..31 the exchanged values of their partners (31 - i, 31 - j).
TEST(WaveStep, TimeSpectrumFollowsPartnerRule) {
  for (float dt : {0.0f, 0.6f, 41.0f}) {
    auto f = SeededField(5);
    f->Step(dt);
    // The phases come from the field's own clock, not from dt, so the expectation uses the very
    // time the step used.
    const double t = f->t();
    // Only the first component of H carries the alternating sign, hence false: the second goes
    // into the inverse sum as it is.
    const TWaveGrid spectrum = Recover(f->H(), 1.0, false);
    const TWaveGrid& h0 = f->h0();
    const double tol = 1e-9 * MaxAbs(spectrum);
    for (int i = 0; i <= 16; ++i) {
      for (int j = 0; j < 32; ++j) {
        // Indices run to 31, so the partner is 31 - i and not 32 - i: (0, 0) pairs with (31, 31),
        // and (16, 16) with (15, 15).
        const TComplex own = h0[Cell(i, j)], other = h0[Cell(31 - i, 31 - j)];
        const double w = std::sqrt(kG * std::hypot((i - 16) * kDeltaK, (j - 16) * kDeltaK));
        const double c = std::cos(w * t), s = std::sin(w * t);
        // At t = 0 this is (a + a', b - b').
        const double re = c * (own.re + other.re) + s * (own.im - other.im);
        const double im = c * (own.im - other.im) + s * (own.re - other.re);
        EXPECT_NEAR(spectrum[Cell(i, j)].re, re, tol) << "dt " << dt << " at " << i << "," << j;
        EXPECT_NEAR(spectrum[Cell(i, j)].im, im, tol) << "dt " << dt << " at " << i << "," << j;
        // Rows 0 to 14 have partners in rows 31 to 17. Row 15 would point at row 16, which holds
        // its own value and not an exchanged one.
        if (i < 15) {
          const TComplex& mirrored = spectrum[Cell(31 - i, 31 - j)];
          EXPECT_NEAR(mirrored.re, im, tol) << "dt " << dt << " partner of " << i << "," << j;
          EXPECT_NEAR(mirrored.im, re, tol) << "dt " << dt << " partner of " << i << "," << j;
        }
      }
    }
  }
}

// Displacement spectra recovered from DX and DZ: purely imaginary, -(k/|k|) im H, and zero
// at k = 0, so the patch never drifts as a whole.
TEST(WaveStep, DisplacementSpectraAndZeroWaveNumber) {
  auto f = SeededField(11);
  f->lambda = 0.8f;
  for (float dt : {0.0f, 2.5f, 300.0f}) {
    f->Step(dt);
    const TWaveGrid heightSpectrum = Recover(f->H(), 1.0, false);
    // Both components of DX and DZ carry lambda and the alternating sign, so both are undone, with
    // the same float 0.8f that the field was given.
    const TWaveGrid dx = Recover(f->DX(), 0.8f, true);
    const TWaveGrid dz = Recover(f->DZ(), 0.8f, true);
    const double tol = 1e-9 * std::max(MaxAbs(dx), MaxAbs(dz));
    EXPECT_EQ(f->h0()[Cell(16, 16)].re, 0.0);
    EXPECT_EQ(f->h0()[Cell(16, 16)].im, 0.0);
    for (int i = 0; i < 32; ++i) {
      for (int j = 0; j < 32; ++j) {
        const double kx = (i - 16) * kDeltaK, kz = (j - 16) * kDeltaK;
        const double len = std::hypot(kx, kz);
        const double im = heightSpectrum[Cell(i, j)].im;
        // At k = 0 the direction k/|k| is undefined, so the expected displacement there is 0
        // instead of a division by zero.
        const double wantX = len == 0 ? 0 : -(kx / len) * im;
        const double wantZ = len == 0 ? 0 : -(kz / len) * im;
        EXPECT_NEAR(dx[Cell(i, j)].re, 0.0, tol);
        EXPECT_NEAR(dz[Cell(i, j)].re, 0.0, tol);
        EXPECT_NEAR(dx[Cell(i, j)].im, wantX, tol) << "dt " << dt << " at " << i << "," << j;
        EXPECT_NEAR(dz[Cell(i, j)].im, wantZ, tol) << "dt " << dt << " at " << i << "," << j;
      }
    }
    // The alternating sign moves index 16 to the zero frequency, so the mean displacement is
    // lambda times the spectrum element at (16, 16). A value there would shift the whole patch.
    double meanX = 0, meanZ = 0;
    for (int i = 0; i < 32; ++i) {
      for (int j = 0; j < 32; ++j) {
        meanX += f->P()[Cell(i, j)].x - 4 * i;
        meanZ += f->P()[Cell(i, j)].z - 4 * j;
      }
    }
    EXPECT_NEAR(meanX / 1024, 0.0, tol);
    EXPECT_NEAR(meanZ / 1024, 0.0, tol);
  }
}

// Output grid from the transformed arrays: positions take the second components of DX and
// DZ, heights the first component of H; normals are forward differences scaled by s.
TEST(WaveStep, GridFromTransformedArrays) {
  struct Case {
    float lambda, scale;
  };
  // The negative pair makes sure that the signs of both parameters carry through, not just their
  // sizes.
  for (const Case& c : {Case{0.4f, 0.25f}, Case{1.7f, 3.0f}, Case{-0.5f, -1.0f}}) {
    auto f = SeededField(3);
    f->lambda = c.lambda;
    f->scale_height = c.scale;
    f->Step(1.25f);
    const double s = c.scale;
    for (int i = 0; i < 32; ++i) {
      for (int j = 0; j < 32; ++j) {
        const auto& v = f->V()[Vert(i, j)];
        // Exact comparison works because DX already contains lambda and the sign; only the grid
        // position, 4 units per cell, is added.
        EXPECT_EQ(v.x, 4 * i + f->DX()[Cell(i, j)].im);
        EXPECT_EQ(v.z, 4 * j + f->DZ()[Cell(i, j)].im);
        // The stored height is still unscaled. The scale shows up in the normals here and in y
        // when vertices are written.
        EXPECT_EQ(v.height, f->H()[Cell(i, j)].re);
        if (i < 31 && j < 31) {
          const double h = f->H()[Cell(i, j)].re;
          const auto& n = f->NV()[Vert(i, j)];
          // This is the cross product of the edges (0, s * dz, 4) and (4, s * dx, 0), where dx and
          // dz are the height differences, giving (-4 s dx, 16, -4 s dz). With s = 0.25 and dx =
          // 2, n.x is -2.
          EXPECT_DOUBLE_EQ(n.x, -4 * s * (f->H()[Cell(i + 1, j)].re - h));
          EXPECT_DOUBLE_EQ(n.z, -4 * s * (f->H()[Cell(i, j + 1)].re - h));
          EXPECT_EQ(n.height, 16.0);
        }
      }
    }
  }
}

TEST(WaveStep, SeamsRepeatFirstRowAndColumn) {
  auto f = SeededField(21);
  f->lambda = 1.1f;
  f->Step(0.3f);
  // A second step shows that the seam offsets are not added on top of those from the step before.
  f->Step(0.3f);
  const std::vector<TOceanVertex> out = Written(*f, true);
  auto sameNormal = [](const TOceanWaveField::TTriple& a, const TOceanWaveField::TTriple& b) {
    return a.x == b.x && a.z == b.z && a.height == b.height;
  };
  // Running k up to 32 takes in the corners, so vertex (32, 32) is compared with both (0, 32) and
  // (32, 0).
  for (int k = 0; k <= 32; ++k) {
    const auto &first = f->V()[Vert(0, k)], &last = f->V()[Vert(32, k)];
    // The patch is 32 cells of 4 units wide, so a copy placed 128 units further on joins without a
    // gap.
    EXPECT_EQ(last.x, first.x + 128) << k;
    EXPECT_EQ(last.z, first.z) << k;
    EXPECT_EQ(last.height, first.height) << k;
    EXPECT_TRUE(sameNormal(f->NV()[Vert(32, k)], f->NV()[Vert(0, k)])) << k;
    EXPECT_EQ(out[Vert(32, k)].y, out[Vert(0, k)].y);
    EXPECT_EQ(out[Vert(32, k)].nx, out[Vert(0, k)].nx);
    EXPECT_EQ(out[Vert(32, k)].nz, out[Vert(0, k)].nz);

    const auto &left = f->V()[Vert(k, 0)], &right = f->V()[Vert(k, 32)];
    EXPECT_EQ(right.x, left.x) << k;
    EXPECT_EQ(right.z, left.z + 128) << k;
    EXPECT_EQ(right.height, left.height) << k;
    EXPECT_TRUE(sameNormal(f->NV()[Vert(k, 32)], f->NV()[Vert(k, 0)])) << k;
  }
  // The grid normals of row and column 31 copy row and column 0 instead of differencing
  // across the seam.
  for (int k = 0; k < 32; ++k) {
    EXPECT_TRUE(sameNormal(f->NG()[Cell(31, k)], f->NG()[Cell(0, k)])) << k;
    EXPECT_TRUE(sameNormal(f->NG()[Cell(k, 31)], f->NG()[Cell(k, 0)])) << k;
  }
  EXPECT_TRUE(sameNormal(f->NG()[Cell(31, 31)], f->NG()[Cell(0, 0)]));
}

// lambda 0 leaves the grid points in place; s 0 flattens the sea and points every normal up.
TEST(WaveVertices, DegenerateShapeParameters) {
  struct Case {
    float lambda, scale;
  };
  for (const Case& c : {Case{0.0f, 0.25f}, Case{0.4f, 0.0f}, Case{0.0f, 0.0f}}) {
    auto f = SeededField(8);
    f->lambda = c.lambda;
    f->scale_height = c.scale;
    for (float dt : {0.0f, 0.9f, 77.0f}) {
      f->Step(dt);
      const std::vector<TOceanVertex> out = Written(*f, false);
      for (int i = 0; i <= 32; ++i) {
        for (int j = 0; j <= 32; ++j) {
          const TOceanVertex& v = out[Vert(i, j)];
          if (c.lambda == 0) {
            // ASSERT stops the test at the first wrong vertex, where EXPECT could report all 1089
            // of them.
            ASSERT_EQ(v.x, 4.0f * i) << i << "," << j;
            ASSERT_EQ(v.z, 4.0f * j) << i << "," << j;
          }
          if (c.scale == 0) {
            // Equality accepts negative zero, which a negative height times 0 produces.
            ASSERT_EQ(v.y, 0.0f) << i << "," << j;
            ASSERT_EQ(v.nx, 0.0f);
            ASSERT_EQ(v.ny, 1.0f);
            ASSERT_EQ(v.nz, 0.0f);
          }
        }
      }
    }
  }
}

TEST(WaveVertices, LayoutColourAndTextureRepeats) {
  struct Case {
    bool shaderPath;
    uint32_t colour;
    float f;
  };
  auto field = SeededField(4);
  field->scale_height = 2.0f;
  field->Step(0.5f);
  // Over 32 cells the texture coordinate reaches 32 * 0.09375 = 3 on the shader path and 32 *
  // 0.9375 = 30 on the other. Both steps are exact in binary, so the products can be compared for
  // equality.
  for (const Case& c : {Case{true, 0xFFFFFFFFu, 0.09375f}, Case{false, 0xFFAAAAFFu, 0.9375f}}) {
    // One spare vertex behind the patch must stay untouched.
    std::vector<TOceanVertex> out(kWaveVertices + 1);
    out.back().colour = 0x12345678u;
    field->WriteVertices(out.data(), c.shaderPath);
    EXPECT_EQ(out.back().colour, 0x12345678u);
    for (int i = 0; i <= 32; ++i) {
      for (int j = 0; j <= 32; ++j) {
        const TOceanVertex& v = out[Vert(i, j)];
        ASSERT_EQ(v.colour, c.colour);
        ASSERT_EQ(v.u, i * c.f);
        ASSERT_EQ(v.v, j * c.f);
        const auto& p = field->V()[Vert(i, j)];
        const auto& n = field->NV()[Vert(i, j)];
        // The written normal is normalised with 6 as its vertical part, not the 16 stored in NV.
        // For n.x = 8 and n.z = 0 the length is 10 and the result (0.8, 0.6, 0).
        const double len = std::sqrt(n.x * n.x + 36 + n.z * n.z);
        ASSERT_FLOAT_EQ(v.x, static_cast<float>(p.x));
        ASSERT_FLOAT_EQ(v.y, static_cast<float>(p.height * 2.0));
        ASSERT_FLOAT_EQ(v.z, static_cast<float>(p.z));
        ASSERT_NEAR(v.nx, n.x / len, 1e-6);
        ASSERT_NEAR(v.ny, 6 / len, 1e-6);
        ASSERT_NEAR(v.nz, n.z / len, 1e-6);
      }
    }
  }
}

TEST(WaveIndices, TwoTrianglesPerCell) {
  // The extra element keeps its marker only if WriteIndices stops after kWaveIndices values.
  std::vector<uint16_t> idx(kWaveIndices + 1, 0xBEEF);
  TOceanWaveField::WriteIndices(idx.data());
  EXPECT_EQ(idx.back(), 0xBEEF);
  // Each cell is split along the diagonal from (i, j) to (i + 1, j + 1), and both triangles start
  // at (i, j). Cell (0, 0) has corners 0, 1, 34 and 33.
  const std::vector<uint16_t> first = {0, 1, 34, 0, 34, 33, 1, 2, 35, 1, 35, 34};
  EXPECT_TRUE(std::equal(first.begin(), first.end(), idx.begin()));
  // Row 1 starts at vertex 33; the last cell ends at vertex 1088.
  EXPECT_EQ(idx[32 * 6], 33);
  const std::vector<uint16_t> last = {1054, 1055, 1088, 1054, 1088, 1087};
  EXPECT_TRUE(std::equal(last.begin(), last.end(), idx.begin() + kWaveIndices - 6));
  // The range leaves out the marker, which is larger than any valid index and would win the
  // maximum.
  EXPECT_EQ(*std::max_element(idx.begin(), idx.end() - 1), 1088);
}

// Values from scene files and commands: a bad frame time does not move the clock, a
// non-finite choppiness or height scale counts as 0 for that step, and huge finite ones
// saturate instead of reaching the buffer as infinities.
TEST(WaveHostile, ValuesNeverReachTheBufferAsNonFinite) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float dt, lambda, scale;
    // Expected outcome: whether t leaves 0.5, whether x and z stay on the undisplaced grid, and
    // whether y is 0 with normals pointing up.
    bool clockMoves, positionsOnGrid, flat;
  };
  const Case cases[] = {
      {"nan dt", kNan, 0.4f, 0.25f, false, false, false},
      {"inf dt", kInf, 0.4f, 0.25f, false, false, false},
      {"negative dt", -5.0f, 0.4f, 0.25f, false, false, false},
      {"huge dt", 3e38f, 0.4f, 0.25f, true, false, false},
      {"nan lambda", 0.0f, kNan, 0.25f, false, true, false},
      {"-inf lambda", 0.0f, -kInf, 0.25f, false, true, false},
      {"huge lambda", 0.0f, FLT_MAX, 0.25f, false, false, false},
      {"nan scale", 0.0f, 0.4f, kNan, false, false, true},
      {"inf scale", 0.0f, 0.4f, kInf, false, false, true},
      {"huge scale", 0.0f, 0.4f, -FLT_MAX, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = SeededField(13);
    auto twin = SeededField(13);
    // Both fields reach t = 0.5 with good values first, so the bad step meets a field that already
    // holds state.
    f->Step(0.5f);
    twin->Step(0.5f);
    f->lambda = c.lambda;
    f->scale_height = c.scale;
    f->Step(c.dt);
    EXPECT_TRUE(std::isfinite(f->t()));
    EXPECT_EQ(f->t() != 0.5, c.clockMoves);
    for (bool shaderPath : {true, false}) {
      const std::vector<TOceanVertex> out = Written(*f, shaderPath);
      EXPECT_TRUE(AllFinite(out));
      for (int i = 0; i <= 32; ++i) {
        for (int j = 0; j <= 32; ++j) {
          const TOceanVertex& v = out[Vert(i, j)];
          if (c.positionsOnGrid) {
            EXPECT_EQ(v.x, 4.0f * i);
            EXPECT_EQ(v.z, 4.0f * j);
          }
          if (c.flat) {
            EXPECT_EQ(v.y, 0.0f);
            EXPECT_EQ(v.ny, 1.0f);
          }
        }
      }
    }
    // Sane values again: the field carries on as if the bad step had not happened.
    if (!c.clockMoves) {
      // A huge finite dt does move the clock, so that case has no twin at the same time to compare
      // with and is left out.
      f->lambda = twin->lambda;
      f->scale_height = twin->scale_height;
      f->Step(0.25f);
      twin->Step(0.25f);
      const std::vector<TOceanVertex> a = Written(*f, true), b = Written(*twin, true);
      // A byte comparison is stricter than ==, as it also tells 0 from negative zero. Any trace of
      // the bad step left in the field would show.
      EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(TOceanVertex)));
    }
  }
}

TEST(WaveHostile, BrokenRandomSourcesAndNullBuffers) {
  struct Case {
    const char* name;
    std::function<int()> draw;
    bool flat;
  };
  const Case cases[] = {
      {"empty", std::function<int()>(), true},
      // Always the corner (-1, -1): never inside the unit circle.
      {"stuck", [] { return 0; }, true},
      {"out of range", [n = 0]() mutable { return (n++ % 3 == 0) ? -70000 : 123456; }, true},
      // Clamped draws land on the square's edge and are rejected; the good ones still count.
      {"mixed",
       [n = 0]() mutable {
         // The first pair clamps to about (1, -0.9997) and is rejected, the second is accepted, so
         // each element costs four draws.
         return std::array<int, 4>{99999, 5, 24575, 8191}[n++ % 4];
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOceanWaveField f;
    // The flat cases never supply a usable pair, so this call has to give up after a while and
    // leave zeros instead of drawing forever.
    f.InitSpectrum(c.draw);
    for (const TComplex& h : f.h0()) {
      ASSERT_TRUE(std::isfinite(h.re) && std::isfinite(h.im));
      if (c.flat) {
        ASSERT_TRUE(h.re == 0 && h.im == 0);
      }
    }
    f.Step(1.0f);
    EXPECT_TRUE(AllFinite(Written(f, true)));
  }
  TOceanWaveField f;
  f.Step(0.1f);  // before InitSpectrum: a flat, finite patch
  EXPECT_TRUE(AllFinite(Written(f, false)));
  // There is nothing to compare here: the test passes if both calls return without writing through
  // the null pointer.
  f.WriteVertices(nullptr, true);
  TOceanWaveField::WriteIndices(nullptr);
}

// A value that stays bad is reported when it first shows, not once a frame.
TEST(WaveHostile, BadValuesAreLoggedWhenTheyAppear) {
  const std::string path = std::string(KELVO_BINARY_DIR) + "/wave_field_test.log";
  // The log is one shared instance, so it is closed and disabled again below to keep it out of
  // other tests.
  TLog& log = TLog::Instance();
  log.SetEnabled(true);
  ASSERT_TRUE(log.Open(path.c_str()));
  auto f = SeededField(2);
  f->lambda = std::numeric_limits<float>::quiet_NaN();
  // Three frames with the same bad lambda should give one report. The good frame after them ends
  // that episode, so the later infinity counts as a second one.
  for (int frame = 0; frame < 3; ++frame) f->Step(0.1f);
  f->lambda = 0.4f;
  f->Step(0.1f);
  f->lambda = std::numeric_limits<float>::infinity();
  f->Step(-1.0f);
  f->Step(-1.0f);
  // Closing comes before reading, so that buffered text has reached the file.
  log.Close();
  log.SetEnabled(false);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // Reads at most 4096 bytes; text beyond that would not be counted.
  std::string text(4096, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), file));
  std::fclose(file);
  std::remove(path.c_str());
  auto count = [&text](const char* what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("choppiness"), 2) << text;
  EXPECT_EQ(count("frame time"), 1) << text;
  EXPECT_EQ(count("height scale"), 0) << text;
}

}  // namespace

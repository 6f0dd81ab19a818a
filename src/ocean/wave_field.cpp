#include "ocean/wave_field.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <utility>

#include "media/log.h"

namespace kelvo::ocean {

namespace {

constexpr int N = kWaveN;
constexpr int VN = kWaveVN;
constexpr double kSpacing = kWavePatchLength / N;
// 2 pi / 128 with pi held in single precision.
constexpr double kDeltaK = 0.04908738657832146;
constexpr double kGravity = static_cast<double>(10.81f);
constexpr double kInvGravity = 0.09250693442946767;
constexpr double kDrawScale = 2.0 / 32767.0;
constexpr double kInvSqrt2 = static_cast<double>(0.70710677f);
constexpr int kDrawMax = 32767;
// A real generator is rejected a few times in a row at most; a source that never lands
// inside the unit circle must not hang the node.
constexpr int kMaxRejections = 1000;
// Keeps omega * t finite (omega stays below 4) however long a run lasts.
constexpr double kMaxTime = 1e300;

// Twiddles exp(+2 pi sqrt(-1) k / 32) and the 5-bit reversal, made once.
struct TTables {
  TComplex w[N / 2];
  int rev[N];
};

const TTables& Tables() {
  static const TTables tables = [] {
    TTables out{};
    for (int k = 0; k < N / 2; ++k) {
      const double a = 2.0 * std::numbers::pi * k / N;
      out.w[k] = {std::cos(a), std::sin(a)};
    }
    for (int i = 0; i < N; ++i) {
      int r = 0;
      for (int b = 0; b < 5; ++b) r |= ((i >> b) & 1) << (4 - b);
      out.rev[i] = r;
    }
    return out;
  }();
  return tables;
}

// Along the row index: whole rows are butterflied at once, which keeps the inner loop on
// contiguous memory.
void TransformColumns(TComplex* g, const TTables& tb) {
  for (int i = 0; i < N; ++i) {
    const int r = tb.rev[i];
    if (r > i) std::swap_ranges(g + i * N, g + (i + 1) * N, g + r * N);
  }
  for (int half = 1; half < N; half <<= 1) {
    const int step = N / (2 * half);
    for (int start = 0; start < N; start += 2 * half) {
      for (int k = 0; k < half; ++k) {
        const TComplex w = tb.w[k * step];
        TComplex* a = g + (start + k) * N;
        TComplex* b = a + half * N;
        for (int j = 0; j < N; ++j) {
          const double tr = w.re * b[j].re - w.im * b[j].im;
          const double ti = w.re * b[j].im + w.im * b[j].re;
          b[j].re = a[j].re - tr;
          b[j].im = a[j].im - ti;
          a[j].re += tr;
          a[j].im += ti;
        }
      }
    }
  }
}

// Along the column index of one row.
void TransformRow(TComplex* x, const TTables& tb) {
  for (int i = 0; i < N; ++i) {
    const int r = tb.rev[i];
    if (r > i) std::swap(x[i], x[r]);
  }
  for (int half = 1; half < N; half <<= 1) {
    const int step = N / (2 * half);
    for (int start = 0; start < N; start += 2 * half) {
      for (int k = 0; k < half; ++k) {
        const TComplex w = tb.w[k * step];
        TComplex& a = x[start + k];
        TComplex& b = x[start + k + half];
        const double tr = w.re * b.re - w.im * b.im;
        const double ti = w.re * b.im + w.im * b.re;
        b.re = a.re - tr;
        b.im = a.im - ti;
        a.re += tr;
        a.im += ti;
      }
    }
  }
}

// (-1)^(i + j): moves the zero wave number from index 16 to the origin.
double Checker(int i, int j) {
  return ((i + j) & 1) != 0 ? -1.0 : 1.0;
}

// Polar Box-Muller on two draws; (0, 0) when the source never gives a usable point.
TComplex GaussianPair(const std::function<int()>& draw, bool* outOfRange, bool* stuck) {
  for (int attempt = 0; attempt < kMaxRejections; ++attempt) {
    int r1 = draw();
    int r2 = draw();
    if (r1 < 0 || r1 > kDrawMax || r2 < 0 || r2 > kDrawMax) {
      *outOfRange = true;
      r1 = std::clamp(r1, 0, kDrawMax);
      r2 = std::clamp(r2, 0, kDrawMax);
    }
    const double x1 = r1 * kDrawScale - 1.0;
    const double x2 = r2 * kDrawScale - 1.0;
    const double q = x1 * x1 + x2 * x2;
    // Integer draws never hit the centre, so q > 0 here.
    if (q < 1.0) {
      const double m = std::sqrt(-2.0 * std::log(q) / q);
      return {x1 * m, x2 * m};
    }
  }
  *stuck = true;
  return {};
}

// Phillips spectrum with the exp(-|k|) damping of short waves.
double Phillips(double kx, double kz, double wx, double wz, double amplitude) {
  const double k2 = kx * kx + kz * kz;
  if (k2 == 0.0) return 0.0;
  const double w2 = wx * wx + wz * wz;
  const double lw = w2 * kInvGravity;
  const double dot = kx * wx + kz * wz;
  return amplitude * std::exp(-std::sqrt(k2)) * std::exp(-1.0 / (k2 * (lw * lw))) / (k2 * k2) *
         (dot * dot) / (k2 * w2);
}

// Saturates to the single range: a huge but finite choppiness or height scale must not
// turn into an infinity (or an undefined conversion) in the vertex buffer.
float ToSingle(double v) {
  if (std::isnan(v)) return 0.0f;
  return static_cast<float>(
      std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

template <typename T>
void Put(unsigned char* dest, size_t offset, T value) {
  std::memcpy(dest + offset, &value, sizeof value);
}

}  // namespace

void Transform2D(TWaveGrid& grid) {
  const TTables& tb = Tables();
  TransformColumns(grid.data(), tb);
  for (int i = 0; i < N; ++i) TransformRow(grid.data() + i * N, tb);
}

TOceanWaveField::TOceanWaveField() {
  FillTable();
}

void TOceanWaveField::FillTable() {
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) {
      TWaveVector& r = table_[i * N + j];
      r.kx = (i - N / 2) * kDeltaK;
      r.kz = (j - N / 2) * kDeltaK;
      r.k2 = r.kx * r.kx + r.kz * r.kz;
      r.length = std::sqrt(r.k2);
      dirX_[i * N + j] = r.length == 0.0 ? 0.0 : r.kx / r.length;
      dirZ_[i * N + j] = r.length == 0.0 ? 0.0 : r.kz / r.length;
    }
  }
  // Equal frequencies are found by exact comparison, so sharing them changes no result.
  for (int n = 0; n < kTimedCells; ++n) omegas_[n] = std::sqrt(kGravity * table_[n].length);
  std::array<double, kTimedCells> perCell = omegas_;
  std::sort(omegas_.begin(), omegas_.end());
  omegaCount_ = static_cast<int>(std::unique(omegas_.begin(), omegas_.end()) - omegas_.begin());
  for (int n = 0; n < kTimedCells; ++n) {
    const auto at = std::lower_bound(omegas_.begin(), omegas_.begin() + omegaCount_, perCell[n]);
    omegaOf_[n] = static_cast<uint16_t>(at - omegas_.begin());
  }
}

void TOceanWaveField::InitSpectrum(const std::function<int()>& draw) {
  FillTable();
  h0_.fill({});
  t_ = 0.0;
  if (!draw) {
    TLog::Instance().Write("Ocean wave field: no random source, the sea stays flat");
    return;
  }
  bool outOfRange = false;
  bool stuck = false;
  bool badSpectrum = false;
  for (int n = 0; n < kWaveCells; ++n) {
    const TComplex g = GaussianPair(draw, &outOfRange, &stuck);
    double e = Phillips(table_[n].kx, table_[n].kz, windX, windZ, static_cast<double>(A));
    if (!std::isfinite(e) || e < 0.0) {
      badSpectrum = true;
      e = 0.0;
    }
    const double root = std::sqrt(e);
    h0_[n] = {kInvSqrt2 * g.re * root, kInvSqrt2 * g.im * root};
  }
  if (outOfRange) TLog::Instance().Write("Ocean wave field: random draws outside 0..32767 clamped");
  if (stuck) {
    TLog::Instance().Write("Ocean wave field: random source never accepted, some waves left out");
  }
  if (badSpectrum) {
    TLog::Instance().Write(
        "Ocean wave field: amplitude %g or wind (%g, %g) unusable, waves left out",
        static_cast<double>(A), windX, windZ);
  }
}

double TOceanWaveField::SafeDt(float dt) {
  const double d = dt;
  const bool bad = !std::isfinite(d) || d < 0.0;
  if (bad && !badDt_) TLog::Instance().Write("Ocean wave field: frame time %g ignored", d);
  badDt_ = bad;
  return bad ? 0.0 : d;
}

double TOceanWaveField::SafeLambda() {
  const double v = lambda;
  const bool bad = !std::isfinite(v);
  if (bad && !badLambda_) TLog::Instance().Write("Ocean wave field: choppiness %g taken as 0", v);
  badLambda_ = bad;
  return bad ? 0.0 : v;
}

double TOceanWaveField::SafeScale() {
  const double v = scale_height;
  const bool bad = !std::isfinite(v);
  if (bad && !badScale_) TLog::Instance().Write("Ocean wave field: height scale %g taken as 0", v);
  badScale_ = bad;
  return bad ? 0.0 : v;
}

void TOceanWaveField::Step(float dt) {
  const double next = t_ + SafeDt(dt);
  if (next <= kMaxTime) t_ = next;
  const double lam = SafeLambda();
  const double s = SafeScale();

  for (int u = 0; u < omegaCount_; ++u) {
    const double phase = omegas_[u] * t_;
    cosines_[u] = std::cos(phase);
    sines_[u] = std::sin(phase);
  }

  // Time spectrum. Rows 17..31 only receive the exchanged values written for their partner
  // elements; row 16 takes row 15's partner writes first and then its own values.
  for (int i = 0; i <= N / 2; ++i) {
    for (int j = 0; j < N; ++j) {
      const int n = i * N + j;
      const int partner = (N - 1 - i) * N + (N - 1 - j);
      const double a = h0_[n].re, b = h0_[n].im;
      const double ap = h0_[partner].re, bp = h0_[partner].im;
      const double c = cosines_[omegaOf_[n]];
      const double sn = sines_[omegaOf_[n]];
      const double re = c * (a + ap) + sn * (b - bp);
      const double im = c * (b - bp) + sn * (a - ap);
      H_[n] = {re, im};
      if (i < N / 2) H_[partner] = {im, re};
    }
  }

  // Displacement spectra from the second component of H.
  for (int n = 0; n < kWaveCells; ++n) {
    if (table_[n].length == 0.0) {
      DX_[n] = {};
      DZ_[n] = {};
    } else {
      DX_[n] = {0.0, -dirX_[n] * H_[n].im};
      DZ_[n] = {0.0, -dirZ_[n] * H_[n].im};
    }
  }

  Transform2D(DX_);
  Transform2D(DZ_);
  Transform2D(H_);
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) {
      const int n = i * N + j;
      const double sign = Checker(i, j);
      const double f = lam * sign;
      DX_[n].re *= f;
      DX_[n].im *= f;
      DZ_[n].re *= f;
      DZ_[n].im *= f;
      H_[n].re *= sign;
      // The second components carry the displacements.
      P_[n] = {kSpacing * i + DX_[n].im, kSpacing * j + DZ_[n].im};
    }
  }

  // Grid normals; the last row and column repeat the first ones rather than differencing
  // across the seam.
  for (int i = 0; i < N - 1; ++i) {
    for (int j = 0; j < N - 1; ++j) {
      const double h = H_[i * N + j].re;
      const double dx = s * (H_[(i + 1) * N + j].re - h);
      const double dz = s * (H_[i * N + j + 1].re - h);
      NG_[i * N + j] = {-4.0 * dx, -4.0 * dz, 16.0};
    }
  }
  for (int i = 0; i < N; ++i) NG_[i * N + N - 1] = NG_[i * N];
  for (int j = 0; j < N; ++j) NG_[(N - 1) * N + j] = NG_[j];

  // Output grid with the tiling copies.
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) {
      const int n = i * N + j;
      V_[i * VN + j] = {P_[n].x, P_[n].z, H_[n].re};
      NV_[i * VN + j] = NG_[n];
    }
  }
  for (int j = 0; j < N; ++j) {
    V_[N * VN + j] = V_[j];
    V_[N * VN + j].x += kWavePatchLength;
    NV_[N * VN + j] = NV_[j];
  }
  for (int i = 0; i < N; ++i) {
    V_[i * VN + N] = V_[i * VN];
    V_[i * VN + N].z += kWavePatchLength;
    NV_[i * VN + N] = NV_[i * VN];
  }
  V_[N * VN + N] = V_[0];
  V_[N * VN + N].x += kWavePatchLength;
  V_[N * VN + N].z += kWavePatchLength;
  NV_[N * VN + N] = NV_[0];
}

void TOceanWaveField::WriteVertices(void* locked, bool shaderPath) const {
  if (locked == nullptr) return;
  // The locked memory carries no type of ours; bytes are copied in.
  auto* out = static_cast<unsigned char*>(locked);
  const double s = std::isfinite(scale_height) ? static_cast<double>(scale_height) : 0.0;
  const uint32_t colour = shaderPath ? 0xFFFFFFFFu : 0xFFAAAAFFu;
  const float f = shaderPath ? 0.09375f : 0.9375f;
  for (int i = 0; i < VN; ++i) {
    for (int j = 0; j < VN; ++j) {
      const int n = i * VN + j;
      const TTriple& p = V_[n];
      const double nx = NV_[n].x;
      const double nz = NV_[n].z;
      const double m = 1.0 / std::sqrt(nx * nx + nz * nz + 36.0);
      unsigned char* dest = out + static_cast<size_t>(n) * sizeof(TOceanVertex);
      // Field by field: a whole-vertex copy from the stack stalls on store forwarding.
      Put(dest, offsetof(TOceanVertex, x), ToSingle(p.x));
      Put(dest, offsetof(TOceanVertex, y), ToSingle(p.height * s));
      Put(dest, offsetof(TOceanVertex, z), ToSingle(p.z));
      Put(dest, offsetof(TOceanVertex, nx), ToSingle(nx * m));
      Put(dest, offsetof(TOceanVertex, ny), ToSingle(6.0 * m));
      Put(dest, offsetof(TOceanVertex, nz), ToSingle(nz * m));
      Put(dest, offsetof(TOceanVertex, colour), colour);
      Put(dest, offsetof(TOceanVertex, u), static_cast<float>(i) * f);
      Put(dest, offsetof(TOceanVertex, v), static_cast<float>(j) * f);
    }
  }
}

void TOceanWaveField::WriteIndices(uint16_t* locked) {
  if (locked == nullptr) return;
  uint16_t* out = locked;
  for (int e = 0; e < N; ++e) {
    for (int k = 0; k < N; ++k) {
      const auto v = static_cast<uint16_t>(e * VN + k);
      const uint16_t tri[6] = {v, static_cast<uint16_t>(v + 1),  static_cast<uint16_t>(v + 34),
                               v, static_cast<uint16_t>(v + 34), static_cast<uint16_t>(v + 33)};
      std::memcpy(out, tri, sizeof tri);
      out += 6;
    }
  }
}

}  // namespace kelvo::ocean

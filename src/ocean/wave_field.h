#pragma once
// TOceanWaveField: the FFT wave field of one ocean patch. A Phillips spectrum on a 32 x 32
// grid of wave vectors is drawn once, advanced in time every step and brought back to
// space as heights and choppy horizontal displacements on a 33 x 33 vertex grid whose last
// row and column repeat the first ones 128 units further on, so patches tile.
//
// Plain double-precision arithmetic, no device: only WriteVertices touches a (locked)
// vertex buffer. Nothing is allocated after construction.
//
// Values coming from scene files are not trusted: a negative or non-finite frame time does
// not advance the clock, a non-finite `lambda` or `scale_height` counts as 0 for that
// step, and the vertex buffer only ever receives finite singles.

#include <array>
#include <cstdint>
#include <functional>

namespace kelvo::ocean {

// One vertex of the ocean patch in the lit layout (FVF 0x152): position, normal, D3DCOLOR,
// one texture-coordinate pair; 36 bytes.
struct TOceanVertex {
  float x = 0, y = 0, z = 0;
  float nx = 0, ny = 0, nz = 0;
  uint32_t colour = 0;
  float u = 0, v = 0;
};
static_assert(sizeof(TOceanVertex) == 36);

struct TComplex {
  double re = 0;
  double im = 0;
};

inline constexpr int kWaveN = 32;                         // spectrum and patch points per side
inline constexpr int kWaveCells = kWaveN * kWaveN;        // element (i, j) at i * 32 + j
inline constexpr int kWaveVN = kWaveN + 1;                // output grid points per side
inline constexpr int kWaveVertices = kWaveVN * kWaveVN;   // 1089, vertex (i, j) at i * 33 + j
inline constexpr int kWaveIndices = kWaveN * kWaveN * 6;  // 6144: 2048 triangles
inline constexpr double kWavePatchLength = 128.0;

using TWaveGrid = std::array<TComplex, kWaveCells>;

// out(p, q) = sum over i, j of in(i, j) * exp(+2 pi sqrt(-1) (i p + j q) / 32), in place,
// not normalised.
void Transform2D(TWaveGrid& grid);

class TOceanWaveField {
 public:
  struct TWaveVector {
    double kx = 0, kz = 0, length = 0, k2 = 0;
  };
  // Grid triples in the order (x, z, height) as the wave field keeps them.
  struct TTriple {
    double x = 0, z = 0, height = 0;
  };
  struct TPair {
    double x = 0, z = 0;
  };

  TOceanWaveField();

  // Set by the node: spectrum amplitude and wind before InitSpectrum, choppiness and
  // height scale before every Step (they take effect in the next step).
  float A = 0.00035f;
  double windX = 0.0;
  double windZ = 7.0;
  float lambda = 0.4f;
  float scale_height = 0.25f;

  // Fills the wave-vector table and `h0` from `draw`, which returns integers 0..32767 (the
  // run's shared generator); the clock starts again at 0. An empty source leaves `h0` zero.
  void InitSpectrum(const std::function<int()>& draw);
  // Advances the clock by dt seconds and recomputes every grid from `h0`.
  void Step(float dt);
  // 1089 TOceanVertex row by row into a locked buffer (does nothing for null).
  // `shaderPath`: white and three texture repeats per patch; otherwise a blue tint and
  // thirty repeats for the foam-only look.
  void WriteVertices(void* locked, bool shaderPath) const;
  // The 6144 indices of the patch's 2048 triangles (does nothing for null).
  static void WriteIndices(uint16_t* locked);

  double t() const { return t_; }
  const std::array<TWaveVector, kWaveCells>& table() const { return table_; }
  const TWaveGrid& h0() const { return h0_; }
  // After a step: heights in the first components of H, displacements in the second
  // components of DX and DZ.
  const TWaveGrid& H() const { return H_; }
  const TWaveGrid& DX() const { return DX_; }
  const TWaveGrid& DZ() const { return DZ_; }
  const std::array<TPair, kWaveCells>& P() const { return P_; }
  const std::array<TTriple, kWaveCells>& NG() const { return NG_; }
  const std::array<TTriple, kWaveVertices>& V() const { return V_; }
  const std::array<TTriple, kWaveVertices>& NV() const { return NV_; }

 private:
  void FillTable();
  // Each returns the value to use this step; a hostile one is logged when it first shows.
  double SafeDt(float dt);
  double SafeLambda();
  double SafeScale();

  double t_ = 0;
  std::array<TWaveVector, kWaveCells> table_;
  // Per element, kept to spare the step square roots and divisions: kx / |k| and kz / |k|
  // (0 where k = 0).
  std::array<double, kWaveCells> dirX_{};
  std::array<double, kWaveCells> dirZ_{};
  // The time spectrum is evaluated for rows 0..16 only, and their frequencies sqrt(g |k|)
  // repeat many times over: each distinct one gets its cosine and sine once per step.
  static constexpr int kTimedCells = (kWaveN / 2 + 1) * kWaveN;
  std::array<double, kTimedCells> omegas_{};
  std::array<uint16_t, kTimedCells> omegaOf_{};
  int omegaCount_ = 0;
  std::array<double, kTimedCells> cosines_{};
  std::array<double, kTimedCells> sines_{};
  TWaveGrid h0_{};
  TWaveGrid H_{};
  TWaveGrid DX_{};
  TWaveGrid DZ_{};
  std::array<TPair, kWaveCells> P_{};
  std::array<TTriple, kWaveCells> NG_{};
  std::array<TTriple, kWaveVertices> V_{};
  std::array<TTriple, kWaveVertices> NV_{};
  bool badDt_ = false;
  bool badLambda_ = false;
  bool badScale_ = false;
};

}  // namespace kelvo::ocean

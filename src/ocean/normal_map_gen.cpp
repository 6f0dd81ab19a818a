#include "ocean/normal_map_gen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/log.h"

namespace kelvo::ocean {
namespace {

constexpr int kDraws = kNoiseTileCount * kTileValues;
// The constants are the single-precision values the noise and the phases were tuned with.
constexpr float kInvRandomMax = 3.0518509447574615e-05f;  // 1/32767
constexpr float kOneFourteenth = 0.0714285746216774f;
constexpr double kThirdPi = 1.0471975803375244;
constexpr double kTwoThirds = 2.0 / 3.0;
constexpr float kOne = 16384.0f;  // fixed-point 1
constexpr int kRowBytes = kHeightMapSide * 2;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr float kQuadDepth = 0.75f;

inline int Index(int r, int c) {
  return ((r & 15) << 4) | (c & 15);
}

// One octave tile stretched by e = 2^S with wrapping bilinear weights: texel (i, j) is
//   ((e - fi)((e - fj) T(r0, c0) + fj T(r0, c1)) + fi((e - fj) T(r1, c0) + fj T(r1, c1))) >> 2S
// with r0 = (i >> S) mod 16, fi = i mod e and the same for columns. The inner sums depend on
// the tile row and the column only, so they are made once per frame for the 16 tile rows
// and every map row then blends two of them: the same integers for a fraction of the work.
// Tiles stay within about +-16384 (weights 0..1), so no product comes near int32's range.
template <int S>
struct Stretch {
  static constexpr int kE = 1 << S;
  static constexpr int kWidth = kTileSide * kE;

  void Build(const TTile& tile) {
    for (int r = 0; r < kTileSide; ++r) {
      const int32_t* t = tile.data() + r * kTileSide;
      int32_t* out = across.data() + r * kWidth;
      for (int j = 0; j < kWidth; ++j) {
        const int c0 = j >> S;
        const int fj = j & (kE - 1);
        out[j] = (kE - fj) * t[c0] + fj * t[(c0 + 1) & 15];
      }
    }
  }
  void Row(int i, int32_t* out) const {
    const int r0 = (i >> S) & 15;
    const int fi = i & (kE - 1);
    const int32_t* a = across.data() + r0 * kWidth;
    const int32_t* b = across.data() + ((r0 + 1) & 15) * kWidth;
    for (int j = 0; j < kWidth; ++j) out[j] = ((kE - fi) * a[j] + fi * b[j]) >> (2 * S);
  }

  std::array<int32_t, kTileSide * kWidth> across;  // tile row r, map column j
};

}  // namespace

// ---- the steps --------------------------------------------------------------------------

int BuildNoiseTiles(const TRandomDraw& random, std::vector<TTile>* tiles) {
  tiles->assign(kNoiseTileCount, TTile{});
  if (!random) return 0;
  std::vector<float> f(kDraws);
  int clamped = 0;
  for (float& value : f) {
    const int drawn = random();
    const int r = std::clamp(drawn, 0, kRandomMax);
    clamped += r != drawn;
    value = (static_cast<float>(r) * kInvRandomMax - 0.5f) * 4.0f;
  }
  // Smoothed into a separate array: every neighbour is an unsmoothed value.
  for (int n = 0; n < kNoiseTileCount; ++n) {
    const float* t = f.data() + static_cast<size_t>(n) * kTileValues;
    TTile& out = (*tiles)[static_cast<size_t>(n)];
    for (int r = 0; r < kTileSide; ++r) {
      for (int c = 0; c < kTileSide; ++c) {
        const float sum = 6.0f * t[Index(r, c)] + t[Index(r + 1, c)] + t[Index(r - 1, c)] +
                          t[Index(r + 1, c - 1)] + t[Index(r - 1, c - 1)] + t[Index(r + 1, c + 1)] +
                          t[Index(r - 1, c + 1)] + t[Index(r, c - 1)] + t[Index(r, c + 1)];
        out[static_cast<size_t>(Index(r, c))] = static_cast<int32_t>(sum * kOneFourteenth * kOne);
      }
    }
  }
  return clamped;
}

int OctaveWeights(float falloff, int count, std::array<float, kMaxOctaves>* weights) {
  if (!std::isfinite(falloff) || falloff < 0.0f) return -1;
  const int n = std::clamp(count, 0, kMaxOctaves);
  std::array<float, kMaxOctaves> w{};
  float sum = 0.0f;
  for (int o = 0; o < n; ++o) {
    w[static_cast<size_t>(o)] = std::pow(falloff, static_cast<float>(o));
    sum += w[static_cast<size_t>(o)];
  }
  // falloff^0 is 1, so a finite sum is at least 1 and every weight lies in 0..1.
  if (!std::isfinite(sum)) return -1;
  for (int o = 0; o < n; ++o) {
    (*weights)[static_cast<size_t>(o)] = w[static_cast<size_t>(o)] / sum;
  }
  return n;
}

void BuildOctaveTile(const std::vector<TTile>& noise, double tau, float weight, TTile* out) {
  if (noise.size() != kNoiseTileCount) {
    out->fill(0);
    return;
  }
  if (!std::isfinite(tau)) tau = 0.0;
  // Floor rather than truncation: the fraction stays in 0..1 for a negative tau too.
  const double whole = std::floor(tau);
  const double phi = tau - whole;
  double g = std::fmod(whole, 256.0);
  if (g < 0.0) g += 256.0;
  const int first = static_cast<int>(g) & 255;

  // Outside 0..1 (or not a number) a weight could overflow the products below.
  const float w = weight >= 0.0f ? std::min(weight, 1.0f) : 0.0f;
  const double u = static_cast<double>(w * kOne);
  const auto phase = [u](double x) {
    const double s = std::sin(x * kThirdPi);
    return static_cast<int64_t>(kTwoThirds * s * s * u);
  };
  const int64_t a = phase(phi + 2.0);
  const int64_t b = phase(phi + 1.0);
  const int64_t c = phase(phi);

  const TTile& t0 = noise[static_cast<size_t>(first)];
  const TTile& t1 = noise[static_cast<size_t>((first + 1) & 255)];
  const TTile& t2 = noise[static_cast<size_t>((first + 2) & 255)];
  for (size_t k = 0; k < kTileValues; ++k) {
    (*out)[k] =
        static_cast<int32_t>(((t2[k] * c) >> 15) + ((t1[k] * b) >> 15) + ((t0[k] * a) >> 15));
  }
}

// ---- TRippleHeights -----------------------------------------------------------------------

TRippleHeights::TRippleHeights(const TRandomDraw& random)
    : octaves_(kMaxOctaves, TTile{}),
      heights_(static_cast<size_t>(kHeightMapSide) * kHeightMapSide, 0) {
  if (!random) TLog::Instance().Write("%s", "NormalMapGen: no random generator, flat ripples");
  const int clamped = BuildNoiseTiles(random, &noise_);
  if (clamped > 0) {
    TLog::Instance().Write("NormalMapGen: %d random draws outside 0..32767 were clamped", clamped);
  }
}

void TRippleHeights::Advance(float dt) {
  if (!std::isfinite(dt) || dt < 0.0f) {
    if (!warned_dt_) {
      TLog::Instance().Write("NormalMapGen: frame time %g ignored (negative or not finite)",
                             static_cast<double>(dt));
      warned_dt_ = true;
    }
    return;
  }
  time_ += static_cast<double>(dt) * static_cast<double>(time_rate_);
}

void TRippleHeights::SetFalloff(float falloff) {
  if (!std::isfinite(falloff) || falloff < 0.0f) {
    // Owners set this every frame: one line is enough.
    if (!warned_falloff_) {
      TLog::Instance().Write("NormalMapGen: falloff %g ignored, keeping %g",
                             static_cast<double>(falloff), static_cast<double>(falloff_));
      warned_falloff_ = true;
    }
    return;
  }
  falloff_ = falloff;
}

void TRippleHeights::SetOctaveTimeRatio(float ratio) {
  if (!std::isfinite(ratio)) {
    if (!warned_ratio_) {
      TLog::Instance().Write("NormalMapGen: octave time ratio %g ignored, keeping %g",
                             static_cast<double>(ratio), static_cast<double>(octave_time_ratio_));
      warned_ratio_ = true;
    }
    return;
  }
  octave_time_ratio_ = ratio;
}

float TRippleHeights::weight(int octave) const {
  if (octave < 0 || octave >= kMaxOctaves) return 0.0f;
  return weights_[static_cast<size_t>(octave)];
}

void TRippleHeights::Compute() {
  if (octave_count_ < 1) return;
  int n = OctaveWeights(falloff_, octave_count_, &weights_);
  if (n < 0) {
    // Only a falloff whose powers overflow gets here.
    if (!warned_weights_) {
      TLog::Instance().Write("NormalMapGen: falloff %g overflows over %d octaves, using %g",
                             static_cast<double>(falloff_), octave_count_,
                             static_cast<double>(kDefaultFalloff));
      warned_weights_ = true;
    }
    n = OctaveWeights(kDefaultFalloff, octave_count_, &weights_);
  }
  for (int o = 0; o < n; ++o) {
    const double tau = time_ * std::pow(static_cast<double>(octave_time_ratio_), o);
    if (!std::isfinite(tau) && !warned_tau_) {
      TLog::Instance().Write("NormalMapGen: octave %d time is not finite, held at 0", o);
      warned_tau_ = true;
    }
    BuildOctaveTile(noise_, tau, weights_[static_cast<size_t>(o)],
                    &octaves_[static_cast<size_t>(o)]);
  }

  // Octaves 0, 1 and 2 stretched over 128, 64 and 32 texels, octave 3 as it is every 16.
  Stretch<3> first;
  Stretch<2> second;
  Stretch<1> third;
  first.Build(octaves_[0]);
  second.Build(octaves_[1]);
  third.Build(octaves_[2]);
  std::array<int32_t, decltype(first)::kWidth> row0;
  std::array<int32_t, decltype(second)::kWidth> row1;
  std::array<int32_t, decltype(third)::kWidth> row2;
  for (int i = 0; i < kHeightMapSide; ++i) {
    first.Row(i, row0.data());
    second.Row(i, row1.data());
    third.Row(i, row2.data());
    const int32_t* fourth = octaves_[3].data() + (i & 15) * kTileSide;
    int32_t* row = heights_.data() + static_cast<size_t>(i) * kHeightMapSide;
    for (int j = 0; j < kHeightMapSide; ++j) {
      row[j] = fourth[j & 15] + row0[static_cast<size_t>(j)] + row1[static_cast<size_t>(j & 63)] +
               row2[static_cast<size_t>(j & 31)];
    }
  }
}

bool TRippleHeights::WriteTexels(void* rows, int pitch) const {
  if (rows == nullptr || pitch < kRowBytes) return false;
  auto* out = static_cast<uint8_t*>(rows);
  std::array<uint16_t, kHeightMapSide> texels;
  for (int i = 0; i < kHeightMapSide; ++i) {
    const int32_t* row = heights_.data() + static_cast<size_t>(i) * kHeightMapSide;
    for (int j = 0; j < kHeightMapSide; ++j) {
      texels[static_cast<size_t>(j)] =
          static_cast<uint16_t>(static_cast<uint32_t>(row[j]) + 32768u);
    }
    std::memcpy(out + static_cast<size_t>(i) * static_cast<size_t>(pitch), texels.data(),
                kRowBytes);
  }
  return true;
}

// ---- TNormalMapGen ------------------------------------------------------------------------

TNormalMapGen::TNormalMapGen(const TRandomDraw& random, render::TRenderDevice& device,
                             render::TTextureLibrary& textures, render::TVertexBufferPool& pool,
                             render::TEffectLibrary& effects)
    : device_(device), textures_(textures), pool_(pool), effects_(effects), heights_(random) {
  height_texture_ = textures_.CreateRenderTexture(kHeightMapSide, kHeightMapSide,
                                                  render::kKindTexture2D, gfx::Format::L16, false);
  normal_map_ = textures_.CreateRenderTexture(
      kNormalMapSide, kNormalMapSide, render::kKindRenderTarget, gfx::Format::A16B16G16R16, false);
  normal_map_depth_ = textures_.CreateRenderTexture(
      kNormalMapSide, kNormalMapSide, render::kKindDepthSurface, gfx::Format::D24S8, false);
  pool_.CreateVertexBuffer(quad_, pool_.LayoutScreen, 4);
  if (auto* v = static_cast<render::TScreenVertex*>(pool_.LockVertexBuffer(quad_))) {
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) v[i] = {0, 0, 0.99f, 0.5f, kWhite, uv[i][0], uv[i][1]};
    pool_.UnlockVertexBuffer(quad_);
  }
}

void TNormalMapGen::Regenerate() {
  heights_.Compute();
  // A map that could not be uploaded is not drawn: the normal map keeps the last good one.
  if (Upload()) DrawNormalMap();
}

bool TNormalMapGen::Upload() {
  const render::TTextureEntry* entry = textures_.Entry(height_texture_.index);
  if (entry == nullptr || !entry->loaded || entry->texture == nullptr) return false;
  // The library retries a failed texture at a smaller size; 128 rows must fit.
  const bool fits =
      entry->texture->width() >= kHeightMapSide && entry->texture->height() >= kHeightMapSide;
  const gfx::LockedRect locked = fits ? textures_.LockRect(height_texture_, 0) : gfx::LockedRect{};
  const bool written = heights_.WriteTexels(locked.bits, locked.pitch);
  if (locked.bits != nullptr) textures_.UnlockRect(height_texture_, 0);
  if (!written && !warned_upload_) {
    TLog::Instance().Write("NormalMapGen: height texture %dx%d could not take the height map",
                           entry->texture->width(), entry->texture->height());
    warned_upload_ = true;
  }
  return written;
}

void TNormalMapGen::DrawNormalMap() {
  if (device_.device() == nullptr || !textures_.IsLoaded(normal_map_) || !pool_.IsCreated(quad_)) {
    return;
  }
  const render::TEffectRef effect = effects_.FindEffect("normalmapgen");
  const bool room = textures_.StackTop() + 1 < render::TTextureLibrary::kStackDepth;
  if (effect.index < 0 || !room) {
    if (!warned_effect_) {
      TLog::Instance().Write("NormalMapGen: %s, the normal map is not drawn",
                             room ? "effect normalmapgen not loaded" : "render-target stack full");
      warned_effect_ = true;
    }
    return;
  }
  textures_.PushRenderTarget();
  textures_.SetRenderTargets(normal_map_, 0, normal_map_depth_);
  effects_.Begin(effect, "NormalMap");
  pool_.BindVertexBuffer(0, quad_);
  while (effects_.BeginPass(effect)) {
    textures_.SetTexture(0, height_texture_);
    // The whole viewport, which SetRenderTargets made the whole normal map.
    pool_.FillScreenQuad(quad_, 0, 0, 1, 1, kWhite, 0, 0, 1, 1, kQuadDepth);
    device_.DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
    effects_.EndPass(effect);
  }
  effects_.End(effect);
  textures_.PopRenderTarget();
}

}  // namespace kelvo::ocean

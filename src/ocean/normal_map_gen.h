#pragma once
// TNormalMapGen: the ocean's animated ripple normal map. 256 tiles of smoothed noise are
// cross-faded as time runs; octaves of that animated noise at four spatial frequencies sum
// into a 128 x 128 height map every frame, which goes into a 16-bit luminance texture and
// comes out of the "NormalMap" technique of "normalmapgen" as a 256 x 256 normal map.
//
// TRippleHeights is the arithmetic alone and needs no device; TNormalMapGen adds the
// textures, the quad and the pass. After the noise is built everything is integer fixed
// point (16384 stands for 1), so a frame costs little.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "render/effect_library.h"
#include "render/render_device.h"
#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"

namespace kelvo::ocean {

// One random draw of 0..32767; the owner passes the saver's shared generator.
using TRandomDraw = std::function<int()>;

inline constexpr int kNoiseTileCount = 256;
inline constexpr int kTileSide = 16;
inline constexpr int kTileValues = kTileSide * kTileSide;
inline constexpr int kMaxOctaves = 32;
inline constexpr int kHeightMapSide = 128;
inline constexpr int kNormalMapSide = 256;
inline constexpr int kRandomMax = 32767;

// 16 x 16 values, row by row: value (r, c) at r * 16 + c.
using TTile = std::array<int32_t, kTileValues>;

// ---- the steps, free so they can be checked one by one ------------------------------------

// 65536 draws in tile, row, column order, each smoothed with its eight neighbours (wrapping
// inside its tile) into values of -32768..32768. Draws outside 0..32767 are clamped; a
// missing generator gives flat tiles. Returns the number of draws that had to be clamped.
int BuildNoiseTiles(const TRandomDraw& random, std::vector<TTile>* tiles);

// `falloff`^o for o = 0..n-1 with n = min(count, 32), divided by their sum; the rest of
// `weights` is left alone. Returns n (0 for a count below 1), or -1 when the powers are not
// usable (a negative or non-finite falloff, a sum that overflows): weights untouched.
int OctaveWeights(float falloff, int count, std::array<float, kMaxOctaves>* weights);

// The tile of one octave at its own time `tau`: tiles G, G+1 and G+2 (G = floor(tau) mod
// 256) weighted by the three sine phases of the fraction, each product shifted right by 15.
// `weight` is clamped to 0..1 (not a number: 0); a non-finite tau counts as 0.
void BuildOctaveTile(const std::vector<TTile>& noise, double tau, float weight, TTile* out);

// ---- the arithmetic ---------------------------------------------------------------------

class TRippleHeights {
 public:
  static constexpr float kDefaultTimeRate = 1.4f;
  static constexpr float kDefaultFalloff = 0.607f;
  static constexpr float kDefaultOctaveTimeRatio = 1.27f;
  static constexpr int32_t kDefaultOctaveCount = 8;

  // Builds the noise tiles from 65536 draws.
  explicit TRippleHeights(const TRandomDraw& random);

  // time += dt x time rate. A negative or non-finite dt is logged and ignored.
  void Advance(float dt);
  // The octave weights, the octave tiles and the height map for the current time. With an
  // octave count below 1 nothing changes.
  void Compute();
  // The height map as 16-bit texels, (height + 32768) mod 65536, 128 rows of 256 bytes
  // starting `pitch` bytes apart. False (nothing written) for null rows or a short pitch.
  bool WriteTexels(void* rows, int pitch) const;

  // What the owner may change before each Compute. Values that cannot work (non-finite; a
  // negative falloff) are logged (once) and the previous value kept.
  void SetFalloff(float falloff);
  void SetOctaveTimeRatio(float ratio);
  void SetOctaveCount(int32_t count) { octave_count_ = count; }

  double time() const { return time_; }
  float time_rate() const { return time_rate_; }
  float falloff() const { return falloff_; }
  float octave_time_ratio() const { return octave_time_ratio_; }
  int32_t octave_count() const { return octave_count_; }
  float weight(int octave) const;  // 0 outside 0..31
  const TTile& noise(int tile) const { return noise_[static_cast<size_t>(tile & 255)]; }
  const TTile& octave(int o) const { return octaves_[static_cast<size_t>(o & 31)]; }
  // Row i, column j, both taken modulo 128.
  int32_t height(int i, int j) const {
    return heights_[static_cast<size_t>((i & 127) * kHeightMapSide + (j & 127))];
  }

 private:
  std::vector<TTile> noise_;
  std::vector<TTile> octaves_;
  std::vector<int32_t> heights_;
  std::array<float, kMaxOctaves> weights_{};
  double time_ = 0.0;
  float time_rate_ = kDefaultTimeRate;
  float falloff_ = kDefaultFalloff;
  float octave_time_ratio_ = kDefaultOctaveTimeRatio;
  int32_t octave_count_ = kDefaultOctaveCount;
  // Each kind of bad input is logged once per generator.
  bool warned_dt_ = false;
  bool warned_falloff_ = false;
  bool warned_ratio_ = false;
  bool warned_weights_ = false;
  bool warned_tau_ = false;
};

// ---- on the device ----------------------------------------------------------------------

class TNormalMapGen {
 public:
  // Builds the noise, requests the height texture, the normal map and its depth surface and
  // makes the quad. Without a device the textures stay not loaded and nothing is drawn.
  explicit TNormalMapGen(const TRandomDraw& random,
                         render::TRenderDevice& device = render::TRenderDevice::Instance(),
                         render::TTextureLibrary& textures = render::TTextureLibrary::Instance(),
                         render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance(),
                         render::TEffectLibrary& effects = render::TEffectLibrary::Instance());
  TNormalMapGen(const TNormalMapGen&) = delete;
  TNormalMapGen& operator=(const TNormalMapGen&) = delete;

  void Advance(float dt) { heights_.Advance(dt); }
  // The height map for the current time, uploaded, and the normal map drawn from it.
  void Regenerate();

  // What the owner binds as a shader input.
  const render::TTextureRef& NormalMap() const { return normal_map_; }
  const render::TTextureRef& HeightTexture() const { return height_texture_; }
  const render::TTextureRef& NormalMapDepth() const { return normal_map_depth_; }
  int quad() const { return quad_; }

  TRippleHeights& heights() { return heights_; }
  const TRippleHeights& heights() const { return heights_; }

 private:
  bool Upload();  // false when the height texture could not take the map
  void DrawNormalMap();

  render::TRenderDevice& device_;
  render::TTextureLibrary& textures_;
  render::TVertexBufferPool& pool_;
  render::TEffectLibrary& effects_;
  TRippleHeights heights_;
  render::TTextureRef height_texture_;
  render::TTextureRef normal_map_;
  render::TTextureRef normal_map_depth_;
  int quad_ = -1;
  bool warned_upload_ = false;
  bool warned_effect_ = false;
};

}  // namespace kelvo::ocean

#pragma once
// What the camera-facing sprites share (particles, billboards, light flares, the sun): the
// two-triangle quad they are built from, colour bytes as a D3DCOLOR channel takes them,
// and the render states their techniques change, put back after the draw.

#include <array>
#include <cstdint>

#include "platform/gfx/device.h"

namespace kelvo::scene {

struct TSpriteCorner {
  float x, y, u, v;
};

// Two triangles: (-1, -1), (-1, 1), (1, -1) and (1, 1), (1, -1), (-1, 1), in the plane z = 0.
inline constexpr TSpriteCorner kSpriteQuad[6] = {
    {-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, -1, 1, 1}, {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, 1, 0, 0},
};

// The low 8 bits of the integer part; values out of any integer's range give 0.
inline uint32_t LowByte(float value) {
  if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(value)) & 0xFFu;
}

// Depth writes, culling and blending as they were before a sprite draw (a mirror pass may
// have set its own culling), restored when this goes out of scope.
class TSavedSpriteStates {
 public:
  explicit TSavedSpriteStates(gfx::Device* device) : device_(device) {
    for (size_t i = 0; i < kStates.size(); ++i) device_->GetRenderState(kStates[i], &values_[i]);
  }
  ~TSavedSpriteStates() {
    for (size_t i = 0; i < kStates.size(); ++i) device_->SetRenderState(kStates[i], values_[i]);
  }
  TSavedSpriteStates(const TSavedSpriteStates&) = delete;
  TSavedSpriteStates& operator=(const TSavedSpriteStates&) = delete;

 private:
  static constexpr std::array<gfx::RS, 5> kStates = {gfx::RS::ZWriteEnable, gfx::RS::CullMode,
                                                     gfx::RS::AlphaBlendEnable, gfx::RS::SrcBlend,
                                                     gfx::RS::DestBlend};
  gfx::Device* device_;
  std::array<uint32_t, 5> values_{};
};

}  // namespace kelvo::scene

#pragma once
// DeviceTest: a headless 800x600 Device for render tests, with helpers to draw
// pre-transformed quads and make small textures. Creation failures fail the test loudly.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/render_fixture.h"

namespace kelvo::gfx::testing {

// Pre-transformed vertex with colour and one coordinate set.
struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t color;  // D3DCOLOR
  float u, v;
};
inline constexpr uint32_t kScreenVertexFvf =
    FVF::XYZRHW | FVF::Diffuse | (1u << FVF::TexCountShift);

// Transformed vertex with colour.
struct ColorVertex {
  float x, y, z;
  uint32_t color;
};
inline constexpr uint32_t kColorVertexFvf = FVF::XYZ | FVF::Diffuse;

class DeviceTest : public RenderTest {
 protected:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;

  void SetUp() override;
  void TearDown() override;
  // What the device is made with; 800x600 without multisampling unless a test says else.
  virtual PresentParams Params() const;

  Device& device() { return *device_; }
  // The back buffer as drawn, top row first.
  Image Frame() { return device_->ReadBackBuffer(); }

  // Draws the rectangle (x0, y0)-(x1, y1) in screen pixels as a triangle strip, with u, v
  // running 0..1 across it.
  void DrawScreenQuad(float x0, float y0, float x1, float y1, uint32_t color, float z = 0.5f);
  // Stage 0 passes the vertex colour and alpha through; later stages off.
  void UseDiffuseOnly();
  // Transformed triangles from a list of vertices (identity matrices unless set).
  void DrawTriangles(const std::vector<ColorVertex>& vertices);
  // Pre-transformed triangles.
  void DrawScreenTriangles(const std::vector<ScreenVertex>& vertices);
  // A 2D texture of A8R8G8B8 texels given row by row (one level); null on failure.
  Texture* MakeTexture(int width, int height, const std::vector<uint32_t>& argb);

  std::unique_ptr<Device> device_;
  std::vector<Texture*> textures_;  // released at tear-down
};

// Colour channels of a D3DCOLOR as an Rgba8.
inline Rgba8 ToRgba(uint32_t argb) {
  return {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
          static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
}

// Whether two colours differ by at most tolerance in every channel.
bool Near(Rgba8 a, Rgba8 b, int tolerance = 1);

// Pixels of the image equal (within tolerance) to the colour.
int CountPixels(const Image& image, Rgba8 color, int tolerance = 1);

}  // namespace kelvo::gfx::testing

/*
 * Builds a Device on top of the context that RenderTest prepares, and gives tests short ways to
 * draw from memory and to make textures. SetUp hands the context to the device, with parameters
 * from the virtual Params, so derived fixtures can change them. The draw helpers set the vertex
 * format and then draw, leaving the other states to the test. Textures made here are kept in a
 * list and released through the device before it is destroyed. Near and CountPixels compare what
 * is read back.
 */
#include "platform/gfx/device/device_fixture.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace kelvo::gfx::testing {

void DeviceTest::SetUp() {
  RenderTest::SetUp();
  // A fatal failure in the base SetUp returns only from that function, so it has to be checked
  // here before the context is used.
  if (HasFatalFailure()) return;
  std::string error;
  // Ownership of the context passes to the device, so from here on tests work through device_.
  device_ = Device::Create(std::move(context_), Params(), &error);
  ASSERT_NE(device_, nullptr) << "no device: " << error;
}

PresentParams DeviceTest::Params() const {
  PresentParams params;
  params.width = kWidth;
  params.height = kHeight;
  // With alpha, so tests can read back what blending and stage operations wrote there.
  params.back_buffer_format = Format::A8R8G8B8;
  return params;
}

void DeviceTest::TearDown() {
  // The device is null when SetUp failed. Otherwise the textures go first, since releasing them
  // needs the device.
  if (device_) {
    for (Texture* t : textures_) device_->Release(t);
  }
  device_.reset();
  RenderTest::TearDown();
}

void DeviceTest::DrawScreenQuad(float x0, float y0, float x1, float y1, uint32_t color, float z) {
  // Strip order is top-left, top-right, bottom-left, bottom-right, which makes two triangles
  // sharing a diagonal.
  const ScreenVertex quad[4] = {
      {x0, y0, z, 1, color, 0, 0},
      {x1, y0, z, 1, color, 1, 0},
      {x0, y1, z, 1, color, 0, 1},
      {x1, y1, z, 1, color, 1, 1},
  };
  ASSERT_EQ(device_->SetFVF(kScreenVertexFvf), kOk);
  ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(ScreenVertex)),
            kOk);
}

void DeviceTest::UseDiffuseOnly() {
  device_->SetTextureStageState(0, TSS::ColorOp, static_cast<uint32_t>(TOP::SelectArg1));
  device_->SetTextureStageState(0, TSS::ColorArg1, TA::Diffuse);
  device_->SetTextureStageState(0, TSS::AlphaOp, static_cast<uint32_t>(TOP::SelectArg1));
  device_->SetTextureStageState(0, TSS::AlphaArg1, TA::Diffuse);
}

void DeviceTest::DrawTriangles(const std::vector<ColorVertex>& vertices) {
  ASSERT_EQ(device_->SetFVF(kColorVertexFvf), kOk);
  // The division drops one or two leftover vertices that do not complete a triangle.
  ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleList,
                                     static_cast<uint32_t>(vertices.size() / 3), vertices.data(),
                                     sizeof(ColorVertex)),
            kOk);
}

void DeviceTest::DrawScreenTriangles(const std::vector<ScreenVertex>& vertices) {
  ASSERT_EQ(device_->SetFVF(kScreenVertexFvf), kOk);
  ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleList,
                                     static_cast<uint32_t>(vertices.size() / 3), vertices.data(),
                                     sizeof(ScreenVertex)),
            kOk);
}

Texture* DeviceTest::MakeTexture(int width, int height, const std::vector<uint32_t>& argb) {
  Texture* texture = nullptr;
  if (Failed(
          device_->CreateTexture(width, height, 1, 0, Format::A8R8G8B8, Pool::Managed, &texture))) {
    ADD_FAILURE() << "CreateTexture failed";
    return nullptr;
  }
  // Listed before locking, so that a texture whose lock fails is still released.
  textures_.push_back(texture);
  LockedRect locked;
  if (Failed(texture->LockRect(0, &locked))) {
    ADD_FAILURE() << "LockRect failed";
    return nullptr;
  }
  // Copied row by row because the pitch may exceed width * 4 bytes. The vector must hold at least
  // width * height texels.
  for (int y = 0; y < height; ++y) {
    std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                argb.data() + static_cast<size_t>(y) * width, static_cast<size_t>(width) * 4);
  }
  texture->UnlockRect(0);
  return texture;
}

bool Near(Rgba8 a, Rgba8 b, int tolerance) {
  // The 8-bit channels are promoted to int before subtracting, so 3 - 5 gives -2 and not 254.
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

int CountPixels(const Image& image, Rgba8 color, int tolerance) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += Near(image.At(x, y), color, tolerance);
  }
  return count;
}

}  // namespace kelvo::gfx::testing

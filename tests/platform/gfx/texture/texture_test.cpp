// Textures, render targets and surface copies on a headless device. Contents are read
// straight from GL (glGetTextureSubImage) or from the back buffer and compared with what
// the test wrote or cleared.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/render_fixture.h"

namespace kelvo::gfx {
namespace {

// Gives each test a device with a 64x48 back buffer, built on the base fixture's context. SetUp
// hands that context over to the device, so from then on the tests reach GL through device_.
class TextureTest : public testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // Stops here when the base SetUp failed, because its ASSERT returns only from the base
    // function.
    ASSERT_NE(context_, nullptr);
    PresentParams params;
    params.width = 64;
    params.height = 48;
    std::string error;
    device_ = Device::Create(std::move(context_), params, &error);
    ASSERT_NE(device_, nullptr) << error;
  }
  void TearDown() override {
    // The device goes before the base class finishes, so that its GL objects are released in
    // order.
    device_.reset();
    RenderTest::TearDown();
  }

  // RGBA8 bytes of one level (or cube face), as GL stores them.
  static std::vector<uint8_t> ReadRgba(const BaseTexture* t, int level, int face = 0) {
    // The texel at column x and row y starts at byte (y * w + x) * 4. GL counts the faces of a
    // cube map as layers in this call, so the face goes in as the z offset, with a depth of one.
    // Swizzling does not affect such a read, which is why tests see the stored channels.
    const int w = t->LevelWidth(level), h = t->LevelHeight(level);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureSubImage(t->gl_name(), level, 0, 0, face, w, h, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                         static_cast<GLsizei>(out.size()), out.data());
    return out;
  }

  std::unique_ptr<Device> device_;
};

TEST_F(TextureTest, LockedBytesArriveInDirect3DChannelOrder) {
  struct Case {
    Format format;
    std::vector<uint8_t> texel;  // one texel as Direct3D lays it out
    Rgba8 expect;                // GL's stored channels (before swizzling)
  };
  // In memory the colour formats start with blue, so the first byte, 0x10, is expected in b.
  // Narrow channels widen to the full range: alpha 4 of 15 becomes 4 * 17 = 0x44. The 16-bit red
  // 0xFF00 comes back as 254, which the tolerance of one absorbs.
  const Case cases[] = {
      {Format::A8R8G8B8, {0x10, 0x20, 0x30, 0x40}, {0x30, 0x20, 0x10, 0x40}},
      {Format::R8G8B8, {0x10, 0x20, 0x30}, {0x30, 0x20, 0x10, 0xFF}},
      // 0xF800 is pure red in 5-6-5.
      {Format::R5G6B5, {0x00, 0xF8}, {0xFF, 0x00, 0x00, 0xFF}},
      // 0x801F: alpha bit and pure blue.
      {Format::A1R5G5B5, {0x1F, 0x80}, {0x00, 0x00, 0xFF, 0xFF}},
      // 0x4F00: alpha 4, red 15, green 0, blue 0.
      {Format::A4R4G4B4, {0x00, 0x4F}, {0xFF, 0x00, 0x00, 0x44}},
      {Format::L8, {0x80}, {0x80, 0x00, 0x00, 0xFF}},
      {Format::A16B16G16R16, {0, 0xFF, 0, 0, 0, 0, 0, 0xFF}, {0xFF, 0, 0, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.format));
    Texture* t = nullptr;
    // Three texels wide, so that some rows are not a multiple of four bytes: R8G8B8 takes 9. An
    // upload that assumed GL's default alignment of 4 would read such rows wrongly.
    ASSERT_EQ(device_->CreateTexture(3, 1, 1, 0, c.format, Pool::Managed, &t), kOk);
    LockedRect lr;
    ASSERT_EQ(t->LockRect(0, &lr), kOk);
    // The pitch is exactly the bytes of the texels, 9 for R8G8B8, without padding.
    ASSERT_EQ(lr.pitch, 3 * static_cast<int>(c.texel.size()));
    for (int x = 0; x < 3; ++x)
      std::memcpy(static_cast<uint8_t*>(lr.bits) + x * c.texel.size(), c.texel.data(),
                  c.texel.size());
    ASSERT_EQ(t->UnlockRect(0), kOk);
    const auto rgba = ReadRgba(t, 0);
    for (int x = 0; x < 3; ++x) {
      // All three texels are compared, so a wrong texel size shows as drift along the row.
      EXPECT_NEAR(rgba[x * 4 + 0], c.expect.r, 1) << "x=" << x;
      EXPECT_NEAR(rgba[x * 4 + 1], c.expect.g, 1) << "x=" << x;
      EXPECT_NEAR(rgba[x * 4 + 2], c.expect.b, 1) << "x=" << x;
      EXPECT_NEAR(rgba[x * 4 + 3], c.expect.a, 1) << "x=" << x;
    }
    device_->Release(t);
  }
}

// Reads the swizzle settings themselves and draws nothing. They complement the raw reads elsewhere
// in these tests, which do not pass through the swizzle.
TEST_F(TextureTest, SwizzleMakesLuminanceGreyAndMissingAlphaOne) {
  Texture* t = nullptr;
  ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, Format::X8R8G8B8, Pool::Managed, &t), kOk);
  GLint swizzle[4];
  glGetTextureParameteriv(t->gl_name(), GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  // The unused byte of X8R8G8B8 may hold anything, so sampling must take alpha as one and ignore
  // what is stored.
  EXPECT_EQ(swizzle[3], GL_ONE);
  device_->Release(t);
  ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, Format::A8L8, Pool::Managed, &t), kOk);
  glGetTextureParameteriv(t->gl_name(), GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  // A8L8 is held as two channels, luminance in red and alpha in green. Red, green and blue all
  // read the first, and alpha reads the second.
  EXPECT_EQ(swizzle[0], GL_RED);
  EXPECT_EQ(swizzle[1], GL_RED);
  EXPECT_EQ(swizzle[2], GL_RED);
  EXPECT_EQ(swizzle[3], GL_GREEN);
  device_->Release(t);
}

TEST_F(TextureTest, MipChainAndSubRectangleLock) {
  Texture* t = nullptr;
  // Zero levels asks for the full chain down to 1x1.
  ASSERT_EQ(device_->CreateTexture(8, 4, 0, 0, Format::A8R8G8B8, Pool::Managed, &t), kOk);
  EXPECT_EQ(t->levels(), 4);  // 8x4, 4x2, 2x1, 1x1
  EXPECT_EQ(t->LevelWidth(3), 1);
  // Each side halves and stops at one: the height goes 4, 2, 1, 1, while the width needs one level
  // more to get there.
  EXPECT_EQ(t->LevelHeight(2), 1);
  // The four levels are numbered 0 to 3, so 4 is the first that does not exist.
  EXPECT_EQ(t->GetSurfaceLevel(4), nullptr);
  ASSERT_NE(t->GetSurfaceLevel(1), nullptr);
  EXPECT_EQ(t->GetSurfaceLevel(1)->width(), 4);

  LockedRect whole;
  ASSERT_EQ(t->LockRect(1, &whole), kOk);
  // Level 1 is 4x2 texels of four bytes, 32 bytes in all. Zeroing them gives the later partial
  // write a known background.
  std::memset(whole.bits, 0, 4 * 2 * 4);
  ASSERT_EQ(t->UnlockRect(1), kOk);
  const Rect r{2, 1, 1, 1};
  LockedRect part;
  ASSERT_EQ(t->LockRect(1, &part, &r), kOk);
  // A partial lock points at the first texel of the rectangle inside the same memory: one row of
  // 16 bytes plus two texels of four, 24 bytes in. Comparing with the earlier pointer relies on
  // the level's memory staying in place between locks.
  EXPECT_EQ(static_cast<uint8_t*>(part.bits) - static_cast<uint8_t*>(whole.bits), 1 * 16 + 2 * 4);
  const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  // Writes the single texel of the rectangle. The other seven must keep the zeros of the first
  // lock, which fails if a partial unlock uploads to the wrong place or loses the rest.
  std::memcpy(part.bits, white, 4);
  ASSERT_EQ(t->UnlockRect(1), kOk);
  const auto rgba = ReadRgba(t, 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(rgba[(y * 4 + x) * 4], (x == 2 && y == 1) ? 0xFF : 0) << x << "," << y;
  device_->Release(t);
}

// Checks that each refused call leaves the texture usable: after the second lock is turned down,
// the first one can still be unlocked normally.
TEST_F(TextureTest, LockRules) {
  Texture* t = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, &t), kOk);
  LockedRect lr;
  EXPECT_EQ(t->UnlockRect(0), kInvalidCall);  // never locked
  ASSERT_EQ(t->LockRect(0, &lr), kOk);
  EXPECT_EQ(t->LockRect(0, &lr), kInvalidCall);  // already locked
  EXPECT_EQ(t->UnlockRect(0), kOk);
  EXPECT_EQ(t->LockRect(1, &lr), kInvalidCall);  // no such level
  // Starts inside the 4x4 level but reaches to column and row 5, so checking the corner alone
  // would not be enough.
  const Rect outside{3, 3, 2, 2};
  EXPECT_EQ(t->LockRect(0, &lr, &outside), kInvalidCall);
  device_->Release(t);

  ASSERT_EQ(
      device_->CreateTexture(4, 4, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, &t),
      kOk);
  EXPECT_EQ(t->LockRect(0, &lr), kInvalidCall);  // render targets live on the GPU only
  device_->Release(t);
}

TEST_F(TextureTest, CreationRejectsWhatCannotBeMade) {
  Texture* t = nullptr;
  // One more than the reported limit, so the test holds on any driver.
  const int too_big = static_cast<int>(device_->caps().max_texture_width) + 1;
  struct Case {
    int w, h, levels;
    uint32_t usage;
    Format format;
  };
  const Case bad[] = {
      {0, 4, 1, 0, Format::A8R8G8B8},
      {too_big, 4, 1, 0, Format::A8R8G8B8},
      {4, 4, 4, 0, Format::A8R8G8B8},  // 4x4 has 3 levels
      {4, 4, 1, 0, Format::Unknown},
      {4, 4, 1, 0, Format::D24S8},                      // depth without depth usage
      {4, 4, 1, Usage::RenderTarget, Format::DXT1},     // not renderable
      {4, 4, 1, Usage::DepthStencil, Format::A8R8G8B8}  // colour with depth usage
  };
  for (const Case& c : bad) {
    EXPECT_EQ(device_->CreateTexture(c.w, c.h, c.levels, c.usage, c.format, Pool::Managed, &t),
              kInvalidCall);
    // A failed creation must leave the caller without a texture, so nothing needs releasing in
    // this loop.
    EXPECT_EQ(t, nullptr);
  }
  // Asks the format query about similar combinations. R8G8B8 can be a texture, as the channel
  // order test shows, yet it is not offered as a render target.
  EXPECT_EQ(device_->CheckDeviceFormat(Usage::DepthStencil, ResourceType::Surface, Format::D16),
            kOk);
  EXPECT_EQ(device_->CheckDeviceFormat(Usage::RenderTarget, ResourceType::Texture, Format::L16),
            kOk);
  EXPECT_EQ(device_->CheckDeviceFormat(Usage::RenderTarget, ResourceType::Texture, Format::R8G8B8),
            kNotAvailable);
}

// GL may hold DXT textures as blocks (the driver decodes them) or decoded by us; both
// must give the texels the format defines, also where a level is not a whole block.
TEST_F(TextureTest, CompressedBlocksDecodeAlikeHeldEitherWay) {
  // The texels of a row all have the same colour in these blocks, so one RGBA value per row is
  // enough.
  struct Case {
    Format format;
    std::vector<uint8_t> block;
    uint8_t rows[4][4];  // R, G, B, A of the texels of each row
  };
  // In the four-colour block the two middle colours lie at thirds, 2 * 255 / 3 = 170 and 85; in
  // the three-colour block the middle one is the half, 127. With eight alpha steps, index 2 is 6 *
  // 255 / 7 = 218 and index 7 is 255 / 7 = 36.
  const Case cases[] = {
      // red (0xF800) > blue (0x001F): four colours, row r takes index r.
      {Format::DXT1,
       {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF},
       {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}},
      // blue < red: three colours, index 3 is transparent black.
      {Format::DXT1,
       {0x1F, 0x00, 0x00, 0xF8, 0x00, 0x55, 0xAA, 0xFF},
       {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}},
      // alpha 255 and 0, eight steps: rows take alpha indices 0, 1, 2, 7; colour white.
      {Format::DXT5,
       {255, 0, 0x00, 0x90, 0x24, 0x92, 0xF4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
       {{255, 255, 255, 255}, {255, 255, 255, 0}, {255, 255, 255, 218}, {255, 255, 255, 36}}},
  };
  for (const bool decoded : {false, true}) {
    // Set before the textures of this round are created, so that each of them is held in the
    // chosen way from the start.
    device_->set_decodes_compressed(decoded);
    if (!decoded && Failed(device_->CheckDeviceFormat(0, ResourceType::Texture, Format::DXT1)))
      continue;  // without S3TC only our own decoding can hold them
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (decoded ? "decoded" : "blocks") << " format "
                                        << static_cast<int>(c.format));
      Texture* t = nullptr;
      // Neither 6x6 nor the 3x3 level below it is a multiple of four, so both have blocks that
      // stick out over the edge.
      ASSERT_EQ(device_->CreateTexture(6, 6, 2, 0, c.format, Pool::Managed, &t), kOk);
      for (int level = 0; level < 2; ++level) {
        LockedRect lr;
        ASSERT_EQ(t->LockRect(level, &lr), kOk);
        // Six texels need two blocks in each direction, so four in all; the 3x3 level fits in one.
        const int blocks = level == 0 ? 4 : 1;
        // Writes the blocks one after the other, which relies on the rows of blocks having no
        // padding between them.
        for (int i = 0; i < blocks; ++i)
          std::memcpy(static_cast<uint8_t*>(lr.bits) + i * c.block.size(), c.block.data(),
                      c.block.size());
        ASSERT_EQ(t->UnlockRect(level), kOk);
      }
      for (int level = 0; level < 2; ++level) {
        const int w = t->LevelWidth(level);
        const auto rgba = ReadRgba(t, level);
        // The levels are square, so w serves as the height too. Every block is the same and four
        // rows high, so row 5 of the large level must look like row 1 of the block.
        for (int y = 0; y < w; ++y)
          for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 4; ++ch)
              ASSERT_NEAR(rgba[(y * w + x) * 4 + ch], c.rows[y % 4][ch], 1)
                  << "level " << level << " x " << x << " y " << y << " channel " << ch;
      }
      device_->Release(t);
    }
  }
}

// Gives each face and each slice a value of its own, so data that lands in the wrong layer is
// recognised by its number.
TEST_F(TextureTest, CubeFacesAndVolumeSlicesLandWhereLocked) {
  CubeTexture* cube = nullptr;
  ASSERT_EQ(device_->CreateCubeTexture(2, 1, 0, Format::A8R8G8B8, Pool::Managed, &cube), kOk);
  for (int f = 0; f < 6; ++f) {
    LockedRect lr;
    ASSERT_EQ(cube->LockRect(static_cast<CubeFace>(f), 0, &lr), kOk);
    // Fills both rows of the 2x2 face, with values from 10 to 60. All bytes of a face are equal,
    // so the channel order plays no part in the check.
    std::memset(lr.bits, 10 * (f + 1), 2 * lr.pitch);
    ASSERT_EQ(cube->UnlockRect(static_cast<CubeFace>(f), 0), kOk);
  }
  // Read back only after all six faces are written, so a face that overwrote another one is
  // noticed.
  for (int f = 0; f < 6; ++f) EXPECT_EQ(ReadRgba(cube, 0, f)[0], 10 * (f + 1)) << "face " << f;
  EXPECT_NE(cube->GetCubeMapSurface(CubeFace::NegativeZ, 0), nullptr);
  device_->Release(cube);

  VolumeTexture* volume = nullptr;
  ASSERT_EQ(device_->CreateVolumeTexture(2, 2, 3, 1, 0, Format::L8, Pool::Managed, &volume), kOk);
  LockedBox box;
  ASSERT_EQ(volume->LockBox(0, &box), kOk);
  // L8 has one byte per texel, so a row of the 2x2x3 volume takes 2 bytes and a slice 4, without
  // padding.
  EXPECT_EQ(box.row_pitch, 2);
  EXPECT_EQ(box.slice_pitch, 4);
  for (int z = 0; z < 3; ++z)
    std::memset(static_cast<uint8_t*>(box.bits) + z * box.slice_pitch, 50 * (z + 1), 4);
  ASSERT_EQ(volume->UnlockBox(0), kOk);
  std::vector<uint8_t> red(12);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Fetches the whole volume in one call, 2 * 2 * 3 = 12 bytes, since L8 keeps its value in red.
  glGetTextureImage(volume->gl_name(), 0, GL_RED, GL_UNSIGNED_BYTE, 12, red.data());
  // Index 0 is the first texel of slice 0, index 4 the first of slice 1 and index 11 the last of
  // slice 2.
  EXPECT_EQ(red[0], 50);
  EXPECT_EQ(red[4], 100);
  EXPECT_EQ(red[11], 150);
  device_->Release(volume);
}

TEST_F(TextureTest, RenderTargetClearsAndResetsViewport) {
  Texture* rt = nullptr;
  ASSERT_EQ(
      device_->CreateTexture(16, 8, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, &rt),
      kOk);
  Surface* back = nullptr;
  // Kept so that the surface found after the release can be compared with the original one.
  ASSERT_EQ(device_->GetRenderTarget(0, &back), kOk);
  ASSERT_TRUE(back->is_back_buffer());
  ASSERT_EQ(device_->SetRenderTarget(0, rt->GetSurfaceLevel(0)), kOk);
  Viewport vp;
  ASSERT_EQ(device_->GetViewport(&vp), kOk);
  // The viewport was never set here, so 16x8 can only come from the change of target; the back
  // buffer is 64x48.
  EXPECT_EQ(vp.width, 16u);
  EXPECT_EQ(vp.height, 8u);
  // The colour is packed as ARGB, so this is opaque green, found at byte offset 1 of each texel in
  // the RGBA read.
  ASSERT_EQ(device_->Clear(0, nullptr, kClearColor, 0xFF00FF00, 1.0f, 0), kOk);
  const auto rgba = ReadRgba(rt, 0);
  EXPECT_EQ(rgba[1], 0xFF);
  // The last texel is number 127 and its green byte is at 509. Checking both ends shows that the
  // clear covered the whole target.
  EXPECT_EQ(rgba[(16 * 8 - 1) * 4 + 1], 0xFF);
  EXPECT_EQ(rgba[0], 0x00);

  // Releasing the texture that is the target falls back to the back buffer.
  device_->Release(rt);
  Surface* now = nullptr;
  ASSERT_EQ(device_->GetRenderTarget(0, &now), kOk);
  EXPECT_EQ(now, back);
  // Slot 0 must always have a target, so null is refused there, and slot 1 is refused even with a
  // valid surface.
  EXPECT_EQ(device_->SetRenderTarget(0, nullptr), kInvalidCall);
  EXPECT_EQ(device_->SetRenderTarget(1, back), kInvalidCall);
}

TEST_F(TextureTest, CubeFaceAsRenderTarget) {
  CubeTexture* cube = nullptr;
  ASSERT_EQ(
      device_->CreateCubeTexture(4, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, &cube),
      kOk);
  // Attaches a single face, so the clear that follows must reach only that layer of the cube.
  ASSERT_EQ(device_->SetRenderTarget(0, cube->GetCubeMapSurface(CubeFace::PositiveY, 0)), kOk);
  ASSERT_EQ(device_->Clear(0, nullptr, kClearColor, 0xFFFF0000, 1.0f, 0), kOk);
  EXPECT_EQ(ReadRgba(cube, 0, 2)[0], 0xFF);  // +Y is layer 2
  // The neighbouring layer must not take the red, as it would if the whole cube were attached or
  // the face index were off by one.
  EXPECT_EQ(ReadRgba(cube, 0, 3)[0], 0x00);
  // Puts the back buffer back before the release, so the cube is no longer the target when it
  // goes.
  ASSERT_EQ(device_->SetRenderTarget(0, device_->GetBackBuffer()), kOk);
  device_->Release(cube);
}

TEST_F(TextureTest, StretchFromBackBufferAndBetweenTargets) {
  // Left half red, right half blue.
  ASSERT_EQ(device_->Clear(0, nullptr, kClearColor, 0xFF0000FF, 1.0f, 0), kOk);
  const Rect left{0, 0, 32, 48};
  // Has to follow the full blue clear, which would otherwise wipe out the red half. The count of
  // one goes with the single rectangle.
  ASSERT_EQ(device_->Clear(1, &left, kClearColor, 0xFFFF0000, 1.0f, 0), kOk);

  Texture* half = nullptr;
  ASSERT_EQ(device_->CreateTexture(32, 24, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default,
                                   &half),
            kOk);
  // Null rectangles stand for the whole surfaces, so 64x48 shrinks to 32x24. The colour edge at
  // column 32 lands exactly on column 16, so linear filtering does not blend red and blue at the
  // probed corners.
  ASSERT_EQ(device_->StretchRect(device_->GetBackBuffer(), nullptr, half->GetSurfaceLevel(0),
                                 nullptr, Filter::Linear),
            kOk);
  auto rgba = ReadRgba(half, 0);
  EXPECT_EQ(rgba[0], 0xFF);  // top-left red
  EXPECT_EQ(rgba[2], 0x00);
  EXPECT_EQ(rgba[(31) * 4 + 2], 0xFF);       // top-right blue
  EXPECT_EQ(rgba[(23 * 32) * 4 + 0], 0xFF);  // bottom-left red

  Texture* other = nullptr;
  ASSERT_EQ(
      device_->CreateTexture(8, 8, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, &other),
      kOk);
  // Columns 16 to 31 are the blue half of the small copy. Ignoring the source rectangle would
  // bring red into the first column.
  const Rect right_part{16, 0, 16, 24};
  ASSERT_EQ(device_->StretchRect(half->GetSurfaceLevel(0), &right_part, other->GetSurfaceLevel(0),
                                 nullptr, Filter::Point),
            kOk);
  rgba = ReadRgba(other, 0);
  EXPECT_EQ(rgba[2], 0xFF);
  // Texel 63 is the last of the 8x8 target, so both corners are blue only if the part was
  // stretched over all of it.
  EXPECT_EQ(rgba[(63) * 4 + 2], 0xFF);

  // Copies into a plain texture, of depth, or with a rectangle outside fail.
  Texture* plain = nullptr;
  // Created without render target usage, which is what makes it unusable as a destination,
  // although its format and size are fine.
  ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, Format::A8R8G8B8, Pool::Managed, &plain), kOk);
  EXPECT_EQ(device_->StretchRect(half->GetSurfaceLevel(0), nullptr, plain->GetSurfaceLevel(0),
                                 nullptr, Filter::Linear),
            kInvalidCall);
  // Reaches to column 38 of a surface that is 32 wide. It is refused as a whole and not clipped.
  const Rect beyond{30, 0, 8, 8};
  EXPECT_EQ(device_->StretchRect(half->GetSurfaceLevel(0), &beyond, other->GetSurfaceLevel(0),
                                 nullptr, Filter::Linear),
            kInvalidCall);
  device_->Release(plain);
  device_->Release(other);
  device_->Release(half);
}

TEST_F(TextureTest, DepthSurfaceJoinsATextureTarget) {
  Texture* rt = nullptr;
  Surface* depth = nullptr;
  ASSERT_EQ(
      device_->CreateTexture(8, 8, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, &rt),
      kOk);
  ASSERT_EQ(device_->CreateDepthStencilSurface(8, 8, Format::D16, 0, &depth), kOk);
  Surface* old_depth = nullptr;
  // Remembered so that the device's own depth surface can be put back at the end.
  ASSERT_EQ(device_->GetDepthStencilSurface(&old_depth), kOk);
  ASSERT_EQ(device_->SetRenderTarget(0, rt->GetSurfaceLevel(0)), kOk);
  ASSERT_EQ(device_->SetDepthStencilSurface(depth), kOk);
  // Clearing depth together with colour succeeds only with a depth surface that goes with the 8x8
  // target.
  EXPECT_EQ(device_->Clear(0, nullptr, kClearColor | kClearDepth, 0xFF123456, 0.5f, 0), kOk);
  // Makes the framebuffer for the current targets the bound one, so that the query below inspects
  // that framebuffer and not one left from earlier work.
  device_->BindTargets();
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  GLint type = 0;
  glGetNamedFramebufferAttachmentParameteriv(static_cast<GLuint>(bound), GL_DEPTH_ATTACHMENT,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  // The depth surface is not a texture, so it shows up as a renderbuffer, while the colour
  // attachment of the same framebuffer is a texture level.
  EXPECT_EQ(type, GL_RENDERBUFFER);
  // A colour surface cannot serve as depth. The refused call must leave the current depth surface
  // set, which the release below depends on.
  EXPECT_EQ(device_->SetDepthStencilSurface(rt->GetSurfaceLevel(0)), kInvalidCall);
  // Releasing the current depth surface leaves the device without one.
  device_->Release(depth);
  Surface* now = nullptr;
  // Unlike the render target, which falls back to the back buffer, depth has no fallback, so the
  // query reports that there is none and hands out null.
  EXPECT_EQ(device_->GetDepthStencilSurface(&now), kNotAvailable);
  EXPECT_EQ(now, nullptr);
  // Both original surfaces are restored before the texture is released, so the device ends with
  // the pair it started with.
  ASSERT_EQ(device_->SetRenderTarget(0, device_->GetBackBuffer()), kOk);
  ASSERT_EQ(device_->SetDepthStencilSurface(old_depth), kOk);
  device_->Release(rt);
}

TEST_F(TextureTest, TargetsWithoutAlphaKeepAlphaAtOne) {
  // The layout has to match the vertex format set below: four floats for the transformed position,
  // then the packed colour, 20 bytes with no gaps.
  struct Vertex {
    float x, y, z, rhw;
    uint32_t argb;
  };
  // The positions are already in pixels, so the strip covers columns and rows 0 to 8 whatever the
  // size of the target. The colour is red with alpha 0x40.
  const Vertex quad[4] = {{0, 0, 0.5f, 1, 0x40FF0000},
                          {8, 0, 0.5f, 1, 0x40FF0000},
                          {0, 8, 0.5f, 1, 0x40FF0000},
                          {8, 8, 0.5f, 1, 0x40FF0000}};
  struct Case {
    Format format;
    uint8_t cleared_alpha, drawn_alpha;
  };
  // With an alpha channel the target stores what it is given, 0x20 from the clear and then 0x40
  // from the quad. Without one, both have to read back as 0xFF.
  const Case cases[] = {{Format::A8R8G8B8, 0x20, 0x40}, {Format::X8R8G8B8, 0xFF, 0xFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.format));
    Texture* rt = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, Usage::RenderTarget, c.format, Pool::Default, &rt),
              kOk);
    ASSERT_EQ(device_->SetRenderTarget(0, rt->GetSurfaceLevel(0)), kOk);
    ASSERT_EQ(device_->Clear(0, nullptr, kClearColor, 0x20000000, 1.0f, 0), kOk);
    EXPECT_EQ(ReadRgba(rt, 0)[3], c.cleared_alpha);
    // Depth testing is off, so the quad is drawn whatever the depth buffer holds.
    ASSERT_EQ(device_->SetRenderState(RS::ZEnable, 0), kOk);
    ASSERT_EQ(
        device_->SetTextureStageState(0, TSS::ColorOp, static_cast<uint32_t>(TOP::SelectArg1)),
        kOk);
    // Colour and alpha both come straight from the vertex, so no texture is needed and the quad's
    // 0x40 is the alpha that reaches the target.
    ASSERT_EQ(device_->SetTextureStageState(0, TSS::ColorArg1, TA::Diffuse), kOk);
    ASSERT_EQ(device_->SetTextureStageState(0, TSS::AlphaArg1, TA::Diffuse), kOk);
    ASSERT_EQ(device_->SetFVF(FVF::XYZRHW | FVF::Diffuse), kOk);
    ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(Vertex)), kOk);
    const auto rgba = ReadRgba(rt, 0);
    // Red shows that the quad was really drawn over the black clear; without it the alpha check
    // could pass on the X8R8G8B8 target from the clear alone.
    EXPECT_EQ(rgba[0], 0xFF);
    EXPECT_EQ(rgba[3], c.drawn_alpha);
    ASSERT_EQ(device_->SetRenderTarget(0, device_->GetBackBuffer()), kOk);
    device_->Release(rt);
  }
  // The default back buffer is X8R8G8B8: what is read back from it is opaque.
  ASSERT_EQ(device_->Clear(0, nullptr, kClearColor, 0x00000000, 1.0f, 0), kOk);
  // Uses the render states and vertex format left by the loop, so they must still be in force
  // here.
  ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(Vertex)), kOk);
  const Image frame = device_->ReadBackBuffer();
  // The pixel at 0, 0 lies under the quad with alpha 0x40 and the one at 20, 20 was only cleared
  // with alpha 0, so drawing and clearing are both covered.
  EXPECT_EQ(frame.At(0, 0).a, 0xFF);
  EXPECT_EQ(frame.At(20, 20).a, 0xFF);
}

}  // namespace
}  // namespace kelvo::gfx

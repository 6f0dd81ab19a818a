// TRenderDevice's texture creation from files and memory: the kind reported for each
// image, and failures for missing files and bad bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gfx/render_fixture.h"
#include "platform/image/image.h"
#include "platform/image/image_files.h"
#include "render/fake_gfx_system.h"
#include "render/render_device.h"

namespace kelvo::render {
namespace {

using image::testing::MakeDds;

// Runs TRenderDevice on a fake system that lists one adapter but makes a real device, using the
// context set up by RenderTest. The textures in these tests are therefore really created.
class RenderDeviceTextureTest : public gfx::testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // setup would go on with no usable context.
    if (HasFatalFailure()) return;
    auto system = std::make_unique<testing::FakeGfxSystem>();
    testing::FakeAdapter adapter;
    // SelectMode below asks for 800x600, so the adapter has to offer it.
    adapter.x8r8g8b8_modes = testing::FakeGfxSystem::Modes(gfx::Format::X8R8G8B8, {{800, 600}});
    adapter.caps.dev_caps = gfx::kDevCapsHwTransformAndLight;
    system->adapters = {adapter};
    system->make_real_device = true;
    // The context moves into the system, and the system into the device, so this fixture's
    // context_ has been given away from here on.
    system->context = std::move(context_);
    ASSERT_EQ(device_.CreateAndEnumerate(std::move(system)), gfx::kOk);
    device_.SelectMode(800, 600, 32, 0);
    ASSERT_EQ(device_.CreateDevice(nullptr), 0);
  }

  void TearDown() override {
    // The device goes first, while what the base fixture set up is still there.
    device_.Shutdown();
    RenderTest::TearDown();
  }

  TRenderDevice device_;
};

// The kind must be 0 for a plain picture, 1 for a cube and 2 for a volume. The data matches each
// shape at one byte per texel: six bytes for six 1x1 faces, three for three slices.
TEST_F(RenderDeviceTextureTest, KindFollowsTheImage) {
  struct Case {
    std::vector<uint8_t> file;
    int kind;
  } cases[] = {
      {image::testing::WritePicture(image::testing::PictureType::Tga, 2, 2, 4,
                                    std::vector<uint32_t>(4, 0x80FF0000)),
       0},
      {MakeDds({.width = 1, .height = 1, .caps2 = image::testing::kCubeAllFaces},
               image::testing::kDdsL8, std::vector<uint8_t>(6, 7)),
       1},
      {MakeDds({.width = 1, .height = 1, .depth = 3}, image::testing::kDdsL8,
               std::vector<uint8_t>(3, 7)),
       2},
  };
  for (const Case& c : cases) {
    gfx::BaseTexture* texture = nullptr;
    // Starts at a value no image gives, so a call that never writes the kind fails the check.
    int kind = -1;
    ASSERT_EQ(
        device_.TextureFromMemory(c.file.data(), static_cast<uint32_t>(c.file.size()), 0, 0, 0, 0,
                                  gfx::Format::Unknown, gfx::Pool::Managed, &texture, &kind),
        gfx::kOk);
    EXPECT_EQ(kind, c.kind);
    device_.ReleaseTexture(texture, kind);
  }
}

TEST_F(RenderDeviceTextureTest, FromFileReadsTheWholeFile) {
  const auto png = image::testing::WritePicture(image::testing::PictureType::Png, 3, 1, 3,
                                                {0xFFFF0000, 0xFF00FF00, 0xFF0000FF});
  std::string path = ::testing::TempDir() + "kelvo_image_XXXXXX";
  // mkstemp replaces the XXXXXX in place, so it needs the string's writable buffer, and path then
  // holds the real name.
  const int fd = mkstemp(path.data());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, png.data(), png.size()), static_cast<ssize_t>(png.size()));
  close(fd);

  gfx::BaseTexture* texture = nullptr;
  int kind = -1;
  // Zero width and height take the size from the file, so the width stays 3 and is not rounded to
  // a power of two. The 1 asks for a single level.
  EXPECT_EQ(device_.TextureFromFile(path.c_str(), 0, 0, 1, 0, gfx::Format::Unknown,
                                    gfx::Pool::Managed, &texture, &kind),
            gfx::kOk);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(texture->width(), 3);
  EXPECT_EQ(texture->levels(), 1);
  EXPECT_EQ(texture->format(), gfx::Format::X8R8G8B8);
  device_.ReleaseTexture(texture, kind);
  std::remove(path.c_str());

  // The file is gone now. The texture variable still holds the pointer released above, so the null
  // check below proves that a failed load clears it.
  EXPECT_EQ(device_.TextureFromFile(path.c_str(), 0, 0, 0, 0, gfx::Format::Unknown,
                                    gfx::Pool::Managed, &texture, &kind),
            image::kInvalidData);
  EXPECT_EQ(texture, nullptr);
}

}  // namespace
}  // namespace kelvo::render

// The headless graphics system: its one virtual display, and answers that agree with
// what a headless context of the same GL reports.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/gfx/back_buffer.h"
#include "platform/gfx/system.h"

namespace kelvo::gfx {
namespace {

using Size = std::pair<uint32_t, uint32_t>;

// Collects the sizes one format offers on adapter 0, in enumeration order, so a caller can compare
// order as well as content. The checks are EXPECT because the function returns a value, and
// GoogleTest's ASSERT macros need a void function. A failed entry is still pushed, so it shows up
// in the comparison too.
std::vector<Size> ModeSizes(const GfxSystem& system, Format format) {
  std::vector<Size> sizes;
  const uint32_t count = system.GetAdapterModeCount(0, format);
  for (uint32_t i = 0; i < count; ++i) {
    DisplayMode mode;
    EXPECT_EQ(system.EnumAdapterModes(0, format, i, &mode), kOk);
    EXPECT_EQ(mode.format, format);
    EXPECT_EQ(mode.refresh_rate, 60u);
    sizes.emplace_back(mode.width, mode.height);
  }
  return sizes;
}

TEST(HeadlessSystemTest, OneDisplayWithTheDesktopMode) {
  auto system = CreateHeadlessGfxSystem(1280, 1024);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->GetAdapterCount(), 1u);
  AdapterIdentifier id;
  ASSERT_EQ(system->GetAdapterIdentifier(0, &id), kOk);
  // Compares the characters, since the description is a C string and EXPECT_EQ would compare
  // addresses.
  EXPECT_STREQ(id.description, "Kelvo headless display");
  DisplayMode desktop;
  ASSERT_EQ(system->GetAdapterDisplayMode(0, &desktop), kOk);
  EXPECT_EQ(desktop.width, 1280u);
  EXPECT_EQ(desktop.height, 1024u);
  EXPECT_EQ(desktop.refresh_rate, 60u);
  EXPECT_EQ(desktop.format, Format::X8R8G8B8);

  // A second adapter does not exist.
  EXPECT_EQ(system->GetAdapterIdentifier(1, &id), kInvalidCall);
  // Both id and desktop are reused for the refused calls. Their contents are not read again, so it
  // does not matter what a failing call leaves in them.
  EXPECT_EQ(system->GetAdapterDisplayMode(1, &desktop), kInvalidCall);
  EXPECT_EQ(system->GetAdapterModeCount(1, Format::X8R8G8B8), 0u);
  DeviceCaps caps;
  EXPECT_EQ(system->GetDeviceCaps(1, &caps), kInvalidCall);
  EXPECT_EQ(system->GetAdapterDisplayMode(0, nullptr), kInvalidCall);
}

TEST(HeadlessSystemTest, CommonSizesUpToTheDesktopInBothFormats) {
  struct Case {
    int width, height;
    std::vector<Size> want;
  };
  // The lists run by width and then by height, with the desktop size as the largest entry. At
  // 320x200 even 640x480 is too big, so the desktop itself is the only mode.
  const Case cases[] = {
      {1280,
       1024,
       {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 720}, {1280, 960}, {1280, 1024}}},
      // A desktop size of its own joins the list; 1024x768 does not fit its height.
      {1000, 700, {{640, 480}, {800, 600}, {1000, 700}}},
      {320, 200, {{320, 200}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    auto system = CreateHeadlessGfxSystem(c.width, c.height);
    ASSERT_NE(system, nullptr);
    // Comparing whole vectors also catches a wrong order or a duplicate, such as 1280x1024 listed
    // once as a common size and again as the desktop.
    EXPECT_EQ(ModeSizes(*system, Format::X8R8G8B8), c.want);
    EXPECT_EQ(ModeSizes(*system, Format::R5G6B5), c.want);
    // A format with an alpha channel is not a display format here, so it has no modes at all.
    EXPECT_EQ(system->GetAdapterModeCount(0, Format::A8R8G8B8), 0u);
    DisplayMode mode;
    // The index equal to the count is the first one past the end: 7 for the 1280x1024 desktop,
    // whose valid indices are 0 to 6.
    EXPECT_EQ(
        system->EnumAdapterModes(0, Format::X8R8G8B8, static_cast<uint32_t>(c.want.size()), &mode),
        kInvalidCall);
  }
}

TEST(HeadlessSystemTest, RefusesADesktopWithoutPixels) {
  // One zero and one negative side, each paired with a valid one, so both width and height have to
  // be checked.
  EXPECT_EQ(CreateHeadlessGfxSystem(0, 768), nullptr);
  EXPECT_EQ(CreateHeadlessGfxSystem(1024, -1), nullptr);
}

// The system's probe context is gone once it exists, so a context made afterwards can
// tell what the answers should have been.
TEST(HeadlessSystemTest, AnswersAgreeWithTheGl) {
  auto system = CreateHeadlessGfxSystem();
  ASSERT_NE(system, nullptr);
  std::string error;
  auto context = CreateHeadlessGlContext(&error);
  ASSERT_NE(context, nullptr) << error;
  // The GL queries need a current context, so they are all made before the reset below. The system
  // is then questioned without this context and has to answer from what it already knows.
  const std::vector<int> counts = SupportedSampleCounts();
  GLint max_texture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
  const bool s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
  context.reset();

  // Zero samples means no multisampling, which has to be available whatever the GL offers.
  EXPECT_EQ(system->CheckDeviceMultiSampleType(0, Format::X8R8G8B8, true, 0), kOk);
  // Walks the counts in between as well. If the GL lists 2, 4 and 8, then 3 must be refused rather
  // than rounded to a neighbour.
  for (int n = 1; n <= 16; ++n) {
    const bool offered = std::find(counts.begin(), counts.end(), n) != counts.end();
    EXPECT_EQ(system->CheckDeviceMultiSampleType(0, Format::X8R8G8B8, false, n),
              offered ? kOk : kNotAvailable)
        << n << " samples";
  }
  DeviceCaps caps;
  ASSERT_EQ(system->GetDeviceCaps(0, &caps), kOk);
  // GL has a single limit for both sides of a 2D texture, so width and height are compared with
  // the same number.
  EXPECT_EQ(caps.max_texture_width, static_cast<uint32_t>(max_texture));
  EXPECT_EQ(caps.max_texture_height, static_cast<uint32_t>(max_texture));
  EXPECT_EQ(caps.vertex_shader_version, ShaderVersion(3, 0));
  EXPECT_EQ(caps.pixel_shader_version, ShaderVersion(3, 0));
  // Masked before comparing, so other capability bits may be set without failing the test.
  EXPECT_EQ(caps.dev_caps & kDevCapsHwTransformAndLight, kDevCapsHwTransformAndLight);
  EXPECT_EQ(caps.max_simultaneous_textures, 8u);
  EXPECT_EQ(caps.max_user_clip_planes, 1u);
  EXPECT_EQ(caps.max_vertex_blend_matrices, 4u);

  // DXT1 as a plain texture follows the S3TC extension of the driver, so either answer can be
  // right, but it must match what the context reported.
  EXPECT_EQ(system->CheckDeviceFormat(0, Format::X8R8G8B8, 0, ResourceType::Texture, Format::DXT1),
            s3tc ? kOk : kNotAvailable);
}

// Probing must not make and destroy a second context: that would terminate the EGL
// display under the one already in use.
TEST(HeadlessSystemTest, ContextInUseSurvivesTheProbe) {
  std::string error;
  // The order is the point of the test: the context exists first, and the system probes while it
  // is alive.
  auto context = CreateHeadlessGlContext(&error);
  ASSERT_NE(context, nullptr) << error;
  auto system = CreateHeadlessGfxSystem();
  ASSERT_NE(system, nullptr);
  // Made current explicitly, so the drawing below does not depend on which context creating the
  // system left current.
  ASSERT_TRUE(context->MakeCurrent());
  auto buffer = BackBuffer::Create(4, 4, 0, &error);
  ASSERT_NE(buffer, nullptr) << error;
  buffer->Clear(kClearColor, {10, 20, 30, 255});
  EXPECT_EQ(buffer->ReadPixels().At(1, 1), (Rgba8{10, 20, 30, 255}));
  // Released while the context is still alive and current, because deleting GL objects needs one.
  buffer.reset();
}

TEST(HeadlessSystemTest, FormatAndDepthAnswers) {
  auto system = CreateHeadlessGfxSystem();
  ASSERT_NE(system, nullptr);
  const Format x8 = Format::X8R8G8B8;
  EXPECT_EQ(system->CheckDeviceFormat(0, x8, Usage::RenderTarget, ResourceType::Texture,
                                      Format::A8R8G8B8),
            kOk);
  // The same kind of format gives two answers: depth is fine as a depth-stencil surface, but not
  // as a plain texture without depth usage.
  EXPECT_EQ(
      system->CheckDeviceFormat(0, x8, Usage::DepthStencil, ResourceType::Surface, Format::D16),
      kOk);
  EXPECT_EQ(system->CheckDeviceFormat(0, x8, 0, ResourceType::Texture, Format::D24S8),
            kNotAvailable);
  // A bad adapter number is an invalid call, whereas a format that is merely unsupported answers
  // kNotAvailable. Callers can tell the two apart.
  EXPECT_EQ(system->CheckDeviceFormat(3, x8, 0, ResourceType::Texture, Format::A8R8G8B8),
            kInvalidCall);

  for (Format colour : {Format::X8R8G8B8, Format::A8R8G8B8, Format::R5G6B5}) {
    EXPECT_EQ(system->CheckDepthStencilMatch(0, x8, colour, Format::D16), kOk);
    EXPECT_EQ(system->CheckDepthStencilMatch(0, x8, colour, Format::D24S8), kOk);
    // A colour format in the depth position does not match; after the loop, a depth format is
    // tried in the colour position.
    EXPECT_EQ(system->CheckDepthStencilMatch(0, x8, colour, Format::X8R8G8B8), kNotAvailable);
  }
  EXPECT_EQ(system->CheckDepthStencilMatch(0, x8, Format::D16, Format::D16), kNotAvailable);
}

}  // namespace
}  // namespace kelvo::gfx

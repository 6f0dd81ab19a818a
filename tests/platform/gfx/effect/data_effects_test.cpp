// The effect files of the source tree's data folder: every one compiles on a headless
// device, and Screen.fx adds its texture onto the target.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/gfx/device/device_fixture.h"
#include "platform/gfx/effect.h"

namespace kelvo::gfx {
namespace {

namespace fs = std::filesystem;
using testing::ScreenVertex;

const fs::path kData = fs::path(KELVO_SOURCE_DIR) / "data";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DataEffectsTest : public testing::DeviceTest {};

TEST_F(DataEffectsTest, EveryEffectFileCompiles) {
  int files = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(kData)) {
    if (!e.is_regular_file() || e.path().extension() != ".fx") continue;
    ++files;
    std::string error;
    std::unique_ptr<Effect> effect = Effect::FromText(device(), ReadText(e.path()), &error);
    EXPECT_NE(effect, nullptr) << e.path().filename() << ": " << error;
  }
  EXPECT_GE(files, 1);
}

TEST_F(DataEffectsTest, ScreenAddsTheTextureOntoTheTarget) {
  std::string error;
  std::unique_ptr<Effect> effect =
      Effect::FromText(device(), ReadText(kData / "Shaders" / "Screen.fx"), &error);
  ASSERT_NE(effect, nullptr) << error;

  // Left texel and right texel; linear filtering blends them only around the middle.
  device().SetTexture(0, MakeTexture(2, 1, {0xFF405060, 0xFF807005}));
  // Depth cleared to 0: a depth-tested quad at z 0.75 would draw nothing.
  device().Clear(0, nullptr, kClearColor | kClearDepth, 0xFF102030, 0.0f, 0);
  device().BeginScene();
  // The full-screen quad as the post-effect chain writes it: rhw 0.5, u and v 0..1.
  const ScreenVertex quad[4] = {
      {0, 0, 0.75f, 0.5f, 0xFFFFFFFF, 0, 0},
      {kWidth, 0, 0.75f, 0.5f, 0xFFFFFFFF, 1, 0},
      {0, kHeight, 0.75f, 0.5f, 0xFFFFFFFF, 0, 1},
      {kWidth, kHeight, 0.75f, 0.5f, 0xFFFFFFFF, 1, 1},
  };
  ASSERT_TRUE(effect->SetTechnique("Screen"));
  uint32_t passes = 0;
  effect->Begin(&passes);
  ASSERT_EQ(passes, 1u);
  ASSERT_TRUE(effect->BeginPass(0));
  device().SetFVF(testing::kScreenVertexFvf);
  device().DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(ScreenVertex));
  effect->EndPass();
  effect->End();
  device().EndScene();

  const Image frame = Frame();
  SaveIfFailed(frame);
  // Target + texel, channel by channel: 0x10 + 0x40, 0x20 + 0x50, 0x30 + 0x60 on the left
  // quarter; 0x10 + 0x80, 0x20 + 0x70, 0x30 + 0x05 on the right quarter.
  const Rgba8 left{0x50, 0x70, 0x90, 0}, right{0x90, 0x90, 0x35, 0};
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (x >= 199 && x <= 600) continue;  // the blend between the texels
      const Rgba8 want = x < 200 ? left : right;
      const Rgba8 got = frame.At(x, y);
      wrong += got.r != want.r || got.g != want.g || got.b != want.b;
    }
  }
  EXPECT_EQ(wrong, 0) << "first pixel " << int(frame.At(0, 0).r) << " " << int(frame.At(0, 0).g)
                      << " " << int(frame.At(0, 0).b);
}

}  // namespace
}  // namespace kelvo::gfx

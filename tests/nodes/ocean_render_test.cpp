// The ocean drawn headless through the process-wide device and scene: a red cube with a
// "Reflection" GFX above calm water shows mirrored below the horizon where the mirrored
// cube projects, not at all with "refPow" 0; without shaders the patches show their
// vertex colour and nothing is mirrored. Camera cells snap as the patches are laid out.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvo-mesh/clip_writer.h"
#include "kelvo-mesh/emd_writer.h"
#include "kelvo-mesh/procedural.h"
#include "model/emd_model.h"
#include "nodes/ocean.h"
#include "nodes/render_scene.h"
#include "nodes/scene_text.h"
#include "nodes/water_mirror.h"
#include "platform/gfx/render_fixture.h"
#include "render/effect_library.h"
#include "render/render_device.h"
#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"
#include "scene/camera_pose.h"

namespace kelvo::scene {
namespace {

namespace fs = std::filesystem;
using gfx::Rgba8;
using testing::Gfx;
using testing::Node;
using testing::SolidBmp;
using testing::Value;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
const math::Vec3 kEye{0, 8, -30};
class OceanRenderTest : public gfx::testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (HasFatalFailure()) return;
    scratch_.Enter("ocean_render_test", {"Data/Meshes", "Data/Textures"});
    meshio::EmdMesh cube = meshio::ToEmd(meshio::Box({2, 2, 2}), "cube");
    cube.materials[0].textures = {"red.bmp"};
    ASSERT_TRUE(meshio::SaveBytes("Data/Meshes/cube.EMD", meshio::WriteEmd(cube)));
    ASSERT_TRUE(meshio::SaveBytes("Data/Meshes/red.bmp", SolidBmp(220, 20, 20)));
    model::TEMDLibrary::Instance().SetQuiet(true);
    RegisterAllTypes();
  }
  void TearDown() override {
    testing::ReleaseRenderScene();
    scratch_.Leave();
    RenderTest::TearDown();
  }

  void Start(bool shaders) {
    render::TRenderDevice& device = render::TRenderDevice::Instance();
    device.HideShaders(!shaders);
    ASSERT_NO_FATAL_FAILURE(testing::StartHeadlessDevice(
        std::move(context_), kWidth, kHeight, gfx::ShaderVersion(3, 0), &window_));
    device.SetView(math::MatrixLookAtLH(kEye, {0, 8, 0}, {0, 1, 0}));
    device.SetProjection(math::MatrixPerspectiveFovLH(1.5707963f, 4.0f / 3, 1, 2000));
    TCameraPose::Instance().eye = kEye;
    ASSERT_NO_FATAL_FAILURE(testing::LoadDataEffects({"Ocean.fx", "normalmapgen.fx", "EMD/Single.fx"},
                                                     &window_, &archive_));
  }

  static void Load(const std::string& objects) {
    TScene& scene = TScene::Instance();
    scene.Clear();
    scene.Build();
    const std::string text = "<Scene><SceneObjects>" + objects + "</SceneObjects></Scene>";
    ASSERT_EQ(scene.LoadSceneFromText(text.data(), text.size()), 0);
    scene.StartScene();
  }

  gfx::Image DrawFrame(const std::string& tag) {
    render::TRenderDevice& device = render::TRenderDevice::Instance();
    device.Clear(0, nullptr, gfx::kClearColor | gfx::kClearDepth, 0xFF000000u, 1.0f, 0);
    TScene::Instance().Update(0.05f);
    device.BeginScene();
    TScene::Instance().Render(false);
    device.EndScene();
    gfx::Image image = device.device()->ReadBackBuffer();
    SaveIfFailed(image, tag);
    return image;
  }

  // Where the centre of the mirrored cube (y = -6, z = 0) lands: 14 below the eye, 30
  // ahead, with a 90-degree vertical field of view.
  static std::pair<int, int> MirroredCube() {
    const float ndc_y = -14.0f / 30.0f;
    return {kWidth / 2, static_cast<int>((1 - ndc_y) * 0.5f * kHeight)};
  }

  testing::TScratchFolder scratch_;
  std::vector<uint8_t> archive_;
  int window_ = 0;
};

std::string Describe(Rgba8 p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

// Calm, white-lit water without foam: what is mirrored shows in its own colour.
std::string Sea(const std::string& refPow) {
  return Node("sea", "Ocean",
              Value("Height", "0") + Value("Chopy", "0") + Value("penaPow", "0") +
                  Value("refPow", refPow) + Value("Env_color_R", "1") + Value("Env_color_G", "1") +
                  Value("Env_color_B", "1"));
}

std::string Cube() {
  return Node("cube", "Model",
              Value("sx", "4") + Value("y", "6") + Value("FileName", "cube.EMD"),
              Gfx("Reflection", ""));
}

TEST_F(OceanRenderTest, ReflectedGeometryShowsMirroredInTheWater) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  const auto [x, y] = MirroredCube();
  for (const auto& [refPow, mirrored] : {std::pair{"1", true}, {"0", false}}) {
    SCOPED_TRACE(std::string("refPow ") + refPow);
    Load(Sea(refPow) + Cube());
    auto* sea = dynamic_cast<TNode_Ocean*>(TScene::Instance().FindNodeByName("sea"));
    ASSERT_NE(sea, nullptr);
    EXPECT_TRUE(sea->shaderPath);
    ASSERT_NE(sea->normalMap, nullptr);
    const gfx::Image image = DrawFrame(std::string("refPow") + refPow);
    const Rgba8 water = image.At(x, y);
    if (mirrored) {
      EXPECT_GT(water.r, 150) << Describe(water);
      EXPECT_LT(water.g, 60) << Describe(water);
    } else {
      EXPECT_LT(water.r, 60) << Describe(water);
    }
    // Water far to the side mirrors nothing.
    EXPECT_LT(image.At(60, y).r, 60) << Describe(image.At(60, y));
    // The cube itself above the water.
    EXPECT_GT(image.At(kWidth / 2, kHeight / 2 + 20).r, 150);
  }
}

// A lamp's flare leaves colour writes at red, green and blue; the next frame's mirror
// must still record where the cube was, or the water shows only the sky.
TEST_F(OceanRenderTest, AFlareInViewLeavesTheReflectionInTheWater) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  ASSERT_TRUE(meshio::SaveBytes("Data/Textures/glow.bmp", SolidBmp(255, 200, 120)));
  Load(Sea("1") + Cube() +
       Node("lamp", "PointLight", Value("x", "-3") + Value("y", "9") + Value("z", "0"),
            Gfx("PtL Flare", Value("TexName", "glow.bmp") + Value("Size", "1"))));
  const auto [x, y] = MirroredCube();
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const gfx::Image image = DrawFrame("flare" + std::to_string(frame));
    EXPECT_GT(image.At(x, y).r, 150) << Describe(image.At(x, y));
    EXPECT_LT(image.At(x, y).g, 60) << Describe(image.At(x, y));
  }
}

TEST_F(OceanRenderTest, WithoutShadersThePatchesShowTheirColourAndNothingIsMirrored) {
  ASSERT_NO_FATAL_FAILURE(Start(false));
  Load(Sea("1") + Cube());
  auto* sea = dynamic_cast<TNode_Ocean*>(TScene::Instance().FindNodeByName("sea"));
  ASSERT_NE(sea, nullptr);
  EXPECT_FALSE(sea->shaderPath);
  EXPECT_EQ(sea->normalMap, nullptr);
  EXPECT_STREQ(sea->cubemap.fileName, "none");
  const auto [x, y] = MirroredCube();
  const gfx::Image image = DrawFrame("fixed");
  // No foam picture here: the vertex colour (170, 170, 255) alone, everywhere below the
  // horizon, the mirrored cube included.
  for (const auto& [px, py] : {std::pair{x, y}, {60, y}, {700, 580}}) {
    EXPECT_NEAR(image.At(px, py).r, 170, 3) << px << "," << py;
    EXPECT_NEAR(image.At(px, py).b, 255, 3) << px << "," << py;
  }
  EXPECT_EQ(image.At(60, 100).b, 0);  // the sky stays black
}

TEST(OceanCells, CamerasSnapToTheCellTowardZero) {
  struct Case {
    float eye, cell, offset, want;
  };
  for (const Case& c : {Case{-369, 128, -64, -320}, Case{100, 128, -64, -64},
                        Case{-600, 512, 0, -512}, Case{600, 512, 0, 512}, Case{300, 512, 0, 0}}) {
    EXPECT_EQ(SnapToCell(c.eye, c.cell) + c.offset, c.want) << c.eye;
  }
}

}  // namespace
}  // namespace kelvo::scene

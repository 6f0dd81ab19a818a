// The ocean drawn headless through the process-wide device and scene: a red cube with a
// "Reflection" GFX above calm water shows mirrored below the horizon where the mirrored
// cube projects, not at all with "refPow" 0; without shaders the patches show their
// vertex colour and nothing is mirrored. Camera cells snap as the patches are laid out.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kelvo-mesh/clip_writer.h"
#include "kelvo-mesh/emd_writer.h"
#include "kelvo-mesh/procedural.h"
#include "model/emd_model.h"
#include "nodes/ocean.h"
#include "nodes/scene_text.h"
#include "nodes/water_mirror.h"
#include "platform/gfx/render_fixture.h"
#include "rar_writer.h"
#include "render/effect_library.h"
#include "render/fake_gfx_system.h"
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
using testing::Value;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
const math::Vec3 kEye{0, 8, -30};

// A 2 x 2 24-bit BMP of one colour.
std::vector<uint8_t> SolidBmp(uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> out(54 + 16, 0);
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<uint32_t>(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, 2);
  put32(22, 2);
  out[26] = 1;
  out[28] = 24;
  put32(34, 16);
  for (size_t px = 0; px < 4; ++px) {
    const size_t at = 54 + (px / 2) * 8 + (px % 2) * 3;
    out[at] = b;
    out[at + 1] = g;
    out[at + 2] = r;
  }
  return out;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class OceanRenderTest : public gfx::testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (HasFatalFailure()) return;
    previous_ = fs::current_path();
    folder_ = fs::temp_directory_path() / ("ocean_render_test_" + std::to_string(getpid()));
    fs::create_directories(folder_ / "Data/Meshes");
    fs::current_path(folder_);
    meshio::EmdMesh cube = meshio::ToEmd(meshio::Box({2, 2, 2}), "cube");
    cube.materials[0].textures = {"red.bmp"};
    ASSERT_TRUE(meshio::SaveBytes("Data/Meshes/cube.EMD", meshio::WriteEmd(cube)));
    ASSERT_TRUE(meshio::SaveBytes("Data/Meshes/red.bmp", SolidBmp(220, 20, 20)));
    model::TEMDLibrary::Instance().SetQuiet(true);
    RegisterAllTypes();
  }
  void TearDown() override {
    TScene::Instance().Clear();
    model::TEMDLibrary::Instance().Release();
    render::TEffectLibrary::Instance().Release();
    render::TTextureLibrary::Instance().ReleaseAll();
    render::TVertexBufferPool::Instance().Release();
    render::TRenderDevice::Instance().HideShaders(false);
    render::TRenderDevice::Instance().Shutdown();
    TCameraPose::Instance() = TCameraPose{};
    if (!previous_.empty()) fs::current_path(previous_);
    fs::remove_all(folder_);
    RenderTest::TearDown();
  }

  void Start(bool shaders) {
    auto system = std::make_unique<render::testing::FakeGfxSystem>();
    render::testing::FakeAdapter adapter;
    adapter.x8r8g8b8_modes =
        render::testing::FakeGfxSystem::Modes(gfx::Format::X8R8G8B8, {{kWidth, kHeight}});
    adapter.caps.dev_caps = gfx::kDevCapsHwTransformAndLight;
    adapter.caps.vertex_shader_version = gfx::ShaderVersion(3, 0);
    system->adapters = {adapter};
    system->make_real_device = true;
    system->context = std::move(context_);
    render::TRenderDevice& device = render::TRenderDevice::Instance();
    device.HideShaders(!shaders);
    ASSERT_EQ(device.CreateAndEnumerate(std::move(system)), gfx::kOk);
    device.SelectMode(kWidth, kHeight, 32, 0);
    ASSERT_EQ(device.CreateDevice(nullptr), 0);
    render::TVertexBufferPool::Instance().Setup(&window_);
    render::TTextureLibrary::Instance().Setup(gfx::Format::X8R8G8B8, &window_);
    device.SetView(math::MatrixLookAtLH(kEye, {0, 8, 0}, {0, 1, 0}));
    device.SetProjection(math::MatrixPerspectiveFovLH(1.5707963f, 4.0f / 3, 1, 2000));
    TCameraPose::Instance().eye = kEye;

    rarpack::VectorSink sink;
    rarpack::RarWriter writer(sink, {});
    ASSERT_TRUE(writer.Begin());
    for (const char* name : {"Ocean.fx", "normalmapgen.fx", "EMD/Single.fx"}) {
      const std::string text = ReadText(fs::path(KELVO_SOURCE_DIR) / "data/Shaders" / name);
      std::string archived = std::string("Data\\Shaders\\") + name;
      for (char& c : archived) c = c == '/' ? '\\' : c;
      ASSERT_TRUE(writer.Add(archived, std::vector<uint8_t>(text.begin(), text.end()), 0x58210000)
                      .ok);
    }
    ASSERT_TRUE(writer.Finish());
    archive_ = std::move(sink.data);
    render::TEffectLibrary& effects = render::TEffectLibrary::Instance();
    effects.SetArchive({archive_.data(), static_cast<uint32_t>(archive_.size()), 0});
    effects.LoadAll(&window_);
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

  fs::path previous_;
  fs::path folder_;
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

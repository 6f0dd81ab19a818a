// A scene text with a model node, loaded and drawn headless through the process-wide
// device, libraries and scene: the textured cube lands on the pixels its corners project
// to, tinted by the node's colour; a node faded below 0.05, one outside the view and one
// whose effect is missing behave as the node promises.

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
#include "nodes/model.h"
#include "nodes/render_scene.h"
#include "nodes/scene_text.h"
#include "platform/gfx/render_fixture.h"
#include "render/effect_library.h"
#include "render/render_device.h"
#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"

namespace kelvo::scene {
namespace {

namespace fs = std::filesystem;
using gfx::Rgba8;
using testing::Node;
using testing::SolidBmp;
using testing::Value;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr uint32_t kBackground = 0xFF284060;  // (40, 64, 96)
class ModelNodeRenderTest : public gfx::testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (HasFatalFailure()) return;
    scratch_.Enter("model_render_test", {"Data/Meshes"});
    WriteFiles();
    CreateDevice();
    LoadEffects();
    model::TEMDLibrary::Instance().SetQuiet(true);
    RegisterAllTypes();
  }
  void TearDown() override {
    testing::ReleaseRenderScene();
    scratch_.Leave();
    RenderTest::TearDown();
  }

  // A 2-unit cube with an orange texture.
  static void WriteFiles() {
    meshio::EmdMesh cube = meshio::ToEmd(meshio::Box({2, 2, 2}), "cube");
    cube.materials[0].textures = {"orange.bmp"};
    ASSERT_TRUE(meshio::SaveBytes("Data/Meshes/cube.EMD", meshio::WriteEmd(cube)));
    ASSERT_TRUE(meshio::SaveBytes("Data/Meshes/orange.bmp", SolidBmp(200, 100, 50)));
  }

  void CreateDevice() {
    ASSERT_NO_FATAL_FAILURE(testing::StartHeadlessDevice(
        std::move(context_), kWidth, kHeight, gfx::ShaderVersion(3, 0), &window_));
    // The eye 10 units before the origin looking along +z; 90 degrees high.
    render::TRenderDevice& device = render::TRenderDevice::Instance();
    device.SetView(math::MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0}));
    device.SetProjection(math::MatrixPerspectiveFovLH(1.5707963f, 4.0f / 3, 1, 100));
  }

  // Single alone, packed as the media archive packs effects.
  void LoadEffects() { testing::LoadDataEffects({"EMD/Single.fx"}, &window_, &archive_); }

  static TScene& Scene() { return TScene::Instance(); }
  static void Load(const std::string& objects) { testing::LoadSceneObjects(objects); }

  gfx::Image DrawFrame() {
    gfx::Image image = testing::DrawSceneFrame(kBackground);
    SaveIfFailed(image);
    return image;
  }

  testing::TScratchFolder scratch_;
  std::vector<uint8_t> archive_;
  int window_ = 0;
};

bool Near(Rgba8 a, int r, int g, int b) {
  return std::abs(a.r - r) <= 2 && std::abs(a.g - g) <= 2 && std::abs(a.b - b) <= 2;
}

TEST_F(ModelNodeRenderTest, CubeCoversItsProjectedSquareInItsColour) {
  struct Case {
    std::string name;
    std::string props;
    bool drawn;
  };
  // The cube 2 high at x = 3: its front face (z = -1) is 9 units from the eye, so it spans
  // 1/9 of the half height and 1/12 of the half width around x = 3/12 of the half width.
  const std::string cube = Value("sx", "2") + Value("FileName", "cube.EMD") + Value("G", "0.5");
  const std::vector<Case> cases = {
      {"drawn", cube, true},
      {"missing effect falls back to Single", cube + Value("Techique", "NoSuchEffect"), true},
      {"faded out", cube + Value("Alpha", "0.04"), false},
      {"outside the view", cube + Value("y", "-200"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(Node("cube", "Model", c.props));
    auto* node = dynamic_cast<TNode_Model*>(Scene().FindNodeByName("cube"));
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetModel(), nullptr);
    const gfx::Image image = DrawFrame();

    const float centreX = kWidth / 2.0f;
    const float half = kHeight / 2.0f / 9;  // = kWidth / 2 / 12
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const bool covered = Near(image.At(x, y), 200, 50, 50);
        const float dx = std::fabs(x + 0.5f - centreX);
        const float dy = std::fabs(y + 0.5f - kHeight / 2.0f);
        if (dx < half - 1 && dy < half - 1) inside += covered ? 1 : 0;
        if (dx > half + 1 || dy > half + 1) outside += Near(image.At(x, y), 40, 64, 96) ? 0 : 1;
      }
    }
    const int full = static_cast<int>(std::pow(2 * (half - 1), 2));
    if (c.drawn) {
      EXPECT_NEAR(inside, full, 2 * half * 2 + 8);
    } else {
      EXPECT_EQ(inside, 0);
    }
    EXPECT_EQ(outside, 0);
  }
}

}  // namespace
}  // namespace kelvo::scene

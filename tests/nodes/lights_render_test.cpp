// The light GFX drawn headless through the process-wide device, libraries and scene: a
// model lit by "DynamicLighting" shows texture x Color x (saturate(Dir . n) x DirColor +
// Ambient) as computed here from the lights' angles, also with its normals turned by its
// rotation or by a skeletal clip; a point light's flare shows one frame after the light is
// seen and adds nothing while geometry hides it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kelvo-mesh/clip_writer.h"
#include "kelvo-mesh/eap_writer.h"
#include "kelvo-mesh/emd_writer.h"
#include "kelvo-mesh/procedural.h"
#include "model/emd_model.h"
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
using testing::Gfx;
using testing::Node;
using testing::SolidBmp;
using testing::Value;

constexpr int kWidth = 640;  // the smallest mode the device offers
constexpr int kHeight = 480;
constexpr uint32_t kBackground = 0xFF284060;  // (40, 64, 96)
constexpr float kPi = 3.14159265f;
const float kTexel[3] = {240, 200, 160};  // the cube's texture
const float kGlow[3] = {120, 90, 60};     // the flare's texture

// The root bone turned a quarter about y for the whole clip.
std::vector<uint8_t> TurnClip() {
  meshio::EsaClip clip;
  clip.duration = 1000;
  clip.tracks.push_back(meshio::SampleTrack("root", -1, 1000, 100, [](int32_t) {
    return meshio::BonePose{{0, 0, 0}, math::QuaternionRotationAxis({0, 1, 0}, kPi / 2)};
  }));
  return meshio::WriteEsa(clip);
}

std::string TurnGraph() {
  meshio::EapGraph graph;
  graph.start_node = "turn";
  meshio::EapNode turn;
  turn.name = "turn";
  turn.looped = true;
  graph.nodes = {turn};
  graph.sequences.push_back({"turn.ESA", "Data/Meshes/"});
  return meshio::WriteEap(graph);
}

class LightsRenderTest : public gfx::testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (HasFatalFailure()) return;
    scratch_.Enter("lights_render_test", {"Data/Meshes", "Data/Editor/Meshes", "Data/Textures"});
    WriteFiles();
    ASSERT_NO_FATAL_FAILURE(testing::StartHeadlessDevice(std::move(context_), kWidth, kHeight,
                                                         gfx::ShaderVersion(3, 0), &window_));
    // The eye 10 units before the origin looking along +z; 90 degrees high.
    render::TRenderDevice& device = render::TRenderDevice::Instance();
    device.SetView(math::MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0}));
    device.SetProjection(math::MatrixPerspectiveFovLH(kPi / 2, 4.0f / 3, 1, 100));
    ASSERT_NO_FATAL_FAILURE(
        testing::LoadDataEffects({"DynamicLighting.fx", "EMD/Single.fx"}, &window_, &archive_));
    model::TEMDLibrary::Instance().SetQuiet(true);
    RegisterAllTypes();
  }
  void TearDown() override {
    testing::ReleaseRenderScene();
    scratch_.Leave();
    RenderTest::TearDown();
  }

  // A 2-unit cube on one bone with a plain texture; the proxy sphere, 1 high; the glow.
  static void WriteFiles() {
    meshio::EmdMesh cube = meshio::ToEmd(meshio::Box({2, 2, 2}), "cube");
    cube.materials[0].textures = {"plain.bmp"};
    cube.bones.push_back({"root", -1, {}, {}});
    ASSERT_TRUE(meshio::SaveBytes("Data/Meshes/cube.EMD", meshio::WriteEmd(cube)));
    ASSERT_TRUE(meshio::SaveBytes("Data/Meshes/plain.bmp", SolidBmp(240, 200, 160)));
    ASSERT_TRUE(meshio::SaveBytes("Data/Meshes/turn.ESA", TurnClip()));
    std::ofstream("Data/Meshes/turn.eap") << TurnGraph();
    const meshio::EmdMesh sphere = meshio::ToEmd(meshio::Sphere(0.5f, 16, 8), "sphere");
    // Spelled as the flare asks for it: the archive ignores case, the file system does not.
    ASSERT_TRUE(meshio::SaveBytes("Data/Editor/Meshes/Sphere.emd", meshio::WriteEmd(sphere)));
    ASSERT_TRUE(meshio::SaveBytes("Data/Textures/glow.bmp", SolidBmp(120, 90, 60)));
  }

  static TScene& Scene() { return TScene::Instance(); }
  static void Load(const std::string& objects) { testing::LoadSceneObjects(objects); }

  gfx::Image DrawFrame(const std::string& tag) {
    gfx::Image image = testing::DrawSceneFrame(kBackground);
    SaveIfFailed(image, tag);
    return image;
  }

  testing::TScratchFolder scratch_;
  std::vector<uint8_t> archive_;
  int window_ = 0;
};

std::string Colour(float r, float g, float b) {
  return Value("R", std::to_string(r)) + Value("G", std::to_string(g)) +
         Value("B", std::to_string(b));
}

// A direction light turned by `degrees` about x: its direction (0, -cos, -sin) meets the
// cube's front normal (0, 0, -1) at saturate(sin).
std::string DirectionLight(const std::string& name, float degrees, float r, float g, float b) {
  const float a = degrees * kPi / 180;
  const std::string rotation =
      Value("m22", std::to_string(std::cos(a))) + Value("m23", std::to_string(std::sin(a))) +
      Value("m32", std::to_string(-std::sin(a))) + Value("m33", std::to_string(std::cos(a)));
  return Node(name, "DirectionLight", rotation + Colour(r, g, b));
}

bool Near(Rgba8 p, const float want[3], int tolerance = 2) {
  return std::abs(p.r - want[0]) <= tolerance && std::abs(p.g - want[1]) <= tolerance &&
         std::abs(p.b - want[2]) <= tolerance;
}

std::string Show(Rgba8 p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

TEST_F(LightsRenderTest, LitModelFollowsTheLightsAngleAndColours) {
  const float color[3] = {1, 0.75f, 0.5f};
  const float ambient[3] = {0.2f, 0.1f, 0.3f};
  const float dirColour[3] = {0.6f, 0.8f, 0.4f};
  const std::string ambientLight = Node("amb", "AmbientLight", Colour(0.2f, 0.1f, 0.3f));
  // A quarter turn about y shows a side face to the camera.
  const std::string turned =
      Value("m11", "0") + Value("m13", "-1") + Value("m31", "1") + Value("m33", "0");
  struct Case {
    std::string name;
    std::string lights;
    std::string model;  // extra keys of the cube
    float sine;         // Dir . n of the one light that counts
    bool ambientLight;
  };
  const std::vector<Case> cases = {
      {"head on", ambientLight + DirectionLight("sun", 90, 0.6f, 0.8f, 0.4f), "", 1, true},
      {"at 30 degrees", ambientLight + DirectionLight("sun", 30, 0.6f, 0.8f, 0.4f), "", 0.5f, true},
      {"from behind", ambientLight + DirectionLight("sun", -30, 0.6f, 0.8f, 0.4f), "", 0, true},
      {"turned model", ambientLight + DirectionLight("sun", 90, 0.6f, 0.8f, 0.4f), turned, 1, true},
      {"skeletal clip", ambientLight + DirectionLight("sun", 90, 0.6f, 0.8f, 0.4f),
       Value("AnimGraphName", "turn.eap"), 1, true},
      {"no lights at all", "", "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.lights +
         Node("cube", "Model",
              Value("sx", "2") + Value("FileName", "cube.EMD") + Colour(1, 0.75f, 0.5f) + c.model,
              Gfx("DynamicLghting", "")));
    const gfx::Image image = DrawFrame(c.name);
    // texture x saturate(Color x (sine x DirColor + Ambient)); without an ambient light
    // the model's own colour stands in for it.
    float want[3];
    for (int i = 0; i < 3; ++i) {
      const float light = c.ambientLight ? c.sine * dirColour[i] + ambient[i] : color[i];
      want[i] = kTexel[i] * std::clamp(color[i] * light, 0.0f, 1.0f);
    }
    // The front face spans 1/9 of the half height (26 pixels) around the centre.
    for (const auto& [x, y] : {std::pair{320, 240}, std::pair{300, 220}, std::pair{340, 260}}) {
      EXPECT_TRUE(Near(image.At(x, y), want))
          << x << "," << y << ": " << Show(image.At(x, y)) << " want " << want[0] << ", " << want[1]
          << ", " << want[2];
    }
    EXPECT_TRUE(Near(image.At(20, 20), std::array<float, 3>{40, 64, 96}.data(), 0));
  }
}

TEST_F(LightsRenderTest, OnlyTheFirstFourDirectionLightsCount) {
  std::string lights = Node("amb", "AmbientLight", Colour(0.1f, 0.1f, 0.1f));
  for (int i = 0; i < 4; ++i) {
    lights += DirectionLight("d" + std::to_string(i), 90, 0.2f, 0.1f, 0.05f);
  }
  lights += DirectionLight("fifth", 90, 0, 0.8f, 0.8f);
  Load(lights + Node("cube", "Model", Value("sx", "2") + Value("FileName", "cube.EMD"),
                     Gfx("DynamicLghting", "")));
  const gfx::Image image = DrawFrame("five");
  const float want[3] = {kTexel[0] * 0.9f, kTexel[1] * 0.5f, kTexel[2] * 0.3f};
  EXPECT_TRUE(Near(image.At(320, 240), want)) << Show(image.At(320, 240));
}

// The lamp at the origin with a 4-unit flare: 48 pixels each side of the centre at 10
// units' distance (240 pixels per unit of tan; 2 units across the half width, / 10).
TEST_F(LightsRenderTest, FlareShowsOneFrameAfterTheLightIsSeenAndNotWhenHidden) {
  const std::string lamp =
      Node("lamp", "PointLight", "",
           Gfx("PtL Flare", Value("TexName", "glow.bmp") + Value("Size", "4")));
  const float added[3] = {40 + kGlow[0], 64 + kGlow[1], 96 + kGlow[2]};
  const auto count = [&](const gfx::Image& image, const float want[3]) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) n += Near(image.At(x, y), want) ? 1 : 0;
    }
    return n;
  };
  const float background[3] = {40, 64, 96};

  Load(lamp);
  EXPECT_EQ(count(DrawFrame("first"), background), kWidth * kHeight)
      << "the first frame has no counts yet";
  const gfx::Image seen = DrawFrame("seen");
  EXPECT_NEAR(count(seen, added), 96 * 96, 4 * 96 + 4);
  EXPECT_TRUE(Near(seen.At(320, 240), added)) << Show(seen.At(320, 240));
  EXPECT_TRUE(Near(seen.At(320, 186), background));
  EXPECT_TRUE(Near(seen.At(374, 240), background));
  uint32_t mask = 0;
  render::TRenderDevice::Instance().device()->GetRenderState(gfx::RS::ColorWriteEnable, &mask);
  EXPECT_EQ(mask, 7u) << "colour writes stay limited to red, green and blue";

  // A wall 3 units before the lamp: its front spans 1/6 of the half height (40 pixels)
  // and covers the proxy sphere (12 pixels); the sprite reaching past it adds nothing.
  Load(Node("wall", "Model",
            Value("sx", "2") + Value("z", "-3") + Value("FileName", "cube.EMD") +
                Value("G", "0.5")) +
       lamp);
  for (const char* frame : {"hidden 1", "hidden 2"}) {
    const gfx::Image hidden = DrawFrame(frame);
    const float wall[3] = {kTexel[0], kTexel[1] * 0.5f, kTexel[2]};
    EXPECT_EQ(count(hidden, background) + count(hidden, wall), kWidth * kHeight) << frame;
    EXPECT_TRUE(Near(hidden.At(320, 240), wall)) << Show(hidden.At(320, 240));
  }
}

}  // namespace
}  // namespace kelvo::scene

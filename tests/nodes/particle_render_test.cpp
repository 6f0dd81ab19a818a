// Particle emitters and billboards drawn headless through the process-wide device and
// scene, read back and compared with what the projection and the blend equations give:
// sprites and billboards land where their centres project, with their half size, added or
// blended by alpha, fogged by view depth, turned by their spin; billboards stay upright or
// tilt with the camera; model emitters draw their model at each particle, or yellow
// markers when the model is missing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvo-mesh/clip_writer.h"
#include "kelvo-mesh/emd_writer.h"
#include "kelvo-mesh/procedural.h"
#include "model/emd_model.h"
#include "nodes/model.h"
#include "nodes/particale_model_emmiter.h"
#include "nodes/render_scene.h"
#include "nodes/scene_text.h"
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
using testing::Node;
using testing::SolidBmp;
using testing::Value;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr uint32_t kBackground = 0xFF284060;  // (40, 64, 96)
constexpr int kBg[3] = {40, 64, 96};
// The eye 10 units before the origin looking along +z, 90 degrees high at 4:3: one unit
// at the origin's depth is 30 pixels either way.
constexpr float kUnit = 30.0f;

struct Colour {
  int r, g, b;
};

// Source over destination by source alpha (bytes), and source added by its alpha.
Colour Over(const float c[3], float alpha) {
  const float a = alpha / 255;
  return {static_cast<int>(std::lround(c[0] * a + kBg[0] * (1 - a))),
          static_cast<int>(std::lround(c[1] * a + kBg[1] * (1 - a))),
          static_cast<int>(std::lround(c[2] * a + kBg[2] * (1 - a)))};
}
Colour Added(const float c[3], float alpha) {
  const auto add = [&](int k) {
    return std::min(255, static_cast<int>(std::lround(kBg[k] + c[k] * alpha / 255)));
  };
  return {add(0), add(1), add(2)};
}

std::string Describe(Rgba8 p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}
bool Near(Rgba8 p, Colour c) {
  return std::abs(p.r - c.r) <= 2 && std::abs(p.g - c.g) <= 2 && std::abs(p.b - c.b) <= 2;
}
bool IsBackground(Rgba8 p) {
  return Near(p, {kBg[0], kBg[1], kBg[2]});
}

class ParticleRenderTest : public gfx::testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (HasFatalFailure()) return;
    scratch_.Enter("particle_render_test", {"Data/Textures", "Data/Meshes"});
    ASSERT_TRUE(meshio::SaveBytes("Data/Textures/white.bmp", SolidBmp(255, 255, 255)));
    meshio::EmdMesh cube = meshio::ToEmd(meshio::Box({1, 1, 1}), "cube");
    cube.materials[0].textures = {"orange.bmp"};
    ASSERT_TRUE(meshio::SaveBytes("Data/Meshes/cube.EMD", meshio::WriteEmd(cube)));
    ASSERT_TRUE(meshio::SaveBytes("Data/Meshes/orange.bmp", SolidBmp(200, 100, 50)));
    ASSERT_NO_FATAL_FAILURE(testing::StartHeadlessDevice(
        std::move(context_), kWidth, kHeight, gfx::ShaderVersion(3, 0), &window_));
    View(math::MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0}));
    render::TRenderDevice::Instance().SetProjection(
        math::MatrixPerspectiveFovLH(1.5707963f, 4.0f / 3, 1, 100));
    TCameraPose::Instance().yaw = 90;  // looking along +z
    ASSERT_NO_FATAL_FAILURE(testing::LoadDataEffects(
        {"Particals.fx", "BillBoards.fx", "EMD/Single.fx"}, &window_, &archive_));
    model::TEMDLibrary::Instance().SetQuiet(true);
    RegisterAllTypes();
  }
  void TearDown() override {
    testing::ReleaseRenderScene();
    scratch_.Leave();
    RenderTest::TearDown();
  }

  static void View(const math::Matrix& view) { render::TRenderDevice::Instance().SetView(view); }

  static void Play(const std::string& objects) {
    TScene& scene = TScene::Instance();
    scene.Clear();
    scene.Build();
    const std::string text = "<Scene><SceneObjects>" + objects + "</SceneObjects></Scene>";
    ASSERT_EQ(scene.LoadSceneFromText(text.data(), text.size()), 0);
    scene.StartScene();
  }

  gfx::Image DrawFrame(float dt, const std::string& tag = "") {
    render::TRenderDevice& device = render::TRenderDevice::Instance();
    device.Clear(0, nullptr, gfx::kClearColor | gfx::kClearDepth, kBackground, 1.0f, 0);
    TScene::Instance().Update(dt);
    device.BeginScene();
    TScene::Instance().Render(false);
    device.EndScene();
    gfx::Image image = device.device()->ReadBackBuffer();
    SaveIfFailed(image, tag);
    return image;
  }

  // Where a world point lands on the screen through the device's matrices.
  static std::pair<float, float> Project(math::Vec3 p) {
    const render::TRenderDevice& d = render::TRenderDevice::Instance();
    const math::Vec4 clip = math::Vec3Transform(p, d.GetView() * d.GetProjection());
    return {(clip.x / clip.w + 1) * 0.5f * kWidth, (1 - clip.y / clip.w) * 0.5f * kHeight};
  }

  testing::TScratchFolder scratch_;
  std::vector<uint8_t> archive_;
  int window_ = 0;
};

// One still particle of size 2 (half size 1) that never fades, white texture.
std::string Sprite(const std::string& props) {
  return Node("sprite", "ParticaleEmmiter",
              Value("TexName_filname", "white.bmp") + Value("MinSpeed", "0") +
                  Value("MaxSpeed", "0") + Value("MinTimeLife", "100") +
                  Value("MaxTimeLife", "100") + Value("TimeToSpawn", "100") +
                  Value("NumPerSpawn", "1") + Value("WhenBlend", "0") + Value("InitSize", "2") +
                  Value("FinalSize", "2") + props);
}

// One billboard of size 2 at the origin, white texture.
std::string Boards(const std::string& props, const std::string& power) {
  return Node("lamps", "BillBoards",
              Value("TexName", "white.bmp") + props + "<BillBoard>" + Value("size", "2") +
                  Value("power", power) + "</BillBoard>");
}

// The techniques turn depth writes and culling off and blending on; the draw puts them back.
void ExpectStatesPutBack() {
  const gfx::Device* device = render::TRenderDevice::Instance().device();
  uint32_t z_write = 0, cull = 0, blend = 1;
  device->GetRenderState(gfx::RS::ZWriteEnable, &z_write);
  device->GetRenderState(gfx::RS::CullMode, &cull);
  device->GetRenderState(gfx::RS::AlphaBlendEnable, &blend);
  EXPECT_EQ(z_write, 1u);
  EXPECT_EQ(cull, gfx::StateWord(gfx::Cull::CCW));
  EXPECT_EQ(blend, 0u);
}

// The colour at the centre, the same 25 pixels (less than one unit) to each side, and
// the background 35 pixels (more than one unit) out.
void ExpectSquareAt(const gfx::Image& image, float cx, float cy, Colour want) {
  const int x = static_cast<int>(cx), y = static_cast<int>(cy);
  for (auto [dx, dy] : {std::pair{0, 0}, {25, 0}, {-25, 0}, {0, 25}, {0, -25}, {25, -25}}) {
    EXPECT_TRUE(Near(image.At(x + dx, y + dy), want))
        << dx << ", " << dy << ": " << Describe(image.At(x + dx, y + dy));
  }
  for (auto [dx, dy] : {std::pair{35, 0}, {-35, 0}, {0, 35}, {0, -35}}) {
    EXPECT_TRUE(IsBackground(image.At(x + dx, y + dy)))
        << dx << ", " << dy << ": " << Describe(image.At(x + dx, y + dy));
  }
}

TEST_F(ParticleRenderTest, SpritesAddOrBlendWhereTheyProject) {
  const std::string tint = Value("Color_R", "1") + Value("Color_G", "0.5") + Value("Color_B", "0.25");
  const std::string fog = Value("UseFog", "1") + Value("fog_begin", "5") + Value("fog_distance", "15");
  const float tinted[3] = {255, 127, 63};      // bytes of 255 x colour
  const float half_tint[3] = {127, 63, 31};    // bytes of 127.5 x colour
  const float half_white[3] = {127.5f, 127.5f, 127.5f};
  const float red[3] = {255, 0, 0};
  struct Case {
    const char* name;
    std::string props;
    math::Vec3 at;
    Colour want;
  };
  const std::vector<Case> cases = {
      {"added", tint, {0, 0, 0}, Added(tinted, 255)},
      {"added at power 0.5", tint + Value("Power", "0.5"), {0, 0, 0}, Added(half_tint, 127)},
      {"blended by alpha at power 0.5", tint + Value("Power", "0.5") + Value("UseAlpha", "1"),
       {0, 0, 0}, Over(tinted, 127)},
      // Depth 10 between fog_begin 5 and fog_dist 15: colour and alpha both halved.
      {"added in half fog", fog, {0, 0, 0}, Added(half_white, 127.5f)},
      {"blended in half fog", fog + Value("UseAlpha", "1"), {0, 0, 0}, Over(half_white, 127.5f)},
      {"off centre", Value("Color_G", "0") + Value("Color_B", "0"), {3, 1, 0},
       Added(red, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string place = Value("x", std::to_string(c.at.x)) + Value("y", std::to_string(c.at.y));
    Play(Sprite(c.props + place));
    const gfx::Image image = DrawFrame(0.5f, c.name);
    const auto [x, y] = Project(c.at);
    ExpectSquareAt(image, x, y, c.want);
    ExpectStatesPutBack();
  }
}

// Spin pi/4 per second after one second: the square stands on a corner. (0.9, 0.9) units
// from the centre is inside the square but outside the diamond; (1.25, 0) the other way
// round. Seen from the side the sprite still faces the eye.
TEST_F(ParticleRenderTest, SpritesTurnByTheirSpinAndFaceTheEye) {
  struct Case {
    const char* name;
    const char* spin;
    bool fromSide;
    bool square;
  };
  for (const Case& c : {Case{"still", "0", false, true}, Case{"turned", "0.785398", false, false},
                        Case{"seen from +x", "0", true, true}}) {
    SCOPED_TRACE(c.name);
    View(c.fromSide ? math::MatrixLookAtLH({10, 0, 0}, {0, 0, 0}, {0, 1, 0})
                    : math::MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0}));
    Play(Sprite(Value("MinRotSpeed", c.spin) + Value("MaxRotSpeed", c.spin)));
    const gfx::Image image = DrawFrame(1.0f, c.name);
    const Rgba8 corner = image.At(400 + static_cast<int>(0.9f * kUnit), 300 - static_cast<int>(0.9f * kUnit));
    const Rgba8 side = image.At(400 + static_cast<int>(1.25f * kUnit), 300);
    EXPECT_EQ(IsBackground(corner), !c.square) << Describe(corner);
    EXPECT_EQ(IsBackground(side), c.square) << Describe(side);
    EXPECT_FALSE(IsBackground(image.At(400, 300)));
  }
}

// Size 2 at the origin: k = 127 for power 0.5 (or overall power 0.5) in all four bytes.
TEST_F(ParticleRenderTest, BillboardsAddOrBlendWhereTheyProject) {
  const float k[3] = {127, 127, 127};
  const float white[3] = {255, 255, 255};
  const float half_white[3] = {127.5f, 127.5f, 127.5f};
  const std::string fog = Value("UseFog", "1") + Value("fog_begin", "5") + Value("fog_distance", "15");
  struct Case {
    const char* name;
    std::string scene;
    Colour want;
  };
  const std::vector<Case> cases = {
      {"added at power 0.5", Boards("", "0.5"), Added(k, 127)},
      {"blended by alpha at power 0.5", Boards(Value("bUseAlpha", "1"), "0.5"), Over(k, 127)},
      {"overall power 0.5", Boards(Value("init_overall_power", "0.5"), "1"), Added(k, 127)},
      {"added in half fog", Boards(fog, "1"), Added(half_white, 127.5f)},
      {"full power", Boards("", "1"), Added(white, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Play(c.scene);
    ExpectSquareAt(DrawFrame(0.1f, c.name), 400, 300, c.want);
    ExpectStatesPutBack();
  }
}

// From 45 degrees above, an upright billboard spans (0, -1, 0)..(0, 1, 0) on the screen;
// one locked to the camera spans its own up vector, (0, -0.707, -0.707)..(0, 0.707, 0.707),
// which is taller on the screen.
TEST_F(ParticleRenderTest, UnlockedBillboardsStayUprightUnderAPitchedCamera) {
  View(math::MatrixLookAtLH({0, 10, -10}, {0, 0, 0}, {0, 1, 0}));
  const float s = std::sqrt(0.5f);
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "locked" : "upright");
    Play(Boards(Value("bLockYAxis", locked ? "1" : "0"), "1"));
    const gfx::Image image = DrawFrame(0.1f, locked ? "locked" : "upright");
    const float top = Project(locked ? math::Vec3{0, s, s} : math::Vec3{0, 1, 0}).second;
    const float bottom = Project(locked ? math::Vec3{0, -s, -s} : math::Vec3{0, -1, 0}).second;
    ASSERT_LT(top, bottom);
    EXPECT_FALSE(IsBackground(image.At(400, static_cast<int>(top) + 2)));
    EXPECT_TRUE(IsBackground(image.At(400, static_cast<int>(top) - 2)));
    EXPECT_FALSE(IsBackground(image.At(400, static_cast<int>(bottom) - 2)));
    EXPECT_TRUE(IsBackground(image.At(400, static_cast<int>(bottom) + 2)));
  }
}

// Half-way through a life of 2 the fade is full. A model emitter whose ModelName matches
// a model node draws that model at the particle and puts it back; one whose name matches
// nothing draws a yellow marker sphere of radius 0.2.
TEST_F(ParticleRenderTest, ModelEmittersDrawTheirModelOrYellowMarkers) {
  const std::string still = Value("x", "3") + Value("MinSpeed", "0") + Value("MaxSpeed", "0") +
                            Value("MinTimeLife", "2") + Value("MaxTimeLife", "2") +
                            Value("TimeToSpawn", "100") + Value("NumPerSpawn", "1");
  const std::string cube = Node("cube", "Model", Value("x", "-3") + Value("FileName", "cube.EMD"));
  struct Case {
    const char* name;
    std::string scene;
    Colour atParticle;
  };
  const std::vector<Case> cases = {
      {"model", cube + Node("mesh", "ParticaleModelEmmiter", still + Value("ModelName", "cube")),
       {200, 100, 50}},
      {"marker", cube + Node("mesh", "ParticaleModelBoxEmmiter",
                             still + Value("ModelName", "Cube") + Value("sx", "0") +
                                 Value("sy", "0") + Value("sz", "0")),
       {255, 255, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Play(c.scene);
    const gfx::Image image = DrawFrame(1.0f, c.name);
    const auto [x, y] = Project({3, 0, 0});
    const Rgba8 at = image.At(static_cast<int>(x), static_cast<int>(y));
    EXPECT_TRUE(Near(at, c.atParticle)) << Describe(at);
    // The marker is small: 0.5 units out is background; the cube of size 1 covers it.
    const Rgba8 beside = image.At(static_cast<int>(x + 0.4f * kUnit), static_cast<int>(y));
    EXPECT_EQ(IsBackground(beside), c.atParticle.b == 0) << Describe(beside);
    // The model node itself is still drawn at its own place, and is back there afterwards.
    const auto [mx, my] = Project({-3, 0, 0});
    EXPECT_TRUE(Near(image.At(static_cast<int>(mx), static_cast<int>(my)), {200, 100, 50}));
    auto* model = dynamic_cast<TNode_Model*>(TScene::Instance().FindNodeByName("cube"));
    ASSERT_NE(model, nullptr);
    EXPECT_FLOAT_EQ(model->position.x, -3);
    EXPECT_FLOAT_EQ(model->Alpha, 1);
  }
}

}  // namespace
}  // namespace kelvo::scene

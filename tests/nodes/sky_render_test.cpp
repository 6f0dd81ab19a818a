// The sky box and the sun drawn headless through the process-wide device and scene: each
// side of the box shows where it belongs whatever the eye's position, a box below full
// power blends over what is there, and the sun's corona shows where the sun projects
// unless geometry hides it, in which case it adds nothing.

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
#include "nodes/render_scene.h"
#include "nodes/scene_text.h"
#include "nodes/skybox.h"
#include "nodes/sun.h"
#include "platform/gfx/render_fixture.h"
#include "render/effect_library.h"
#include "render/render_device.h"
#include "render/shortcuts.h"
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

// With 480 rows this gives 4:3, the aspect both projections below are built with, so changing one
// size alone would stretch the picture.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// One side of the box: the bitmap's name, the colour SetUp fills it with and the colour a test
// expects back. The position in kSides matters, because SkyBox() writes the sides in that order
// and the view table in the first test follows it row by row.
struct SideColour {
  const char* file;
  uint8_t r, g, b;
};
// Front, back, right, left, up, down.
constexpr SideColour kSides[6] = {{"front.bmp", 200, 40, 40},  {"back.bmp", 40, 200, 40},
                                  {"right.bmp", 40, 40, 200},  {"left.bmp", 200, 200, 40},
                                  {"up.bmp", 40, 200, 200},    {"down.bmp", 200, 40, 200}};

// std::to_string widens the 8-bit channels to int, so they print as numbers; streaming them
// directly would print characters.
std::string Describe(Rgba8 p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

// The tolerance applies to each channel by itself, and alpha is not compared.
bool Near(Rgba8 p, int r, int g, int b, int tolerance) {
  return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance &&
         std::abs(p.b - b) <= tolerance;
}

// SetUp only writes the files and registers the node types. A test then calls Start() for the
// device and effects, Load() for its nodes and DrawFrame() for a picture, in that order; Look()
// also needs the device.
class SkyRenderTest : public gfx::testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this check the
    // set-up would go on after the failure.
    if (HasFatalFailure()) return;
    // Comes before the writes below, since their paths are relative.
    scratch_.Enter("sky_render_test", {"Data/Textures/SkyBox", "Data/Editor/Meshes", "Data/Meshes"});
    for (const SideColour& side : kSides) {
      ASSERT_TRUE(meshio::SaveBytes(std::string("Data/Textures/SkyBox/") + side.file,
                                    SolidBmp(side.r, side.g, side.b)));
    }
    // The sun's proxy: any small mesh serves.
    ASSERT_TRUE(meshio::SaveBytes("Data/Editor/Meshes/arrow.EMD",
                                  meshio::WriteEmd(meshio::ToEmd(meshio::Box({1, 1, 1}), "proxy"))));
    meshio::EmdMesh wall = meshio::ToEmd(meshio::Box({2, 2, 2}), "wall");
    wall.materials[0].textures = {"grey.bmp"};
    ASSERT_TRUE(meshio::SaveBytes("Data/Meshes/wall.EMD", meshio::WriteEmd(wall)));
    // This grey is what AHiddenSunAddsNothing expects to find, unchanged, at the centre of the
    // screen.
    ASSERT_TRUE(meshio::SaveBytes("Data/Meshes/grey.bmp", SolidBmp(60, 60, 60)));
    model::TEMDLibrary::Instance().SetQuiet(true);
    RegisterAllTypes();
  }
  // Undoes SetUp and Start() from the inside out: the scene first, then the folder, then the base
  // fixture.
  void TearDown() override {
    testing::ReleaseRenderScene();
    scratch_.Leave();
    RenderTest::TearDown();
  }

  // Moves context_ away, so a test can call it only once. A failure in here returns only from this
  // function, which is why the tests wrap the call in ASSERT_NO_FATAL_FAILURE again.
  void Start() {
    ASSERT_NO_FATAL_FAILURE(testing::StartHeadlessDevice(std::move(context_), kWidth, kHeight,
                                                         gfx::ShaderVersion(3, 0), &window_));
    // The angle is a quarter turn from top to bottom, so the view reaches 1 unit up and 4/3 units
    // sideways for each unit of depth. A plane x units off the axis at depth d lands 240 * x / d
    // pixels from the centre.
    render::TRenderDevice::Instance().SetProjection(
        math::MatrixPerspectiveFovLH(1.5707963f, 4.0f / 3, 1, 5000));
    ASSERT_NO_FATAL_FAILURE(
        testing::LoadDataEffects({"SkyBox.fx", "EMD/Single.fx"}, &window_, &archive_));
  }

  // The view matrix and the camera pose are separate state. Setting both here keeps the eye that
  // nodes read from the pose equal to the one the picture is drawn from.
  static void Look(const math::Vec3& eye, const math::Vec3& at, const math::Vec3& up) {
    render::TRenderDevice::Instance().SetView(math::MatrixLookAtLH(eye, at, up));
    TCameraPose::Instance().eye = eye;
  }

  // If the objects fail to load, the ASSERT returns before StartScene, so a half-loaded scene is
  // not started.
  static void Load(const std::string& objects) {
    ASSERT_NO_FATAL_FAILURE(testing::LoadSceneObjects(objects));
    TScene::Instance().StartScene();
  }

  // The background is packed as alpha, red, green, blue. The default is opaque black, which no
  // side's colour comes near, so a side that fails to draw cannot pass for a drawn one.
  gfx::Image DrawFrame(const std::string& tag, uint32_t background = 0xFF000000u) {
    gfx::Image image = testing::DrawSceneFrame(background);
    SaveIfFailed(image, tag);
    return image;
  }

  testing::TScratchFolder scratch_;
  // Filled through its address in Start(); as a member it outlives that call.
  std::vector<uint8_t> archive_;
  int window_ = 0;
};

// The Side keys carry no index: the order they are written in picks the slot. `sides` must stay
// within 0 to 6, the length of kSides.
std::string SkyBox(const std::string& power, int sides = 6) {
  std::string properties = Value("power", power);
  for (int i = 0; i < sides; ++i) properties += Value("Side", kSides[i].file);
  return Node("sky", "SkyBox", properties);
}

TEST_F(SkyRenderTest, EachSideShowsWhereItBelongsWhereverTheEyeIs) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Load(SkyBox("1")));
  // The last two views look along the y axis, so they take +z as up; with +y the up vector would
  // be parallel to the view and the look-at matrix would have no defined side axis.
  struct View {
    math::Vec3 towards, up;
  };
  // Looking along +z, -z, +x, -x, +y, -y from far off the origin: the box moves with the eye.
  const View views[6] = {{{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}},
                         {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}},  {{0, -1, 0}, {0, 0, 1}}};
  const math::Vec3 eye{3000, -400, 2500};
  for (int side = 0; side < 6; ++side) {
    SCOPED_TRACE(kSides[side].file);
    Look(eye, eye + views[side].towards, views[side].up);
    const gfx::Image image = DrawFrame(std::string("side-") + kSides[side].file);
    const SideColour& want = kSides[side];
    // The centre and points well inside the side (the view's corners see its neighbours).
    for (const auto& [x, y] : {std::pair{kWidth / 2, kHeight / 2}, {kWidth / 2 - 60, kHeight / 2 - 40},
                               {kWidth / 2 + 60, kHeight / 2 + 40}}) {
      // The outer samples lie 60 and 40 pixels from the centre, slopes of 0.25 and about 0.17,
      // while a cube's side seen from its middle reaches a slope of 1.
      EXPECT_TRUE(Near(image.At(x, y), want.r, want.g, want.b, 2))
          << "at " << x << ", " << y << ": " << Describe(image.At(x, y));
    }
  }
}

TEST_F(SkyRenderTest, OnlyFullPowerIsOpaque) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Look({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
  const SideColour& front = kSides[0];
  // Over a white background: opaque at exactly 1, blended by the power below it.
  for (const float power : {1.0f, 0.999f, 0.5f}) {
    SCOPED_TRACE(power);
    ASSERT_NO_FATAL_FAILURE(Load(SkyBox(std::to_string(power))));
    auto* sky = dynamic_cast<TNode_SkyBox*>(TScene::Instance().FindNodeByName("sky"));
    ASSERT_NE(sky, nullptr);
    // An exact comparison works because to_string keeps six decimals: 0.999f is written as
    // 0.999000, which rounds back to the same float.
    EXPECT_EQ(sky->power, power);
    const Rgba8 p = DrawFrame("power", 0xFFFFFFFFu).At(kWidth / 2, kHeight / 2);
    // At power 0.5 the front's red is 200 * 0.5 + 255 * 0.5 = 227.5, rounded to 228, and its green
    // 147.5, rounded to 148. At 0.999 the red comes to 200.055, which rounds to the opaque 200.
    const auto blend = [&](int c) { return static_cast<int>(std::lround(c * power + 255 * (1 - power))); };
    EXPECT_TRUE(Near(p, blend(front.r), blend(front.g), blend(front.b), 2)) << Describe(p);
  }
}

// A box is skipped only while one drawn after it fills the screen opaquely; the picture is
// the same with the skip on and off.
TEST_F(SkyRenderTest, ABoxBehindAnOpaqueOneIsSkippedWithoutChangingThePicture) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Turned aside and upwards so that the picture reaches past the front side into the right and up
  // ones.
  Look({0, 0, 0}, {0.3f, 0.2f, 1}, {0, 1, 0});
  const auto box = [](const std::string& name, const std::string& power, bool shown) {
    std::string properties = Value("ShowOnStartUp", shown ? "1" : "0") + Value("power", power);
    for (const SideColour& side : kSides) properties += Value("Side", side.file);
    return Node(name, "SkyBox", properties);
  };
  const math::Matrix wide = math::MatrixPerspectiveFovLH(1.5707963f, 4.0f / 3, 1, 5000);
  // The box's far corners lie 1600 away: a far plane at 1200 cuts them off.
  const math::Matrix short_sighted = math::MatrixPerspectiveFovLH(1.5707963f, 4.0f / 3, 1, 1200);
  // `hidden` is the answer expected from the box behind; `projection` points at one of the two
  // matrices above.
  struct Case {
    const char* name;
    std::string front_power;
    bool front_shown;
    const math::Matrix* projection;
    bool hidden;
  };
  const Case cases[] = {
      {"opaque in front", "1", true, &wide, true},
      {"blending in front", "0.5", true, &wide, false},
      {"in front but not shown", "1", false, &wide, false},
      {"in front but cut off by the far plane", "1", true, &short_sighted, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    render::TRenderDevice::Instance().SetProjection(*c.projection);
    // The order in the text matters: "behind" comes first, so "front" is the later box.
    ASSERT_NO_FATAL_FAILURE(Load(box("behind", "1", true) + box("front", c.front_power, c.front_shown)));
    auto* behind = dynamic_cast<TNode_SkyBox*>(TScene::Instance().FindNodeByName("behind"));
    ASSERT_NE(behind, nullptr);
    EXPECT_EQ(behind->HiddenByLaterBox(), c.hidden);
    gfx::Image pictures[2];
    for (bool on : {false, true}) {
      render::SetShortcut(render::TShortcut::kSkyHidden, on);
      // White makes a wrong skip visible: a front box at 0.5 gives a red of 200 over the box
      // behind it, but about 228 over bare white.
      pictures[on] = DrawFrame(on ? "skipping" : "drawing all", 0xFFFFFFFFu);
    }
    int differing = 0;
    for (int y = 0; y < kHeight; ++y) {
      // Pixels must match exactly, with no tolerance. Counting them gives one failure message
      // instead of up to 307200.
      for (int x = 0; x < kWidth; ++x) differing += !(pictures[0].At(x, y) == pictures[1].At(x, y));
    }
    EXPECT_EQ(differing, 0);
  }
  // The device outlives this test, so the short far plane must not stay set.
  render::TRenderDevice::Instance().SetProjection(wide);
}

// A box goes behind the scene only when nothing drawn before its late place could show
// through it or blend with it; either way the picture is the one drawn first.
TEST_F(SkyRenderTest, ABoxDrawnLateShowsWhatItShowedFirst) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Look({0, 0, 0}, {0.2f, -0.1f, 1}, {0, 1, 0});
  // Called on the spot with "-1", the draw level that puts the model ahead of a late box.
  const std::string wall = [](const std::string& level) {
    return Node("wall", "Model",
                Value("x", "0") + Value("y", "0") + Value("z", "40") + Value("sx", "10") +
                    Value("sy", "10") + Value("FileName", "wall.EMD") + Value("drawLevel", level));
  }("-1");
  struct Case {
    const char* name;
    std::string scene;
    bool late;
  };
  const Case cases[] = {
      {"an opaque box", SkyBox("1"), true},
      {"a box blending over the background", SkyBox("0.5"), true},
      {"a model drawn at the late level comes first", SkyBox("0.5") + wall, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Load(c.scene));
    auto* sky = dynamic_cast<TNode_SkyBox*>(TScene::Instance().FindNodeByName("sky"));
    ASSERT_NE(sky, nullptr);
    // Asked of the class, not of one box: the answer depends on what else the loaded scene draws.
    EXPECT_EQ(TNode_SkyBox::LateDrawSafe(), c.late);
    gfx::Image pictures[2];
    for (bool on : {false, true}) {
      render::SetShortcut(render::TShortcut::kSkyLate, on);
      pictures[on] = DrawFrame(on ? "late" : "first", 0xFFFFFFFFu);
    }
    int differing = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) differing += !(pictures[0].At(x, y) == pictures[1].At(x, y));
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(SkyRenderTest, FiveSidesLeaveTheLastUnloaded) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Load(SkyBox("1", 5)));
  auto* sky = dynamic_cast<TNode_SkyBox*>(TScene::Instance().FindNodeByName("sky"));
  ASSERT_NE(sky, nullptr);
  EXPECT_STREQ(sky->sideNames[4], "up.bmp");
  EXPECT_STREQ(sky->sideNames[5], "Not Loaded");
  // The unnamed side must report as not loaded, while the check on side 4 shows that the same
  // query does succeed for a named one.
  EXPECT_FALSE(render::TTextureLibrary::Instance().IsLoaded(sky->sides[5]));
  EXPECT_TRUE(render::TTextureLibrary::Instance().IsLoaded(sky->sides[4]));
}

// A sun straight ahead (second row of its rotation along +z), its corona drawn untextured
// (no sprite pictures here) in cold white.
std::string Sun() {
  // The three rows form a pure quarter turn about x, without scaling or mirroring.
  return Node("sun", "Sun",
              Value("sun_color_R", "1") + Value("sun_color_G", "1") + Value("sun_color_B", "1") +
                  Value("m11", "1") + Value("m12", "0") + Value("m13", "0") + Value("m21", "0") +
                  Value("m22", "0") + Value("m23", "1") + Value("m31", "0") + Value("m32", "-1") +
                  Value("m33", "0"));
}

TEST_F(SkyRenderTest, AHiddenSunAddsNothing) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Look({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
  const std::string wall = Node("wall", "Model",
                                Value("x", "0") + Value("y", "0") + Value("z", "40") +
                                    Value("sx", "60") + Value("sy", "60") + Value("FileName", "wall.EMD"));
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "hidden" : "in view");
    ASSERT_NO_FATAL_FAILURE(Load(hidden ? wall + Sun() : Sun()));
    auto* sun = dynamic_cast<TNode_Sun*>(TScene::Instance().FindNodeByName("sun"));
    ASSERT_NE(sun, nullptr);
    // Counts arrive one drawn frame late.
    DrawFrame("first");
    const gfx::Image image = DrawFrame(hidden ? "hidden" : "visible");
    const Rgba8 centre = image.At(kWidth / 2, kHeight / 2);
    if (hidden) {
      // Without this, a count of 0 visible pixels could also mean that nothing was measured.
      EXPECT_GT(sun->totalPixels, 0u);
      EXPECT_EQ(sun->visiblePixels, 0u);
      EXPECT_TRUE(Near(centre, 60, 60, 60, 2)) << Describe(centre);
    } else {
      EXPECT_EQ(sun->visiblePixels, sun->totalPixels);
      // The background is black here, so the brightness can only come from the corona.
      EXPECT_GT(centre.r, 200) << Describe(centre);
    }
  }
}

// Needs no device or scene, hence no fixture: both functions are plain arithmetic.
TEST(SunAngles, TheCoronaGrowsTowardsTheAxisAndTheSunHidesBehindTheViewer) {
  TNode_Sun sun;
  EXPECT_FLOAT_EQ(TNode_Sun::OffAxisAngle({0, 0, 1}), 0.0f);
  EXPECT_NEAR(TNode_Sun::OffAxisAngle({1, 0, 1}), 45.0f, 1e-4f);
  // Only the sign is checked: a negative angle marks a direction behind the viewer.
  EXPECT_LT(TNode_Sun::OffAxisAngle({0.1f, 0, -1}), 0.0f);
  // The expected sizes fit Sun_SizeMin + Sun_SizeMax * (1 - angle / 22), held at Sun_SizeMin from
  // 22 degrees on. Sun_SizeMax is thus added on top of the minimum and is not itself the largest
  // size.
  EXPECT_FLOAT_EQ(sun.CoronaSize(0), sun.Sun_SizeMin + sun.Sun_SizeMax);
  EXPECT_FLOAT_EQ(sun.CoronaSize(11), sun.Sun_SizeMin + sun.Sun_SizeMax * 0.5f);
  EXPECT_FLOAT_EQ(sun.CoronaSize(22), sun.Sun_SizeMin);
  EXPECT_FLOAT_EQ(sun.CoronaSize(30), sun.Sun_SizeMin);
}

}  // namespace
}  // namespace kelvo::scene

// The terrain drawn headless through the process-wide device, libraries and scene, looked
// at from straight above or from the side; every expected colour is worked out here from
// the materials, lights, fog and the camera's projection.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "kelvo-mesh/clip_writer.h"
#include "nodes/render_scene.h"
#include "nodes/scene_text.h"
#include "nodes/terrain.h"
#include "platform/gfx/render_fixture.h"
#include "render/render_device.h"

namespace kelvo::scene {
namespace {

using gfx::Rgba8;
using testing::Gfx;
using testing::Node;
using testing::SolidBmp;
using testing::Value;
using Colour = std::array<float, 3>;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr uint32_t kBackground = 0xFF284060;  // (40, 64, 96)
constexpr Colour kSky{40, 64, 96};
constexpr Colour kRed{200, 40, 0};
constexpr Colour kBlue{0, 80, 240};
constexpr Colour kPale{200, 160, 120};
constexpr Colour kGreen{30, 220, 60};
constexpr float kPi = 3.14159265f;

class TerrainRenderTest : public gfx::testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (HasFatalFailure()) return;
    scratch_.Enter("terrain_render_test",
                   {"Data/Textures/Terra", "Data/Textures/Decals", "Data/Textures/Grass"});
    ASSERT_TRUE(meshio::SaveBytes("Data/Textures/Terra/red.bmp", Bmp(kRed)));
    ASSERT_TRUE(meshio::SaveBytes("Data/Textures/Terra/blue.bmp", Bmp(kBlue)));
    ASSERT_TRUE(meshio::SaveBytes("Data/Textures/Terra/pale.bmp", Bmp(kPale)));
    ASSERT_TRUE(meshio::SaveBytes("Data/Textures/Decals/mark.bmp", Bmp(kGreen, 32)));
    ASSERT_TRUE(meshio::SaveBytes("Data/Textures/Grass/blade.bmp", Bmp(kGreen)));
    ASSERT_NO_FATAL_FAILURE(testing::StartHeadlessDevice(std::move(context_), kWidth, kHeight,
                                                         gfx::ShaderVersion(3, 0), &window_));
    LookFromAbove();
    ASSERT_NO_FATAL_FAILURE(testing::LoadDataEffects({"Terra.fx", "Grass.fx"}, &window_, &archive_));
    RegisterAllTypes();
  }
  void TearDown() override {
    testing::ReleaseRenderScene();
    scratch_.Leave();
    RenderTest::TearDown();
  }

  // A solid 24-bit BMP of size x size; a large one keeps the filtered fringe against a
  // clear border narrow.
  static std::vector<uint8_t> Bmp(const Colour& c, int size = 2) {
    if (size == 2) {
      return SolidBmp(static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]),
                      static_cast<uint8_t>(c[2]));
    }
    const uint32_t pixels = static_cast<uint32_t>(size * size * 3);
    std::vector<uint8_t> out(54, 0);
    const auto put32 = [&](size_t at, uint32_t v) {
      for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, 54 + pixels);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(size));
    put32(22, static_cast<uint32_t>(size));
    out[26] = 1;
    out[28] = 24;
    put32(34, pixels);
    for (uint32_t i = 0; i < pixels / 3; ++i) {
      out.push_back(static_cast<uint8_t>(c[2]));
      out.push_back(static_cast<uint8_t>(c[1]));
      out.push_back(static_cast<uint8_t>(c[0]));
    }
    return out;
  }

  // 20 units above the origin looking down, z up the screen: 12 pixels per unit, the
  // origin at the centre.
  static void LookFromAbove() {
    render::TRenderDevice& device = render::TRenderDevice::Instance();
    device.SetView(math::MatrixLookAtLH({0, 20, 0}, {0, 0, 0}, {0, 0, 1}));
    device.SetProjection(math::MatrixPerspectiveFovLH(kPi / 2, 4.0f / 3, 1, 100));
  }
  static int PixelX(float x) { return static_cast<int>(std::lround(320 + 12 * x)); }
  static int PixelY(float z) { return static_cast<int>(std::lround(240 - 12 * z)); }

  static TScene& Scene() { return TScene::Instance(); }
  static void Load(const std::string& objects) { testing::LoadSceneObjects(objects); }

  gfx::Image DrawFrame(const std::string& tag, float dt = 0) {
    gfx::Image image = testing::DrawSceneFrame(kBackground, dt);
    SaveIfFailed(image, tag);
    return image;
  }

  testing::TScratchFolder scratch_;
  std::vector<uint8_t> archive_;
  int window_ = 0;
};

// A 2 x 2 terrain of 20 x 20 units: the left samples of material 1, the right ones of
// material `right`.
std::string TwoMaterialTerrain(const std::string& extra, int right = 2,
                               const std::string& gfx = "") {
  std::string props = "<Material>" + Value("TexName", "red.bmp") + "</Material>" + "<Material>" +
                      Value("TexName", "blue.bmp") + "</Material>" + "<Material>" +
                      Value("TexName", "pale.bmp") + "</Material>" + Value("sizeX", "20") +
                      Value("sizeZ", "20") + Value("NumX", "2") + Value("NumZ", "2");
  for (int material : {1, right, 1, right}) {
    props += "<LandCell>" + Value("TextIndex", std::to_string(material)) +
             Value("Height", "0") + "</LandCell>";
  }
  // Fog stays off unless the extra keys say otherwise.
  if (extra.find("isFogged") == std::string::npos) props += Value("isFogged", "0");
  return Node("land", "Terrain", props + extra, gfx);
}

std::string Ambient(float r, float g, float b) {
  return Node("amb", "AmbientLight",
              Value("R", std::to_string(r)) + Value("G", std::to_string(g)) +
                  Value("B", std::to_string(b)));
}

bool Near(Rgba8 p, const Colour& want, int tolerance = 3) {
  return std::abs(p.r - want[0]) <= tolerance && std::abs(p.g - want[1]) <= tolerance &&
         std::abs(p.b - want[2]) <= tolerance;
}

std::string Show(Rgba8 p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

Colour Mix(const Colour& a, const Colour& b, float t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

TEST_F(TerrainRenderTest, TwoMaterialsCrossFadeAcrossTheCell) {
  for (const bool shadow : {false, true}) {
    SCOPED_TRACE(shadow ? "under a white global shadow" : "plain");
    Load(Ambient(1, 1, 1) + TwoMaterialTerrain("", 2, shadow ? Gfx("GlobalShadow", "") : ""));
    const gfx::Image image = DrawFrame(shadow ? "shadow" : "plain");
    // Alpha runs linearly from the red column to the blue one; the sky never shows through.
    for (float t : {0.05f, 0.25f, 0.5f, 0.75f, 0.95f}) {
      const float x = -10 + 20 * t;
      for (float z : {-6.0f, 0.5f, 7.0f}) {
        const Rgba8 p = image.At(PixelX(x), PixelY(z));
        EXPECT_TRUE(Near(p, Mix(kRed, kBlue, t))) << "t " << t << " z " << z << ": " << Show(p);
      }
    }
    EXPECT_TRUE(Near(image.At(PixelX(-12), PixelY(0)), kSky, 0));
  }
}

TEST_F(TerrainRenderTest, LightsAmbientAndFogShadeTheGround) {
  // One material everywhere; a light turned upside down points its "Dir" straight up.
  const std::string upLight = Node("sun", "DirectionLight",
                                   Value("m22", "-1") + Value("m33", "-1") + Value("R", "0.25") +
                                       Value("G", "0.5") + Value("B", "0.25"));
  struct Case {
    std::string name;
    std::string scene;
    Colour want;
  };
  const auto scaled = [](const Colour& c, float r, float g, float b) {
    return Colour{c[0] * r, c[1] * g, c[2] * b};
  };
  const std::vector<Case> cases = {
      {"no ambient light: half", TwoMaterialTerrain("", 3), scaled(kPale, 0.5f, 0.5f, 0.5f)},
      {"ambient and a light from above", Ambient(0.25f, 0.25f, 0.25f) + upLight + TwoMaterialTerrain("", 3),
       scaled(kPale, 0.5f, 0.75f, 0.5f)},
      // View depth 20 over a fog distance of 40: halfway to the fog colour.
      {"fog", Ambient(1, 1, 1) + TwoMaterialTerrain(Value("isFogged", "1") + Value("fgDistance", "40") +
                                                        Value("fgR1", "0") + Value("fgG1", "1") +
                                                        Value("fgB1", "0"),
                                                    3),
       Mix(kPale, {0, 255, 0}, 0.5f)},
      {"fog off", Ambient(1, 1, 1) + TwoMaterialTerrain(Value("fgDistance", "40") + Value("fgG1", "1"), 3),
       kPale},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Material 3 on the right, material 1 on the left: look at the right quarter only.
    std::string scene = c.scene;
    const std::string from = Value("TextIndex", "1");
    for (size_t at = scene.find(from); at != std::string::npos; at = scene.find(from))
      scene.replace(at, from.size(), Value("TextIndex", "3"));
    Load(scene);
    const gfx::Image image = DrawFrame(c.name);
    for (const auto& [x, z] : {std::pair{-5.0f, 5.0f}, {6.0f, -6.0f}, {0.0f, 0.0f}}) {
      const Rgba8 p = image.At(PixelX(x), PixelY(z));
      EXPECT_TRUE(Near(p, c.want)) << x << "," << z << ": " << Show(p) << " want " << c.want[0]
                                   << ", " << c.want[1] << ", " << c.want[2];
    }
  }
}

TEST_F(TerrainRenderTest, HiddenTerrainStillShowsItsDecalsInsideTheirSquare) {
  // An 8 x 4 decal turned a quarter: 4 wide and 8 high on the screen, centred at (2, -1).
  const std::string decal = "<Decal>" + Value("x", "2") + Value("z", "-1") + Value("dx", "8") +
                            Value("dz", "4") + Value("angle", "90") +
                            Value("TexName", "mark.bmp") + "</Decal>";
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "hidden" : "shown");
    Load(Ambient(1, 1, 1) +
         TwoMaterialTerrain("", 1, (hidden ? Gfx("TerraHide", "") : "") + Gfx("Decals", decal)));
    const gfx::Image image = DrawFrame(hidden ? "hidden" : "shown");
    const Colour ground = hidden ? kSky : kRed;
    for (const auto& [x, z] : {std::pair{2.0f, -1.0f}, {0.5f, 2.5f}, {3.5f, -4.5f}}) {
      EXPECT_TRUE(Near(image.At(PixelX(x), PixelY(z)), kGreen)) << x << "," << z;
    }
    // Outside the turned rectangle, in cells the decal covers: the border is clear.
    for (const auto& [x, z] : {std::pair{4.5f, -1.0f}, {-0.5f, -1.0f}, {2.0f, 3.5f}, {2.0f, -5.5f}}) {
      const Rgba8 p = image.At(PixelX(x), PixelY(z));
      EXPECT_TRUE(Near(p, ground)) << x << "," << z << ": " << Show(p);
    }
  }
}

TEST_F(TerrainRenderTest, DepthPassWritesViewDepthOverFiftyInRed) {
  Load(TwoMaterialTerrain("", 1));
  Scene().Update(0);
  auto* land = dynamic_cast<TNode_Terra*>(Scene().FindNodeByName("land"));
  ASSERT_NE(land, nullptr);
  render::TRenderDevice& device = render::TRenderDevice::Instance();
  device.Clear(0, nullptr, gfx::kClearColor | gfx::kClearDepth, 0xFF000000u, 1.0f, 0);
  device.BeginScene();
  land->RenderZPass();
  device.EndScene();
  const gfx::Image image = device.device()->ReadBackBuffer();
  SaveIfFailed(image, "zpass");
  EXPECT_TRUE(Near(image.At(320, 240), {20.0f / 50 * 255, 0, 0}, 2)) << Show(image.At(320, 240));
  EXPECT_TRUE(Near(image.At(PixelX(-12), 240), {0, 0, 0}, 0));
}

// The sway of a blade's corner per unit of its height, for a root at (x, z).
std::pair<float, float> Sway(float t, float x, float z) {
  const float dx = 0.5f * (0.1f * std::sin(t + x) + 0.05f * std::sin(0.75f * t + 4 + z) +
                           0.15f * std::sin(1.5f * t + 1 + z) + 0.075f * std::sin(0.25f * t + 10 + z));
  const float dz = 0.75f * (0.2f * std::sin(0.5f * t + x) + 0.05f * std::sin(t + 4 + z) +
                            0.1f * std::sin(0.25f * t + 1 + z) + 0.075f * std::sin(1.5f * t + 10 + z));
  return {dx, dz};
}

TEST_F(TerrainRenderTest, GrassBladesStandOnHiddenGroundAndSwayAtTheTop) {
  // A tiny terrain holds one blade 4 high and 2 wide at its first sample (the origin);
  // seen from 10 units in front of it: 24 pixels per unit, the origin 24 pixels below
  // the centre.
  render::TRenderDevice& device = render::TRenderDevice::Instance();
  device.SetView(math::MatrixLookAtLH({0, 1, -10}, {0, 1, 0}, {0, 1, 0}));
  const std::string grass = "<Grass>" + Value("TexName", "blade.bmp") + Value("MinHgt", "4") +
                            Value("MaxHgt", "4") + Value("MinWd", "2") + Value("MaxWd", "2") +
                            Value("Intencity", "1") + "</Grass>";
  Load(Node("land", "Terrain",
            Value("sizeX", "0.001") + Value("sizeZ", "0.001") + Value("NumX", "2") +
                Value("NumZ", "2"),
            Gfx("TerraHide", "") + Gfx("Grass", grass)));
  // The blade's green span on the row at height h: its centre in world units.
  const auto centreAt = [](const gfx::Image& image, float h) {
    const int y = static_cast<int>(std::lround(240 - 24 * (h - 1)));
    int first = -1, last = -1;
    for (int x = 0; x < kWidth; ++x) {
      if (Near(image.At(x, y), kGreen, 4)) {
        if (first < 0) first = x;
        last = x;
      }
    }
    return first < 0 ? NAN : ((first + last) / 2.0f - 319.5f) / 24;
  };
  float t = 0;
  for (const float dt : {0.0f, 1.3f, 2.1f}) {
    t += dt;
    SCOPED_TRACE("time " + std::to_string(t));
    const gfx::Image image = DrawFrame("grass", dt);
    // The root stays put and the ground is not drawn.
    EXPECT_NEAR(centreAt(image, 0.25f), Sway(t, 0, 0).first * 0.25f, 0.1f);
    EXPECT_TRUE(Near(image.At(100, PixelY(0) + 200), kSky, 0));
    // At 3.5 units up the blade has moved by the sway times its height (the z part moves
    // it along the view, which hardly shows).
    const float moved = Sway(t, 0, 0).first * 3.5f;
    const float seen = centreAt(image, 3.5f) * (10 + Sway(t, 0, 0).second * 3.5f) / 10;
    EXPECT_NEAR(seen, moved, 0.1f);
  }
}

}  // namespace
}  // namespace kelvo::scene

// Scenes made here with our own writers, played by the saver offscreen: a cube moved by
// a skeletal clip through its animation graph, whose event hides a second cube (where the
// cubes land is worked out from the saver's default projection and the scene's camera);
// two static cameras looking at a red and a blue cube, shown in turn by the saver
// controller with a cross-fade between them; and a Fade brought in by a trigger.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kelvo-mesh/clip_writer.h"
#include "kelvo-mesh/eap_writer.h"
#include "kelvo-mesh/emd_writer.h"
#include "platform/store/scratch_dir.h"
#include "kelvo-mesh/procedural.h"
#include "saver_process.h"

namespace kelvo::host {
namespace {

using namespace testing;
namespace fs = std::filesystem;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// The default projection's scale factors (1 / tan of the half angles).
const float kScaleX = 1.0f / std::tan(0.35342917f);
const float kScaleY = 1.0f / std::tan(0.28797933f);
constexpr uint32_t kCubeColour = 0xC86432;

std::string Value(const std::string& key, const std::string& value) {
  return "<" + key + " val=\"" + value + "\"/>";
}

std::string ModelNode(const std::string& name, const std::string& props) {
  return "<Node>" + Value("Name", name) + Value("Type", "Model") + "<Properties>" +
         Value("ActiveOnStartUp", "1") + Value("ShowOnStartUp", "1") + Value("sx", "2") +
         Value("FileName", "cube.EMD") + props + "</Properties></Node>";
}

// The pixel a point at view-space (x, y, z) lands on.
std::pair<int, int> Project(float x, float y, float z) {
  const float sx = kScaleX * x / z;
  const float sy = kScaleY * y / z;
  return {static_cast<int>((sx + 1) * 0.5f * kWidth), static_cast<int>((1 - sy) * 0.5f * kHeight)};
}

// The run was checked for drawing that leaves a device state changed: no such line.
void ExpectNoStateLeft(const std::string& log) {
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("All Data Was Loaded."), std::string::npos);
  EXPECT_EQ(text.find("State check"), std::string::npos) << text;
}

bool IsCube(Rgb c) {
  return std::abs(c.r - 0xC8) <= 8 && std::abs(c.g - 0x64) <= 8 && std::abs(c.b - 0x32) <= 8;
}

class SaverModelScene : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path meshes = dir_.path() / "data" / "Data" / "Meshes";
    fs::create_directories(meshes);
    // A 2-unit cube with one bone at the origin.
    meshio::EmdMesh cube = meshio::ToEmd(meshio::Box({2, 2, 2}), "cube");
    cube.materials[0].textures = {"cube.bmp"};
    cube.bones.push_back({"root", -1, math::QuaternionIdentity(), {0, 0, 0}});
    ASSERT_TRUE(meshio::SaveBytes((meshes / "cube.EMD").string(), meshio::WriteEmd(cube)));
    ASSERT_TRUE(meshio::SaveBytes((meshes / "cube.bmp").string(), SolidBmp(4, 4, kCubeColour)));
    // The bone slides from x = -3 to x = 3 in two seconds.
    meshio::EsaClip slide;
    slide.duration = 2000;
    slide.key_step = 100;
    slide.tracks.push_back(meshio::SampleTrack("root", -1, 2000, 100, [](int32_t t) {
      return meshio::BonePose{{-3.0f + 6.0f * static_cast<float>(t) / 2000.0f, 0, 0},
                              math::QuaternionIdentity()};
    }));
    ASSERT_TRUE(meshio::SaveBytes((meshes / "slide.ESA").string(), meshio::WriteEsa(slide)));
    // One node playing it; at one second its event hides the other cube.
    meshio::EapGraph graph;
    graph.start_node = "slide";
    meshio::EapNode node;
    node.name = "slide";
    meshio::EapEvent hide;
    hide.command = "command";
    hide.time = 1.0f;
    hide.params = {"marker", "Hide", "", "", "", "", ""};
    node.events.push_back(hide);
    graph.nodes.push_back(node);
    graph.sequences.push_back({"slide.ESA", "\\Data\\Meshes\\"});
    const std::string eap = meshio::WriteEap(graph);
    ASSERT_TRUE(meshio::SaveBytes((meshes / "slide.eap").string(), {eap.begin(), eap.end()}));

    // The eye at z = -10 looking along +z; the marker above the sliding cube.
    const std::string scene = "<Scene>" + Value("xc", "0") + Value("yc", "0") + Value("zc", "-10") +
                              Value("alpha", "90") + Value("betta", "0") + "<SceneObjects>" +
                              ModelNode("slider", Value("AnimGraphName", "slide.eap")) +
                              ModelNode("marker", Value("y", "2.2")) +
                              "</SceneObjects></Scene>";
    const fs::path data = dir_.path() / "data" / "Data";
    ASSERT_TRUE(meshio::SaveBytes((data / "Scene.xml").string(), {scene.begin(), scene.end()}));
  }

  store::testing::ScratchDir dir_;
};

TEST_F(SaverModelScene, TheClipMovesTheCubeAndTheGraphsEventHidesTheOther) {
  const std::string frames = dir_.File("frames");
  const std::string log = dir_.File("saver.log");
  auto [status, output] = RunSaver(
      {"/s", "--headless", "--size", "800x600", "--data", dir_.File("data"), "--frames", "18",
       "--dt", "0.1", "--seed", "1", "--clock", "12:00:00", "--capture", frames,
       "--check-states", "--log", log},
      {"XDG_CONFIG_HOME=" + dir_.File("config"), "XDG_RUNTIME_DIR=" + dir_.File("run")});
  ASSERT_EQ(status, 0) << output;
  ExpectNoStateLeft(log);

  // Scene frame k is presented after the two loading screens; its clock is 100 k ms.
  auto frame = [&](int k) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", k + 2);
    Png png;
    EXPECT_TRUE(ReadImage(frames + name, &png)) << name;
    return png;
  };
  const Png early = frame(2);   // x = -2.4
  const Png late = frame(18);   // x = 2.4
  // The cube's front face is 9 units from the eye.
  const auto [left_x, left_y] = Project(-2.4f, 0, 9);
  const auto [right_x, right_y] = Project(2.4f, 0, 9);
  EXPECT_TRUE(IsCube(early.At(left_x, left_y)));
  EXPECT_FALSE(IsCube(early.At(right_x, right_y)));
  EXPECT_FALSE(IsCube(late.At(left_x, left_y)));
  EXPECT_TRUE(IsCube(late.At(right_x, right_y)));

  // The marker (y 1.2 to 3.2) shows until the event at one second, not after it.
  const auto [mx, my] = Project(0, 1.8f, 9);
  EXPECT_TRUE(IsCube(frame(5).At(mx, my)));
  EXPECT_FALSE(IsCube(frame(12).At(mx, my)));
}

// Two static cameras at the origin, one looking along +z at a red cube, one along -z at a
// blue one, two seconds each; the controller shows them in turn and cross-fades.
TEST(SaverCameraFilm, CamerasTakeTurnsAndFadeIntoEachOther) {
  store::testing::ScratchDir dir;
  const fs::path meshes = dir.path() / "data" / "Data" / "Meshes";
  fs::create_directories(meshes);
  for (const auto& [name, colour] : {std::pair{"red", 0xC81E1Eu}, std::pair{"blue", 0x1E1EC8u}}) {
    meshio::EmdMesh cube = meshio::ToEmd(meshio::Box({2, 2, 2}), name);
    cube.materials[0].textures = {std::string(name) + ".bmp"};
    ASSERT_TRUE(meshio::SaveBytes((meshes / (std::string(name) + ".EMD")).string(),
                                  meshio::WriteEmd(cube)));
    ASSERT_TRUE(meshio::SaveBytes((meshes / (std::string(name) + ".bmp")).string(),
                                  SolidBmp(4, 4, colour)));
  }
  auto cube = [](const char* name, const char* z) {
    return "<Node>" + Value("Name", name) + Value("Type", "Model") + "<Properties>" +
           Value("sx", "6") + Value("z", z) + Value("FileName", std::string(name) + ".EMD") +
           "</Properties></Node>";
  };
  auto camera = [](const char* name, const std::string& rotation) {
    return "<Node>" + Value("Name", name) + Value("Type", "StaticCamera") + "<Properties>" +
           Value("time", "2") + "<Mat_Rotate>" + rotation + "</Mat_Rotate></Properties></Node>";
  };
  const std::string scene =
      "<Scene><SceneObjects>" + cube("red", "10") + cube("blue", "-10") + camera("ahead", "") +
      camera("behind", Value("m11", "-1") + Value("m33", "-1")) +
      "</SceneObjects><SceneControllers><Node>" + Value("Name", "director") +
      Value("Type", "SaverController") + "</Node></SceneControllers></Scene>";
  ASSERT_TRUE(meshio::SaveBytes((dir.path() / "data" / "Data" / "Scene.xml").string(),
                                {scene.begin(), scene.end()}));

  const std::string frames = dir.File("frames");
  const std::string log = dir.File("saver.log");
  auto [status, output] = RunSaver(
      {"/s", "--headless", "--size", "320x240", "--data", dir.File("data"), "--frames", "70",
       "--dt", "0.1", "--seed", "3", "--clock", "12:00:00", "--capture", frames,
       "--check-states", "--log", log},
      {"XDG_CONFIG_HOME=" + dir.File("config"), "XDG_RUNTIME_DIR=" + dir.File("run")});
  ASSERT_EQ(status, 0) << output;
  ExpectNoStateLeft(log);
  // The middle of each scene frame (after the two loading screens).
  std::vector<Rgb> middle;
  for (int k = 1; k <= 70; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", k + 2);
    Png png;
    ASSERT_TRUE(ReadImage(frames + name, &png)) << name;
    middle.push_back(png.At(160, 120));
  }
  auto red = [](Rgb c) { return c.r > 180 && c.b < 45; };
  auto blue = [](Rgb c) { return c.b > 180 && c.r < 45; };
  // Half way through a cross-fade: as much of one as of the other.
  auto mixed = [](Rgb c) { return std::abs(c.r - c.b) < 30 && c.r > 80 && c.r < 150; };
  const bool red_first = red(middle[0]);
  ASSERT_TRUE(red_first || blue(middle[0])) << middle[0].r << "," << middle[0].g << "," << middle[0].b;
  auto first = [&](Rgb c) { return red_first ? red(c) : blue(c); };
  auto second = [&](Rgb c) { return red_first ? blue(c) : red(c); };
  // Two seconds of the first camera, a cross-fade of two seconds into the second (fully
  // there as it ends at four seconds), and from there a cross-fade back into the first.
  for (int k = 0; k < 18; ++k) EXPECT_TRUE(first(middle[k])) << "frame " << k;
  int mix = -1;
  for (int k = 18; k < 45 && mix < 0; ++k) {
    if (mixed(middle[k])) mix = k;
  }
  ASSERT_GE(mix, 0) << "no half-way frame";
  EXPECT_NEAR(mix, 30, 2);  // the switch at 2 s, half way 1 s later
  for (int k = 39; k < 41; ++k) EXPECT_TRUE(second(middle[k])) << "frame " << k;
  // At 4 s the next cycle opens with the other camera, never the one just shown.
  int back = -1;
  for (int k = 40; k < 62 && back < 0; ++k) {
    if (mixed(middle[k])) back = k;
  }
  ASSERT_GE(back, 0) << "no half-way frame back to the first camera";
  EXPECT_NEAR(back, 50, 2);
  for (int k = 59; k < 61; ++k) EXPECT_TRUE(first(middle[k])) << "frame " << k;
}

// A trigger one second into the film makes a red Fade appear over two seconds: black
// before, half red at two seconds, fully red from three. A Glow node at power 0 runs the
// post-effect chain through the same film, adding nothing.
TEST(SaverScreenFade, ATriggeredFadeReachesFullStrengthInItsTime) {
  store::testing::ScratchDir dir;
  fs::create_directories(dir.path() / "data" / "Data");
  const std::string scene =
      "<Scene><SceneObjects><Node>" + Value("Name", "red") + Value("Type", "Fade") +
      "<Properties>" + Value("Color_G", "0") + Value("Color_B", "0") + Value("UseAlpha", "1") +
      Value("Power", "0") + "</Properties></Node><Node>" + Value("Name", "cue") +
      Value("Type", "Triger") + "<Properties>" + Value("TimeToSend", "1") + "<command>" +
      Value("Node", "red") + Value("command", "appear") + Value("p1", "2") +
      "</command></Properties></Node><Node>" + Value("Name", "bloom") + Value("Type", "Glow") +
      "<Properties>" + Value("power", "0") + "</Properties></Node></SceneObjects></Scene>";
  ASSERT_TRUE(meshio::SaveBytes((dir.path() / "data" / "Data" / "Scene.xml").string(),
                                {scene.begin(), scene.end()}));
  const std::string frames = dir.File("frames");
  const std::string log = dir.File("saver.log");
  auto [status, output] = RunSaver(
      {"/s", "--headless", "--size", "320x240", "--data", dir.File("data"), "--frames", "36",
       "--dt", "0.1", "--seed", "1", "--clock", "12:00:00", "--capture", frames,
       "--check-states", "--log", log},
      {"XDG_CONFIG_HOME=" + dir.File("config"), "XDG_RUNTIME_DIR=" + dir.File("run")});
  ASSERT_EQ(status, 0) << output;
  ExpectNoStateLeft(log);
  auto middle = [&](int k) {  // scene frame k: 100 k ms into the film
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", k + 2);
    Png png;
    EXPECT_TRUE(ReadImage(frames + name, &png)) << name;
    return png.At(160, 120);
  };
  for (int k : {1, 5, 9}) EXPECT_LE(middle(k).r, 2) << "frame " << k;
  // Power (t - 1) / 2, one frame either way for where the trigger fires.
  const Rgb half = middle(20);
  EXPECT_NEAR(half.r, 127, 14);
  EXPECT_LE(half.g + half.b, 2);
  EXPECT_LT(middle(28).r, 250);
  for (int k : {31, 33, 36}) {
    const Rgb c = middle(k);
    EXPECT_GE(c.r, 253) << "frame " << k;
    EXPECT_LE(c.g + c.b, 2) << "frame " << k;
  }
}

// The same sea with and without shaders: --no-shaders takes the fixed path, whose patches
// show the foam pictures tinted (170, 170, 255) where the shaded water is dark.
TEST(SaverNoShaders, TheSeaTakesItsFixedPath) {
  store::testing::ScratchDir dir;
  fs::create_directories(dir.path() / "data" / "Data");
  const std::string scene = "<Scene>" + Value("xc", "0") + Value("yc", "6") + Value("zc", "0") +
                            Value("alpha", "90") + Value("betta", "-10") +
                            "<SceneObjects><Node>" + Value("Name", "sea") +
                            Value("Type", "Ocean") + "</Node></SceneObjects></Scene>";
  ASSERT_TRUE(meshio::SaveBytes((dir.path() / "data" / "Data" / "Scene.xml").string(),
                                {scene.begin(), scene.end()}));
  auto water = [&](bool shaders) {
    const std::string frames = dir.File(shaders ? "shaded" : "fixed");
    const std::string log = dir.File(shaders ? "shaded.log" : "fixed.log");
    std::vector<std::string> args = {"/s", "--headless", "--size", "320x240", "--data",
                                     dir.File("data"), "--frames", "3", "--dt", "0.1", "--seed",
                                     "1", "--clock", "12:00:00", "--capture", frames,
                                     "--check-states", "--log", log};
    if (!shaders) args.push_back("--no-shaders");
    auto [status, output] = RunSaver(
        args, {"XDG_CONFIG_HOME=" + dir.File("config"), "XDG_RUNTIME_DIR=" + dir.File("run")});
    EXPECT_EQ(status, 0) << output;
    ExpectNoStateLeft(log);
    Png png;
    EXPECT_TRUE(ReadImage(frames + "/frame-000005.png", &png));
    // The mean of the lower third, where the camera looks down onto the water.
    double r = 0, b = 0;
    int n = 0;
    for (int y = 170; y < 240; y += 4) {
      for (int x = 0; x < 320; x += 4) {
        const Rgb c = png.At(x, y);
        r += c.r;
        b += c.b;
        ++n;
      }
    }
    return std::pair{r / n, b / n};
  };
  const auto [fixed_r, fixed_b] = water(false);
  const auto [shaded_r, shaded_b] = water(true);
  EXPECT_GT(fixed_b, fixed_r + 10);  // the blue tint
  EXPECT_GT(fixed_b, 60);            // lit foam pictures, not dark water
  EXPECT_LT(shaded_b, fixed_b);      // the shaded night water is darker
  EXPECT_GT(shaded_b, 0.5);          // but it is drawn
}

}  // namespace
}  // namespace kelvo::host

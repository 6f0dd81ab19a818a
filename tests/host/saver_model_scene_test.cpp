// A scene made here with our own writers, played by the saver offscreen: a cube moved by
// a skeletal clip through its animation graph, whose event hides a second cube. Where the
// cubes land is worked out from the saver's default projection and the scene's camera.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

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
  auto [status, output] = RunSaver(
      {"/s", "--headless", "--size", "800x600", "--data", dir_.File("data"), "--frames", "18",
       "--dt", "0.1", "--seed", "1", "--clock", "12:00:00", "--capture", frames},
      {"XDG_CONFIG_HOME=" + dir_.File("config"), "XDG_RUNTIME_DIR=" + dir_.File("run")});
  ASSERT_EQ(status, 0) << output;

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

}  // namespace
}  // namespace kelvo::host

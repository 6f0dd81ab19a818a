// The model node with real files: placement from the mesh's box, the animation graph's
// links, handler, resets and clones, the event relay; and the attachment following a model,
// a model's locator on a playing skeletal clip, and the target's size.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kelvo-mesh/clip_writer.h"
#include "kelvo-mesh/eap_writer.h"
#include "kelvo-mesh/emd_writer.h"
#include "kelvo-mesh/procedural.h"
#include "model/anim_graph.h"
#include "model/emd_model.h"
#include "nodes/gfx_attach.h"
#include "nodes/model.h"
#include "nodes/scene_text.h"
#include "scene/commands.h"

namespace kelvo::scene {
namespace {

namespace fs = std::filesystem;
using testing::Gfx;
using testing::Node;
using testing::Value;

// A 2 × 4 × 6 box around the origin with one bone at the origin and one locator on that
// bone at (1, 0, 0).
std::vector<uint8_t> BoxWithLocator() {
  meshio::EmdMesh mesh = meshio::ToEmd(meshio::Box({2, 4, 6}), "box");
  mesh.bones.push_back({"root", -1, {}, {}});
  mesh.locators.push_back({"muzzle", 0, {}, {1, 0, 0}});
  return meshio::WriteEmd(mesh);
}

// The root bone rises 10 units per second over a one-second clip.
std::vector<uint8_t> RisingClip() {
  meshio::EsaClip clip;
  clip.duration = 1000;
  clip.tracks.push_back(meshio::SampleTrack("root", -1, 1000, 100, [](int32_t t) {
    return meshio::BonePose{{0, 10.0f * static_cast<float>(t) / 1000, 0}, {}};
  }));
  return meshio::WriteEsa(clip);
}

// "rise" plays the clip and sends "activate" to tt1 at 0.1 s; "fire" leads to "shot".
std::string Graph() {
  meshio::EapGraph graph;
  graph.start_node = "rise";
  meshio::EapNode rise;
  rise.name = "rise";
  rise.links.push_back({"fire", "shot", 0.2f});
  meshio::EapEvent event;
  event.command = "command";
  event.time = 0.1f;
  event.params = {"tt1", "activate", "", "", "", "", ""};
  rise.events.push_back(event);
  meshio::EapNode shot;
  shot.name = "shot";
  graph.nodes = {rise, shot};
  graph.sequences.push_back({"rise.ESA", "Data/Meshes/"});
  return meshio::WriteEap(graph);
}

// Runs in a folder of its own holding Data/Meshes with the files above.
class ModelNodeTest : public testing::SceneTextTest {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    folder_ = fs::temp_directory_path() / ("model_node_test_" + std::to_string(getpid()));
    fs::create_directories(folder_ / "Data/Meshes");
    fs::current_path(folder_);
    ASSERT_TRUE(meshio::SaveBytes("Data/Meshes/box.EMD", BoxWithLocator()));
    ASSERT_TRUE(meshio::SaveBytes("Data/Meshes/rise.ESA", RisingClip()));
    std::ofstream("Data/Meshes/rise.eap") << Graph();
    model::TEMDLibrary::Instance().SetQuiet(true);
    testing::SceneTextTest::SetUp();
  }
  void TearDown() override {
    testing::SceneTextTest::TearDown();
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }

  static void Send(const char* target, const char* command, std::initializer_list<const char*> p) {
    TCommandParams params = {};
    int i = 0;
    for (const char* text : p) CopyText(params[i++], kCommandTextCapacity, text);
    SendCommand(target, command, i, params);
  }

  static const std::string kShip;

  fs::path previous_;
  fs::path folder_;
};

// The ship at (10, 20, 30), turned a quarter about y, 200 high: the box's 4-unit height
// scales by 50.
const std::string ModelNodeTest::kShip =
    Value("x", "10") + Value("y", "20") + Value("z", "30") + Value("m11", "0") +
    Value("m13", "-1") + Value("m31", "1") + Value("m33", "0") + Value("FileName", "box.EMD");

void ExpectNear(math::Vec3 a, math::Vec3 b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(ModelNodeTest, PlacementScalesToHeightAndBoxesTheTurnedModel) {
  Load(Node("ship", "Model", kShip + Value("sx", "200")));
  auto* ship = Find<TNode_Model>("ship");
  ASSERT_NE(ship, nullptr);
  model::TEMDModel* mesh = ship->GetModel();
  ASSERT_NE(mesh, nullptr);
  Scene().Update(0);
  EXPECT_FLOAT_EQ(mesh->scale.x, 50.0f);
  // Half extents 50, 100, 150; the quarter turn swaps x and z.
  const float expected[6] = {150, -150, 100, -100, 50, -50};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(ship->bounds[i], expected[i], 1e-3f) << i;
  for (const auto& c : ship->boxCorners) {
    EXPECT_NEAR(std::fabs(c[0] - 10), 150, 1e-3f);
    EXPECT_NEAR(std::fabs(c[1] - 20), 100, 1e-3f);
    EXPECT_NEAR(std::fabs(c[2] - 30), 50, 1e-3f);
  }
  // The world matrix is the model's: a model-space point (0, 0, 1) → 50 along the turned
  // z axis, which is x.
  ExpectNear(math::Vec3TransformCoord({0, 0, 1}, ship->world), {60, 20, 30});
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(ship->world.m[r][c], mesh->world.m[r][c]);
  }
}

// A draw level at the end of the int range saturates instead of overflowing the sum with
// the base level.
TEST_F(ModelNodeTest, ExtremeDrawLevelsSaturate) {
  Load(Node("high", "Model", kShip + Value("drawLevel", "2147483647")) +
       Node("low", "Model", kShip + Value("drawLevel", "-2147483648")));
  auto* high = Find<TNode_Model>("high");
  auto* low = Find<TNode_Model>("low");
  ASSERT_NE(high, nullptr);
  ASSERT_NE(low, nullptr);
  auto level_of = [](const TNode* node) {
    for (const TDrawLevel& level : Scene().DrawLevels()) {
      for (const TDrawEntry& entry : level.entries) {
        if (entry.node == node && entry.nodeOp == &TNode::Render) return level.level;
      }
    }
    return 0;
  };
  EXPECT_EQ(level_of(high), 2147483647);
  EXPECT_EQ(level_of(low), TNode_Model::kBaseDrawLevel - 2147483647 - 1);
}

TEST_F(ModelNodeTest, GraphFollowsLinksResetsAndIsOwnedPerNode) {
  Load(Node("ship", "Model", kShip + Value("AnimGraphName", "rise.eap")) +
       Node("plain", "Model", kShip + Value("AnimGraphName", "")));
  auto* ship = Find<TNode_Model>("ship");
  model::TAnimGraph* graph = ship->Graph();
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(Find<TNode_Model>("plain")->Graph(), nullptr);
  ASSERT_EQ(graph->handlers().size(), 1u);
  EXPECT_STREQ(graph->handlers()[0].name, "command");

  Send("ship", "Link", {"FIRE"});
  EXPECT_STREQ(graph->current_name(), "shot");
  Scene().StartScene();
  EXPECT_STREQ(graph->current_name(), "rise");
  Send("ship", "Link", {});  // no command name: nothing
  Send("ship", "Link", {"nothing"});
  EXPECT_STREQ(graph->current_name(), "rise");
  Scene().Update(0.25f);
  EXPECT_EQ(graph->clock(), 250);
  ship->RestoreStartState();
  EXPECT_EQ(graph->clock(), 0);

  TNode* copy = ship->GetDesc()->Clone(*ship);
  auto* twin = dynamic_cast<TNode_Model*>(copy);
  ASSERT_NE(twin, nullptr);
  ASSERT_NE(twin->Graph(), nullptr);
  EXPECT_NE(twin->Graph(), graph);
  EXPECT_EQ(twin->Graph()->nodes().size(), 2u);
  twin->Graph()->FollowLink("fire");
  EXPECT_STREQ(graph->current_name(), "rise");
  twin->Release();
  delete copy;
}

TEST_F(ModelNodeTest, GraphEventsReachTheirReceiverOnlyWhilePlaying) {
  Load(Node("ship", "Model", kShip + Value("AnimGraphName", "rise.eap")) +
       Node("tt1", "Model", kShip) + Node("other", "Model", kShip));
  auto* tt1 = Find<TNode_Model>("tt1");
  auto* other = Find<TNode_Model>("other");
  tt1->SetShown(false);
  // The same event relayed by hand: "Show" with its five arguments.
  const char params[7][32] = {"tt1", "Show", "", "", "", "", ""};
  Find<TNode_Model>("ship")->RelayEvent(params);
  EXPECT_FALSE(tt1->IsShown());
  Scene().StartScene();
  tt1->SetShown(false);
  other->SetShown(false);
  Find<TNode_Model>("ship")->RelayEvent(params);
  EXPECT_TRUE(tt1->IsShown());
  EXPECT_FALSE(other->IsShown());
  // The graph's own event at 0.1 s sends "activate" to tt1.
  tt1->SetActive(false);
  Scene().Update(0.2f);
  EXPECT_TRUE(tt1->IsActive());
}

// A point light 1 unit ahead (+x) of the ship in the ship's frame.
std::string Light(const std::string& props) {
  return Node("light", "PointLight", Value("x", "-5"),
              Gfx("Attach", Value("AttachName", "ship") + props));
}

TEST_F(ModelNodeTest, AttachedNodeFollowsTheTargetOriginWithItsOffset) {
  Load(Node("ship", "Model", kShip + Value("sx", "8")) +
       Light("<Offset>" + Value("m41", "1") + "</Offset>"));
  auto* ship = Find<TNode_Model>("ship");
  TNode* light = Scene().FindNodeByName("light");
  auto* attach = GfxOf<TNode_GFX_Attach>("light");
  Scene().Update(0);
  EXPECT_EQ(attach->target, ship);
  EXPECT_TRUE(attach->targetIsModel);
  // (1, 0, 0) turned a quarter about y is (0, 0, -1).
  ExpectNear(light->position, {10, 20, 29});
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(light->rotation.m[r][c], ship->rotation.m[r][c], 1e-6);
  }
  EXPECT_EQ(light->rotation.m[3][0], 0.0f);
  ship->position = {0, 0, 0};
  Scene().Update(0);
  ExpectNear(light->position, {0, 0, -1});
}

TEST_F(ModelNodeTest, AttachSizeScalesOwnerAndOffsetWithTheTarget) {
  for (bool follow : {true, false}) {
    SCOPED_TRACE(follow ? "AttachSize on" : "AttachSize off");
    Scene().Clear();
    Scene().Build();
    Load(Node("ship", "Model", kShip + Value("sx", "8")) +
         Light("<Offset>" + Value("m41", "1") + "</Offset>" +
               Value("AttachSize", follow ? "1" : "0")));
    auto* ship = Find<TNode_Model>("ship");
    TNode* light = Scene().FindNodeByName("light");
    Scene().Update(0);
    ship->scale = {16, 16, 16};
    Scene().Update(0);
    const float grown = follow ? 2.0f : 1.0f;
    EXPECT_FLOAT_EQ(light->scale.x, grown);  // a light reads no size: it starts at 1
    EXPECT_FLOAT_EQ(GfxOf<TNode_GFX_Attach>("light")->Offset.m[3][0], grown);
    ExpectNear(light->position, {10, 20, 30 - grown});
  }
}

TEST_F(ModelNodeTest, UnknownTargetLeavesTheOwnerInPlace) {
  Load(Node("ship", "Model", kShip) +
       Node("light", "PointLight", Value("x", "-5"), Gfx("Attach", Value("AttachName", "SHIP"))));
  Scene().Update(0);
  EXPECT_EQ(GfxOf<TNode_GFX_Attach>("light")->target, nullptr);
  ExpectNear(Scene().FindNodeByName("light")->position, {-5, 0, 0});
}

TEST_F(ModelNodeTest, LocatorFollowsTheSkeletalClipWithScaledPositionOnly) {
  Load(Node("ship", "Model", kShip + Value("sx", "8") + Value("AnimGraphName", "rise.eap")) +
       Light(Value("LocatorIndex", "0")));
  auto* ship = Find<TNode_Model>("ship");
  TNode* light = Scene().FindNodeByName("light");
  auto* attach = GfxOf<TNode_GFX_Attach>("light");
  Scene().StartScene();
  for (float dt : {0.0f, 0.25f, 0.5f}) {
    Scene().Update(dt);
    attach->Update(0);  // after the graph's step in this frame
    const float rise = 10.0f * static_cast<float>(ship->Graph()->clock()) / 1000;
    // Model space (1, rise, 0) scaled by 2, then the quarter turn: x → -z.
    SCOPED_TRACE(rise);
    ExpectNear(light->position, {10, 20 + 2 * rise, 30 - 2});
    for (int r = 0; r < 3; ++r) {
      const math::Vec3 axis{light->rotation.m[r][0], light->rotation.m[r][1],
                            light->rotation.m[r][2]};
      EXPECT_NEAR(Length(axis), 1.0f, 1e-5f);  // the scale leaves the axes alone
    }
  }
  EXPECT_EQ(ship->Graph()->clock(), 750);
}

}  // namespace
}  // namespace kelvo::scene

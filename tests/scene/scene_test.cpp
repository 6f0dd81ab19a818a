/*
 * Tests how a scene runs once its nodes exist: drawing by level, drawing one node, ordered groups,
 * lookup by name, and starting, updating and clearing. Recording nodes and effects write
 * "name:action" to a shared log, so a test sets up entries, calls the scene and compares the log
 * with the expected order. Nodes made by the fixture's helper belong to the fixture and stay out
 * of the scene's roots; nodes put under a root belong to the scene, which deletes them.
 */
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/registry.h"
#include "scene/test_nodes.h"

namespace kelvo::scene {
namespace {

using testing::TRecGfx;
using testing::TRecNode;
using Log = std::vector<std::string>;

// These point to the base class's virtual methods, so a call through them reaches the recording
// override.
const TNodeOp kRender = &TNode::Render;
const TGfxOp kGfxRender = &TNode_GFX::Render;

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterAllTypes(); }

  // A recording node owned by the test (the scene's roots stay empty).
  TRecNode* Node(const char* name, const char* type = "Model") {
    // Held by pointer so that a node keeps its address when the vector grows; draw entries refer
    // to that address. The type only selects the descriptor: a "PointLight" made here is still a
    // TRecNode.
    nodes_.push_back(std::make_unique<TRecNode>(&log_, name, FindNodeType(type)));
    return nodes_.back().get();
  }
  TRecGfx* Gfx(const char* name, TNode* owner) {
    gfx_.push_back(std::make_unique<TRecGfx>(&log_, name));
    gfx_.back()->AttachTo(owner);
    return gfx_.back().get();
  }

  TCameraPose pose_;
  TScene scene_{&pose_};
  Log log_;
  std::vector<std::unique_ptr<TRecNode>> nodes_;
  std::vector<std::unique_ptr<TRecGfx>> gfx_;
};

TEST_F(SceneTest, LevelsDrawAscendingEntriesInRegistrationOrder) {
  scene_.AddDrawEntry(Node("fade"), kRender, 22);
  // Levels may be negative and may be added in any order: -14 is drawn before 10, 12 and 22.
  scene_.AddDrawEntry(Node("back"), kRender, -14);
  scene_.AddDrawEntry(Node("lit"), kRender, 10);
  scene_.AddDrawEntry(Node("flare"), kRender, 12);
  scene_.AddDrawEntry(Node("lit2"), kRender, 10);
  scene_.Render(true);
  EXPECT_EQ(log_, (Log{"back:render", "lit:render", "lit2:render", "flare:render", "fade:render"}));
}

TEST_F(SceneTest, OneEntryPerObjectAndLevelAndGlowLevelOnlyOnDemand) {
  TRecNode* model = Node("m");
  // RenderGlow belongs to the derived class, so its pointer needs a cast to the base's type.
  // Calling it is valid only on objects that really are of the derived class.
  const auto glow = static_cast<TNodeOp>(&TRecNode::RenderGlow);
  scene_.AddDrawEntry(model, kRender, 10);
  scene_.AddDrawEntry(model, glow, 10);  // same object, same level: ignored
  scene_.AddDrawEntry(model, glow, kGlowSourceLevel);
  ASSERT_EQ(scene_.DrawLevels().size(), 2u);
  EXPECT_EQ(scene_.DrawLevels()[1].entries.size(), 1u);
  scene_.Render(true);
  EXPECT_EQ(log_, (Log{"m:render"}));
  log_.clear();
  // Render passes over the glow source level, but DrawNodeNow includes it. The glow comes first
  // because its level sorts before 10.
  scene_.DrawNodeNow(model, false);
  EXPECT_EQ(log_, (Log{"m:glow", "m:render"}));

  // Removal takes the entry with that operation only; the level stays.
  scene_.RemoveDrawEntry(model, glow);
  // The entry is already gone, so a second removal must leave the render entry alone.
  scene_.RemoveDrawEntry(model, glow);
  EXPECT_EQ(scene_.DrawLevels().size(), 2u);
  EXPECT_TRUE(scene_.DrawLevels()[0].entries.empty());
  EXPECT_EQ(scene_.DrawLevels()[1].entries.size(), 1u);
}

// Hiding a node silences its effects too, although they have entries of their own. With drawnByGfx
// only the node's own entry is skipped, and the effect still draws.
TEST_F(SceneTest, HiddenOwnersAndNodesDrawnByTheirGfx) {
  TRecNode* hidden = Node("hidden");
  TRecNode* taken = Node("taken");
  hidden->SetShown(false);
  taken->drawnByGfx = true;
  scene_.AddDrawEntry(hidden, kRender, 0);
  scene_.AddDrawEntry(Gfx("hiddenGfx", hidden), kGfxRender, 0);
  scene_.AddDrawEntry(taken, kRender, 0);
  scene_.AddDrawEntry(Gfx("takenGfx", taken), kGfxRender, 0);
  scene_.Render(true);
  EXPECT_EQ(log_, (Log{"takenGfx:render"}));
}

TEST_F(SceneTest, WhilePlayingOnlyTypesThatDrawInPlayDrawTheirNodes) {
  TRecNode* light = Node("light", "PointLight");
  TRecNode* model = Node("model", "Model");
  scene_.AddDrawEntry(light, kRender, 12);
  scene_.AddDrawEntry(Gfx("flare", light), kGfxRender, 12);
  scene_.AddDrawEntry(model, kRender, 12);
  scene_.Render(true);
  EXPECT_EQ(log_, (Log{"light:render", "flare:render", "model:render"}));
  log_.clear();
  // The PointLight descriptor says that it does not draw in play, so its own entry drops out from
  // here on. The check does not extend to effects, so its flare stays.
  scene_.StartScene();
  EXPECT_TRUE(scene_.IsPlaying());
  scene_.Render(true);
  EXPECT_EQ(log_, (Log{"flare:render", "model:render"}));
}

TEST_F(SceneTest, DrawNodeNowDrawsOnlyThatNodeAndOptionallyItsGfx) {
  TRecNode* a = Node("a");
  TRecNode* b = Node("b");
  scene_.AddDrawEntry(Gfx("aGfx", a), kGfxRender, 5);
  scene_.AddDrawEntry(a, kRender, 3);
  scene_.AddDrawEntry(b, kRender, 3);
  scene_.DrawNodeNow(a, false);
  EXPECT_EQ(log_, (Log{"a:render"}));
  log_.clear();
  // The effect was added first but sits on level 5, so it follows the node on level 3. Node b
  // shares that level and must not appear.
  scene_.DrawNodeNow(a, true);
  EXPECT_EQ(log_, (Log{"a:render", "aGfx:render"}));
}

TEST_F(SceneTest, GroupsSortByOrderKeyEqualKeysInInsertionOrder) {
  const int keys[] = {0, 5, 0};
  TRecNode* members[3];
  for (int i = 0; i < 3; ++i) {
    members[i] = Node(("n" + std::to_string(i)).c_str());
    members[i]->orderKey = keys[i];
    scene_.AddToGroup(members[i], "Model");
  }
  TRecNode* late = Node("late");
  scene_.AddToGroup(late, "Model");
  // The node is already a member, so it must not appear twice in the group.
  scene_.AddToGroup(late, "Model");
  TRecNode* first = Node("first");
  first->orderKey = -3;
  scene_.AddToGroup(first, "Model");
  const TNodeGroup* group = scene_.FindGroup("Model");
  ASSERT_NE(group, nullptr);
  // n0 and n2 both have key 0 and keep their order of adding. late has its default key and lands
  // behind them, but before n1 with 5; -3 goes to the front although it came last.
  EXPECT_EQ(group->nodes, (std::vector<TNode*>{first, members[0], members[2], late, members[1]}));
  EXPECT_EQ(scene_.FindGroup("model"), nullptr);
  EXPECT_EQ(scene_.FindGroup("Sun"), nullptr);

  scene_.RemoveFromGroup(members[0], "Model");
  // Removing a node that is no longer there, or naming a group that does not exist, changes
  // nothing. One of the five members goes, so four remain.
  scene_.RemoveFromGroup(members[0], "Model");
  scene_.RemoveFromGroup(late, "NoGroup");
  EXPECT_EQ(group->nodes.size(), 4u);
  EXPECT_EQ(group->nodes[1], members[2]);
}

TEST_F(SceneTest, FindNodeByNameIgnoresCaseAndPrefersObjects) {
  TNode* controller = CreateNode("SaverController");
  TNode* object = CreateNode("Model");
  TNode* corpse = CreateNode("Model");
  controller->SetName("Same");
  object->SetName("same");
  corpse->SetName("corpse");
  scene_.ControllersRoot().children.push_back(controller);
  scene_.ObjectsRoot().children.push_back(object);
  scene_.ObjectsRoot().children.push_back(corpse);
  EXPECT_EQ(scene_.FindNodeByName("CORPSE"), corpse);
  // Both "Same" and "same" match. The controller was added first, so the result shows that objects
  // are searched before controllers, not in order of adding.
  EXPECT_EQ(scene_.FindNodeByName("SAME"), object);
  EXPECT_EQ(scene_.FindNodeByName("nobody"), nullptr);
  EXPECT_EQ(scene_.FindNodeByName(nullptr), nullptr);
}

TEST_F(SceneTest, StartAndUpdateRunControllersFirst) {
  auto* object = new TRecNode(&log_, "object");
  auto* controller = new TRecNode(&log_, "controller");
  auto* paused = new TRecNode(&log_, "paused");
  paused->SetUpdating(false);
  paused->showOnStartUp = false;
  paused->activeOnStartUp = false;
  object->gfx.push_back(new TRecGfx(&log_, "objectGfx"));
  paused->gfx.push_back(new TRecGfx(&log_, "pausedGfx"));
  // From here on the scene owns these nodes, which is why the test does not delete them.
  scene_.ObjectsRoot().children = {object, paused};
  scene_.ControllersRoot().children = {controller};

  scene_.StartScene();
  EXPECT_TRUE(object->IsShown());
  EXPECT_TRUE(object->IsActive());
  EXPECT_FALSE(paused->IsShown());
  EXPECT_FALSE(paused->IsActive());
  // Starting copies the two start-up flags into the shown and active states, then restarts the
  // effects, even those of a node that starts hidden and inactive.
  EXPECT_EQ(log_, (Log{"objectGfx:restart", "pausedGfx:restart"}));
  log_.clear();
  scene_.Update(0.1f);
  // SetUpdating(false) stops only the node's own update; its effect still gets one.
  EXPECT_EQ(log_,
            (Log{"controller:update", "object:update", "objectGfx:update", "pausedGfx:update"}));
}

TEST_F(SceneTest, ClearDeletesNodesAndForgetsTheirEntries) {
  TNode* model = CreateNode("Model");
  scene_.ObjectsRoot().children.push_back(model);
  scene_.AddDrawEntry(model, kRender, 1);
  scene_.AddToGroup(model, "Model");
  scene_.StartScene();
  // Clear has to drop the draw entries and group members along with the nodes, or a later draw or
  // lookup would reach deleted objects. It also ends playing.
  scene_.Clear();
  EXPECT_FALSE(scene_.IsPlaying());
  EXPECT_TRUE(scene_.ObjectsRoot().children.empty());
  EXPECT_TRUE(scene_.DrawLevels().empty());
  EXPECT_EQ(scene_.FindGroup("Model"), nullptr);
}

}  // namespace
}  // namespace kelvo::scene

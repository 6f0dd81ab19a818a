/*
 * Pins down how a single node behaves without a scene around it: starting values, the change
 * counter, moving, scaling and turning, name storage, cloning and effect drawing. Most tests take
 * their node from the registry by type name, so they run on real types with real descriptors. The
 * effect test uses recording doubles that write to a log instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "platform/math/matrix.h"
#include "scene/registry.h"
#include "scene/test_nodes.h"

namespace kelvo::scene {
namespace {

// CreateNode finds types by registered name, so registration has to come first. Repeating it for
// every node is harmless, because a second registration adds nothing.
testing::NodePtr Make(const char* type) {
  RegisterAllTypes();
  return testing::NodePtr(CreateNode(type));
}

TEST(NodeTest, FreshNodeDefaults) {
  auto node = Make("Model");
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->activeOnStartUp);
  EXPECT_TRUE(node->showOnStartUp);
  EXPECT_TRUE(node->IsShown());
  EXPECT_FALSE(node->IsActive());
  EXPECT_TRUE(node->IsUpdating());
  EXPECT_TRUE(node->free);
  EXPECT_FALSE(node->drawnByGfx);
  EXPECT_EQ(node->scale.x, 1);
  EXPECT_EQ(node->bounds[0], 0.5f);
  EXPECT_EQ(node->bounds[5], -0.5f);
  EXPECT_STREQ(node->GetName(), "");
}

// The counter starts at 2, loses one per Update and stops at 0. SetPosition sets it back to 2, and
// so does RotateBy with zero angles: the call counts, not the change.
TEST(NodeTest, ChangeCounterRunsDownAndTransformsReArmIt) {
  auto node = Make("Model");
  EXPECT_EQ(node->changeCounter, 2);
  node->Update(0);
  EXPECT_EQ(node->changeCounter, 1);
  node->Update(0);
  node->Update(0);
  EXPECT_EQ(node->changeCounter, 0);
  node->SetPosition(1, 2, 3);
  EXPECT_EQ(node->changeCounter, 2);
  node->changeCounter = 0;
  node->RotateBy(0, 0, 0);
  EXPECT_EQ(node->changeCounter, 2);
}

TEST(NodeTest, ScaleByTakesTheFirstNonZeroWithAFloor) {
  struct Case {
    float start, a, b, c, expected;
  };
  const Case cases[] = {
      {2.0f, 0, 0, 0, 2.0f},      // copies sx to all, no floor
      {0.001f, 0, 0, 0, 0.001f},  // still no floor when all are zero
      {1.0f, -5, 0, 0, 0.01f},    // floored
      {1.0f, 0, 0.5f, 9, 1.5f},   // first non-zero is b
      {1.0f, 0, 0, -0.25f, 0.75f},
  };
  for (const Case& c : cases) {
    auto node = Make("Model");
    // y and z start at 7 and 8 to show that both are overwritten with the result for x. In the
    // second to last case b is the step, so 1 + 0.5 = 1.5 and c = 9 is ignored; in the third, 1 -
    // 5 = -4 is raised to 0.01.
    node->scale = {c.start, 7, 8};
    node->changeCounter = 0;
    node->ScaleBy(c.a, c.b, c.c);
    SCOPED_TRACE(c.a + c.b + c.c);
    EXPECT_FLOAT_EQ(node->scale.x, c.expected);
    EXPECT_FLOAT_EQ(node->scale.y, c.expected);
    EXPECT_FLOAT_EQ(node->scale.z, c.expected);
    EXPECT_EQ(node->changeCounter, 2);
  }
}

// x and z are added but y is subtracted: from 1, a step of 1 gives 0, then a step of -3 gives 3.
TEST(NodeTest, MoveByMovesYOpposite) {
  auto node = Make("Model");
  node->SetPosition(1, 1, 1);
  node->MoveBy(0, 1, 0);
  EXPECT_EQ(node->position.y, 0);
  node->MoveBy(2, -3, 4);
  EXPECT_EQ(node->position.x, 3);
  EXPECT_EQ(node->position.y, 3);
  EXPECT_EQ(node->position.z, 5);
}

TEST(NodeTest, RotateByAppliesXThenYThenZInDegrees) {
  auto node = Make("Model");
  // Two right angles tell the orders apart: with y applied first, (0, 0, 1) would end at (1, 0,
  // 0).
  node->RotateBy(90, 90, 0);
  // Row vector (0, 0, 1): x-rotation by 90 sends it to (0, -1, 0); y-rotation keeps it.
  const math::Vec3 v = math::Vec3TransformNormal({0, 0, 1}, node->rotation);
  EXPECT_NEAR(v.x, 0, 1e-5f);
  EXPECT_NEAR(v.y, -1, 1e-5f);
  EXPECT_NEAR(v.z, 0, 1e-5f);
  // (1, 0, 0) is unchanged by x, then y-rotation by 90 sends it to (0, 0, -1).
  const math::Vec3 w = math::Vec3TransformNormal({1, 0, 0}, node->rotation);
  EXPECT_NEAR(w.z, -1, 1e-5f);
}

TEST(NodeTest, NamesAreCutToTheirBuffer) {
  auto node = Make("Model");
  const std::string longName(400, 'n');
  node->SetName(longName.c_str());
  node->SetTreePath(longName.c_str());
  EXPECT_EQ(std::strlen(node->GetName()), 255u);
  EXPECT_EQ(std::strlen(node->GetTreePath()), 255u);
  // A null name empties the stored one; the long name must not remain.
  node->SetName(nullptr);
  EXPECT_STREQ(node->GetName(), "");
}

TEST(NodeTest, CloneCopiesBaseFieldsAndArrays) {
  auto node = Make("Sun");
  node->SetName("sun");
  node->SetPosition(1, 2, 3);
  node->bounds[2] = 9;
  node->showOnStartUp = false;
  testing::NodePtr copy(node->GetDesc()->Clone(*node));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetName(), "sun");
  EXPECT_EQ(copy->position.z, 3);
  EXPECT_EQ(copy->bounds[2], 9);
  EXPECT_FALSE(copy->showOnStartUp);
  EXPECT_EQ(copy->GetDesc(), node->GetDesc());
  // Another type's node does not clone through this descriptor; nor does the controller.
  auto model = Make("Model");
  EXPECT_EQ(node->GetDesc()->Clone(*model), nullptr);
  auto controller = Make("SaverController");
  EXPECT_EQ(controller->GetDesc()->Clone(*controller), nullptr);
}

// Only the effects log anything, so RenderGfx does not draw the node itself.
TEST(NodeTest, RenderGfxDrawsEveryEffectInOrder) {
  std::vector<std::string> log;
  testing::TRecNode node(&log, "n");
  testing::TRecGfx a(&log, "a");
  testing::TRecGfx b(&log, "b");
  node.gfx = {&a, &b};
  node.RenderGfx();
  EXPECT_EQ(log, (std::vector<std::string>{"a:render", "b:render"}));
}

}  // namespace
}  // namespace kelvo::scene

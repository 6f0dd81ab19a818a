// Particle emitters and billboards: defaults, hand-written scene text, the same values after
// writing the scene and reading it back, and the power and colour fades commands set.

#include <gtest/gtest.h>

#include <string>

#include "node_data_fixture.h"
#include "nodes/billboards.h"
#include "nodes/particale_box_emmiter.h"
#include "nodes/particale_emmiter.h"
#include "nodes/particale_model_box_emmiter.h"
#include "nodes/particale_model_emmiter.h"

namespace kelvo::scene {
namespace {

using testing::NodeText;
using testing::Value;

// Apart from the container test, each test builds its scene from text with Load, fetches nodes by
// name with Find and reads their fields directly. The two tests that cover saving run the same
// checks twice, with RoundTrip between the passes, so they look their nodes up again inside the
// loop. Commands go in through Send, and time passes only through explicit Update calls, so an
// expected value is the start value plus rate times seconds. A fade holds its target and rate in
// the node, so the order of Send, StartScene and Update matters.
class ParticleNodesTest : public testing::NodeDataTest {};

TEST_F(ParticleNodesTest, EmitterDefaultsGroupsAndDrawLevel) {
  Load(NodeText("dot", "ParticaleEmmiter", "") + NodeText("box", "ParticaleBoxEmmiter", "") +
       NodeText("mesh", "ParticaleModelEmmiter", "") +
       NodeText("meshbox", "ParticaleModelBoxEmmiter", ""));
  auto* dot = Find<TNode_ParticaleEmmiter>("dot");
  auto* box = Find<TNode_ParticaleBoxEmmiter>("box");
  auto* mesh = Find<TNode_ParticaleModelEmmiter>("mesh");
  auto* meshbox = Find<TNode_ParticaleModelBoxEmmiter>("meshbox");
  ASSERT_TRUE(dot && box && mesh && meshbox);
  // The casts give the list one element type; four different pointer types would not deduce a
  // common one.
  for (TNode* node : {static_cast<TNode*>(dot), static_cast<TNode*>(box), static_cast<TNode*>(mesh),
                      static_cast<TNode*>(meshbox)}) {
    EXPECT_EQ(node->orderKey, 12);
    EXPECT_TRUE(InGroup("ParticaleEmmiter", node));
    EXPECT_TRUE(DrawnAt(node, 12));
  }
  // The remaining defaults are sampled, each on one of the four emitter types rather than on all
  // of them.
  EXPECT_STREQ(dot->prt_tex.fileName, "particle.jpg");
  EXPECT_STREQ(dot->prt_tex.path, "Data/Textures/");
  EXPECT_FLOAT_EQ(box->fSpawnMaxConus, 180.0f);
  EXPECT_EQ(box->iNumPerSpawn, 5);
  EXPECT_FLOAT_EQ(box->fInitSize, 0.55f);
  EXPECT_FLOAT_EQ(dot->fog_dist, 50.0f);
  EXPECT_FLOAT_EQ(mesh->fMaxTimeLife, 1.25f);
  EXPECT_STREQ(meshbox->ModelName, "");
}

TEST_F(ParticleNodesTest, SpriteEmitterContainerRecordsInOrder) {
  TValueContainer* container = FindNodeType("ParticaleBoxEmmiter")->PropertyContainer();
  ASSERT_NE(container, nullptr);
  // This must stop the test on a mismatch, because index 20, the last of 21 records, is read
  // below.
  ASSERT_EQ(container->PropertyCount(), 21);
  EXPECT_STREQ(container->PropertyAt(0)->fileName, "TexName");
  EXPECT_EQ(container->PropertyAt(0)->kind, kPropTexture);
  EXPECT_EQ(container->PropertyAt(1)->kind, kPropColor);
  EXPECT_STREQ(container->PropertyAt(5)->fileName, "fog_distance");
  EXPECT_EQ(container->PropertyAt(9)->kind, kPropInt);
  EXPECT_STREQ(container->PropertyAt(20)->fileName, "MaxRotSpeed");
  // The box emitter and the plain emitter each have a container of their own, so the records
  // checked above belong to the box type alone.
  EXPECT_NE(container, FindNodeType("ParticaleEmmiter")->PropertyContainer());
}

TEST_F(ParticleNodesTest, EmittersReadTheirPropertiesAndKeepThemThroughTheWriter) {
  // A quarter turn in the upper left of the matrix. The text counts from one and the array from
  // zero, so m12 = 1 must arrive in m[0][1] and m21 = -1 in m[1][0]. m33 is left out, and m[2][2]
  // is expected to stay 1.
  const std::string turn =
      Value("m11", "0") + Value("m12", "1") + Value("m21", "-1") + Value("m22", "0");
  Load(NodeText("box", "ParticaleBoxEmmiter",
                turn + Value("TexName_filname", "smoke.png") + Value("Color_G", "0.5") +
                    Value("UseAlpha", "1") + Value("NumPerSpawn", "9") +
                    Value("MaxRotSpeed", "2.5") + Value("sy", "4")) +
       NodeText("mesh", "ParticaleModelEmmiter",
                turn + Value("NumPerSpawn", "3") + Value("Gravity", "9.5") +
                    Value("ModelName", "Seagull") + Value("InitSize", "2")));
  // The second pass reads what RoundTrip produced at the end of the first, so a value that is read
  // but not written fails only there.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "read" : "written and read again");
    auto* box = Find<TNode_ParticaleBoxEmmiter>("box");
    auto* mesh = Find<TNode_ParticaleModelEmmiter>("mesh");
    ASSERT_TRUE(box && mesh);
    EXPECT_STREQ(box->prt_tex.fileName, "smoke.png");
    // The text names just the file, so the folder keeps its default.
    EXPECT_STREQ(box->prt_tex.path, "Data/Textures/");
    // Color_R is not in the text: giving one channel must leave the others at 1.
    EXPECT_FLOAT_EQ(box->color[0], 1.0f);
    EXPECT_FLOAT_EQ(box->color[1], 0.5f);
    EXPECT_TRUE(box->bUseAlpha);
    EXPECT_EQ(box->iNumPerSpawn, 9);
    EXPECT_FLOAT_EQ(box->fMaxRotSpeed, 2.5f);
    EXPECT_FLOAT_EQ(box->scale.y, 4.0f);
    EXPECT_FLOAT_EQ(box->rotation.m[0][1], 1.0f);
    EXPECT_FLOAT_EQ(box->rotation.m[1][0], -1.0f);
    EXPECT_FLOAT_EQ(box->rotation.m[2][2], 1.0f);
    EXPECT_EQ(mesh->iNumPerSpawn, 3);
    EXPECT_FLOAT_EQ(mesh->fGravity, 9.5f);
    EXPECT_FLOAT_EQ(mesh->fInitSize, 2.0f);
    EXPECT_STREQ(mesh->ModelName, "Seagull");
    EXPECT_FLOAT_EQ(mesh->rotation.m[0][1], 1.0f);
    RoundTrip();
  }
}

TEST_F(ParticleNodesTest, EmitterFadesPowerAndColourWhilePlaying) {
  Load(NodeText("dot", "ParticaleEmmiter", Value("Power", "0.5")));
  Scene().StartScene();
  auto* dot = Find<TNode_ParticaleEmmiter>("dot");
  // From the loaded 0.5 to 1 in two seconds is 0.25 per second.
  Send("dot", "setPower", 2, {"1", "2"});
  // Channels arrive as 0 to 255 and are kept as 0 to 1, so the targets are 0, 0.5 and 1, reached
  // in four seconds.
  Send("dot", "setColor", 4, {"0", "127.5", "255", "4"});
  Send("dot", "setColor", 3, {"9", "9", "9", ""});  // too few parameters: ignored
  // After one of the four seconds red has gone from 1 to 0.75 and green from 1 to 0.875, while
  // blue is already at its target. These values also show that the short setColor did not disturb
  // the running fade.
  Scene().Update(1.0f);
  EXPECT_NEAR(dot->fPower, 0.75f, 1e-5);
  EXPECT_NEAR(dot->color[0], 0.75f, 1e-5);
  EXPECT_NEAR(dot->color[1], 0.875f, 1e-5);
  EXPECT_NEAR(dot->color[2], 1.0f, 1e-5);
  // Ten seconds overshoot both fades, so the values must stop at their targets.
  Scene().Update(10.0f);
  EXPECT_NEAR(dot->fPower, 1.0f, 1e-5);
  EXPECT_NEAR(dot->color[1], 0.5f, 1e-5);
  // Power returns to the 0.5 read from the text, not to where the fade ended.
  dot->RestoreStartState();
  EXPECT_FLOAT_EQ(dot->fPower, 0.5f);
  EXPECT_FLOAT_EQ(dot->color[0], 1.0f);
}

// Wraps the values of one list entry. Strings from several calls are joined, and their order in
// the text becomes the index in billboards.
std::string Board(const std::string& inner) {
  return "<BillBoard>" + inner + "</BillBoard>";
}

TEST_F(ParticleNodesTest, BillBoardsDefaultsAndAnEmptySet) {
  Load(NodeText("lamps", "BillBoards", ""));
  auto* lamps = Find<TNode_BillBoards>("lamps");
  ASSERT_NE(lamps, nullptr);
  EXPECT_TRUE(DrawnAt(lamps, 11));
  EXPECT_EQ(lamps->orderKey, 11);
  EXPECT_STREQ(lamps->TexName, "particle.jpg");
  EXPECT_FALSE(lamps->bLockYAxis || lamps->bUseAlpha || lamps->bUseFog);
  EXPECT_FLOAT_EQ(lamps->fog_begin, 25.0f);
  EXPECT_FLOAT_EQ(lamps->init_overall_power, 1.0f);
  // The live power is a separate field from init_overall_power, which is only its starting value.
  EXPECT_FLOAT_EQ(lamps->overallPower, 1.0f);
  EXPECT_TRUE(lamps->billboards.empty());
}

TEST_F(ParticleNodesTest, BillBoardsReadTheirListAndKeepItThroughTheWriter) {
  // The second element has no size: it keeps the first one's.
  const std::string props = Value("UseFog", "1") + Value("fog_distance", "90") +
                            Value("bLockYAxis", "1") + Value("TexName", "glow.png") +
                            Value("init_overall_power", "0.25") +
                            Board(Value("x", "1") + Value("y", "2") + Value("z", "3") +
                                  Value("size", "2") + Value("power", "0.5")) +
                            Board(Value("x", "-4") + Value("power", "1"));
  Load(NodeText("lamps", "BillBoards", props));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "read" : "written and read again");
    auto* lamps = Find<TNode_BillBoards>("lamps");
    ASSERT_NE(lamps, nullptr);
    EXPECT_TRUE(lamps->bUseFog);
    EXPECT_FLOAT_EQ(lamps->fog_dist, 90.0f);
    EXPECT_TRUE(lamps->bLockYAxis);
    EXPECT_FALSE(lamps->bUseAlpha);
    EXPECT_STREQ(lamps->TexName, "glow.png");
    EXPECT_FLOAT_EQ(lamps->init_overall_power, 0.25f);
    // Entry 1 is read below, so a wrong size must stop the test. Its x = -4 and power = 1 are its
    // own, while y = 2 and size = 2 carry over from the first element and must survive the writer
    // as well.
    ASSERT_EQ(lamps->billboards.size(), 2u);
    EXPECT_FLOAT_EQ(lamps->billboards[1].x, -4.0f);
    EXPECT_FLOAT_EQ(lamps->billboards[1].y, 2.0f);
    EXPECT_FLOAT_EQ(lamps->billboards[1].size, 2.0f);
    EXPECT_FLOAT_EQ(lamps->billboards[1].power, 1.0f);
    RoundTrip();
  }
}

TEST_F(ParticleNodesTest, BillBoardPowerCommands) {
  Load(NodeText("lamps", "BillBoards", Value("init_overall_power", "0.5")));
  auto* lamps = Find<TNode_BillBoards>("lamps");
  // Not playing yet: target and rate are set, the power does not move.
  Send("lamps", "appear", 1, {"4"});
  Scene().Update(1.0f);
  // Loading 0.5 as the initial power does not touch the live value, which is still at its default
  // of 1.
  EXPECT_FLOAT_EQ(lamps->overallPower, 1.0f);
  Scene().StartScene();
  // StartScene is what copies the initial power into the live one.
  EXPECT_FLOAT_EQ(lamps->overallPower, 0.5f);
  // One unit per four seconds from half way: full after two seconds.
  Send("lamps", "appear", 1, {"4"});
  Scene().Update(1.0f);
  EXPECT_NEAR(lamps->overallPower, 0.75f, 1e-5);
  Scene().Update(1.0f);
  EXPECT_NEAR(lamps->overallPower, 1.0f, 1e-5);
  // setPower covers the distance in its time.
  Send("lamps", "setPower", 2, {"0.5", "4"});
  // From 1 to 0.5 in four seconds is 0.125 per second, so two seconds give 0.75. The time given to
  // appear is instead that of a whole unit.
  Scene().Update(2.0f);
  EXPECT_NEAR(lamps->overallPower, 0.75f, 1e-5);
  Send("lamps", "setPower", 1, {"0", ""});  // too few parameters
  Scene().Update(2.0f);
  // The short command was ignored, so the earlier fade runs its last two seconds and ends at 0.5
  // instead of heading for 0.
  EXPECT_NEAR(lamps->overallPower, 0.5f, 1e-5);
  Send("lamps", "vanish", 1, {"0"});
  Scene().Update(0.25f);
  // A time of 0 does not vanish at once: the power falls by one unit per second, from 0.5 to 0.25
  // in a quarter second.
  EXPECT_NEAR(lamps->overallPower, 0.25f, 1e-5);
  // Hidden first, so that the restore can be seen to bring back visibility along with the power.
  lamps->SetShown(false);
  lamps->RestoreStartState();
  EXPECT_FLOAT_EQ(lamps->overallPower, 0.5f);
  EXPECT_TRUE(lamps->IsShown());
}

}  // namespace
}  // namespace kelvo::scene

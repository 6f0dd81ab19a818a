// Model nodes and the attachment GFX: defaults, properties read from hand-written scene
// text, a write-and-read round trip, draw levels and the fade and colour commands.

#include <gtest/gtest.h>

#include <cstring>

#include "nodes/gfx_attach.h"
#include "nodes/model.h"
#include "nodes/scene_text.h"
#include "scene/commands.h"

namespace kelvo::scene {
namespace {

using testing::Gfx;
using testing::Node;
using testing::Value;

// Lookups in the scene's draw levels and a command sender. Scene text is loaded per test, so node
// pointers must be looked up again after each load.
class ModelTest : public testing::SceneTextTest {
 protected:
  // The draw level of the model's own entry (TNode::Render), or -1000 when none.
  static int RenderLevel(const TNode* node) {
    for (const TDrawLevel& level : Scene().DrawLevels()) {
      for (const TDrawEntry& entry : level.entries) {
        // The node alone isn't enough to pick the entry: a model also has one for its glow, so the
        // operation must match too.
        if (entry.node == node && entry.nodeOp == &TNode::Render) return level.level;
      }
    }
    return -1000;
  }
  static int LevelsHolding(const TNode* node) {
    int count = 0;
    for (const TDrawLevel& level : Scene().DrawLevels()) {
      // Counts entries, not levels: a node entered twice in one level would add two.
      for (const TDrawEntry& entry : level.entries) count += entry.node == node ? 1 : 0;
    }
    return count;
  }
  static void Send(const char* target, const char* command, std::initializer_list<const char*> p) {
    // Zeroing leaves the parameters not given as empty strings. The index ends up as the count
    // that is sent, so the list must not be longer than TCommandParams.
    TCommandParams params = {};
    int i = 0;
    for (const char* text : p) CopyText(params[i++], kCommandTextCapacity, text);
    SendCommand(target, command, i, params);
  }
};

TEST_F(ModelTest, DefaultsWithoutPropertiesAndDrawEntries) {
  Load("<Node>" + Value("Name", "m") + Value("Type", "Model") + "</Node>");
  auto* m = Find<TNode_Model>("m");
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->fileName, "Sphere.EMD");
  EXPECT_STREQ(m->directory, "Data/Editor/Meshes/");
  EXPECT_STREQ(m->effectName, "Single");
  EXPECT_STREQ(m->animGraphName, "");
  EXPECT_EQ(std::vector<float>({m->R, m->G, m->B, m->Alpha, m->AlphaRef}),
            std::vector<float>({1, 1, 1, 1, 0.1f}));
  EXPECT_EQ(m->drawLevel, 0);
  // The own level is the base level 1 plus drawLevel: 0 gives 1 here, and 3 gives 4 in the tests
  // below.
  EXPECT_EQ(RenderLevel(m), 1);
  EXPECT_EQ(LevelsHolding(m), 2);  // its own level and the glow source
  const TNodeGroup* group = Scene().FindGroup("Model");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->nodes, std::vector<TNode*>({m}));
}

// Element names count rows and columns from one, so m13 is rotation.m[0][2]; the four given make a
// quarter turn about y. "Techique" is the spelling the reader looks for, and correcting it here
// would leave the effect at its default.
const std::string kModelProps =
    Value("sx", "200") + Value("m11", "0") + Value("m13", "-1") + Value("m31", "1") +
    Value("m33", "0") + Value("FileName", "ship.EMD") + Value("AnimGraphName", "ship.eap") +
    Value("Techique", "Ship") + Value("R", "0.5") + Value("G", "0.25") + Value("B", "0.125") +
    Value("Alpha", "0.75") + Value("AlphaRef", "0.3") + Value("drawLevel", "3");

TEST_F(ModelTest, ReadsItsOwnElementsAndMovesToItsDrawLevel) {
  // The empty Mat_Rotate element must not disturb the rotation read from the m elements.
  Load(Node("m", "Model", kModelProps + Value("Mat_Rotate", "")));
  auto* m = Find<TNode_Model>("m");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->scale.x, 200.0f);
  EXPECT_EQ(m->rotation.m[0][0], 0.0f);
  EXPECT_EQ(m->rotation.m[0][2], -1.0f);
  EXPECT_EQ(m->rotation.m[2][0], 1.0f);
  EXPECT_EQ(m->rotation.m[1][1], 1.0f);  // absent: identity
  EXPECT_STREQ(m->fileName, "ship.EMD");
  // Without "Path" the directory is the meshes folder, not the editor's.
  EXPECT_STREQ(m->directory, "Data/Meshes/");
  EXPECT_STREQ(m->animGraphName, "ship.eap");
  EXPECT_STREQ(m->effectName, "Ship");
  EXPECT_EQ(std::vector<float>({m->R, m->G, m->B, m->Alpha, m->AlphaRef}),
            std::vector<float>({0.5f, 0.25f, 0.125f, 0.75f, 0.3f}));
  EXPECT_EQ(RenderLevel(m), 4);
  // Still two, so moving to level 4 took the entry out of the old level instead of adding another.
  EXPECT_EQ(LevelsHolding(m), 2);
}

TEST_F(ModelTest, RoundTripKeepsEveryValue) {
  Load(Node("m", "Model", kModelProps + Value("Path", "Data/Meshes/Ship/")));
  WriteAndReload();
  auto* m = Find<TNode_Model>("m");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->rotation.m[0][2], -1.0f);
  EXPECT_EQ(m->rotation.m[2][0], 1.0f);
  EXPECT_STREQ(m->fileName, "ship.EMD");
  EXPECT_STREQ(m->directory, "Data/Meshes/Ship/");
  EXPECT_STREQ(m->animGraphName, "ship.eap");
  EXPECT_STREQ(m->effectName, "Ship");
  EXPECT_EQ(std::vector<float>({m->R, m->G, m->B, m->Alpha, m->AlphaRef}),
            std::vector<float>({0.5f, 0.25f, 0.125f, 0.75f, 0.3f}));
  // The file keeps the plain 3, not the sum 4; writing the sum would raise the model by one level
  // on every save.
  EXPECT_EQ(m->drawLevel, 3);
  EXPECT_EQ(RenderLevel(m), 4);
}

TEST_F(ModelTest, FadeAndColourCommandsEaseWhilePlaying) {
  Load(Node("m", "Model", Value("Alpha", "0.4")));
  auto* m = Find<TNode_Model>("m");
  Send("m", "appear", {"0"});
  Scene().Update(1.0f);
  EXPECT_FLOAT_EQ(m->Alpha, 0.4f);  // nothing moves before the scene plays

  Scene().StartScene();
  // Command names match in any case. Alpha rises by 1 per second from 0.4, so 0.3 s gives 0.7, and
  // the next 0.5 s would pass 1 but stops there.
  Send("m", "APPEAR", {"0"});  // rate 1: 0.6 s to full
  Scene().Update(0.3f);
  EXPECT_NEAR(m->Alpha, 0.7f, 1e-5);
  Scene().Update(0.5f);
  EXPECT_FLOAT_EQ(m->Alpha, 1.0f);

  // The parameter is the time in seconds: alpha loses 1/2 per second, so it is 0.5 after one
  // second and stays at 0 once the two are over.
  Send("m", "vanish", {"2"});
  Send("m", "setPower", {"0.9"});  // too few parameters: ignored
  // Three colour bytes and a time of 4 s. After one second each channel has covered a quarter of
  // its way: blue goes from 1 to 0.75, green from 1 towards 128/255 to about 0.876, and red is
  // already at its goal.
  Send("m", "setColor", {"255", "128", "0", "4"});
  Scene().Update(1.0f);
  EXPECT_NEAR(m->Alpha, 0.5f, 1e-5);
  EXPECT_FLOAT_EQ(m->R, 1.0f);
  EXPECT_NEAR(m->G, 1.0f - (1.0f - 128 / 255.0f) / 4, 1e-5);
  EXPECT_NEAR(m->B, 0.75f, 1e-5);
  // This brings the total to 4 s, where the colours land on their goals.
  Scene().Update(3.0f);
  EXPECT_FLOAT_EQ(m->Alpha, 0.0f);
  EXPECT_NEAR(m->G, 128 / 255.0f, 1e-5);
  EXPECT_FLOAT_EQ(m->B, 0.0f);

  Send("m", "Hide", {});  // the base commands still reach it
  EXPECT_FALSE(m->IsShown());
  m->RestoreStartState();
  // Back to the 0.4 from the scene text, not to the default of 1 or to where the fade ended.
  EXPECT_FLOAT_EQ(m->Alpha, 0.4f);
  EXPECT_TRUE(m->IsShown());
}

TEST_F(ModelTest, AttachmentDefaultsReadingAndRoundTrip) {
  // Three owners: a model with an empty attachment for the defaults, a light with every value set,
  // and a music node, which may not carry one. The Offset element keeps its m values apart from
  // the owner's own rotation elements of the same names.
  Load(Node("plain", "Model", "", Gfx("Attach", "")) +
       Node("light", "PointLight", "",
            Gfx("Attach", Value("AttachName", "ship") + Value("LocatorIndex", "2") + "<Offset>" +
                              Value("m41", "1.5") + Value("m42", "-2") + Value("m12", "0.5") +
                              "</Offset>" + Value("AttachSize", "0"))) +
       Node("music", "Music", "", Gfx("Attach", "")));
  auto* plain = GfxOf<TNode_GFX_Attach>("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain->AttachName, "");
  EXPECT_EQ(plain->LocatorIndex, -1);
  EXPECT_TRUE(plain->AttachSize);
  EXPECT_EQ(plain->target, nullptr);
  // Carrying an attachment clears the owner's free flag, even with no target named; Detach at the
  // end sets it again.
  EXPECT_FALSE(Find<TNode>("plain")->free);
  EXPECT_TRUE(Find<TNode>("music")->gfx.empty());  // not an allowed owner

  // The first pass checks what was read and then writes and reloads the scene; the second runs the
  // same checks on the new nodes, so the attachment is looked up inside the loop.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "read" : "written and read again");
    auto* a = GfxOf<TNode_GFX_Attach>("light");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->AttachName, "ship");
    EXPECT_EQ(a->LocatorIndex, 2);
    EXPECT_FALSE(a->AttachSize);
    // A new matrix is the identity, which is also what the elements left out of the text must read
    // as. m41 and m42 land in the fourth row, the translation.
    math::Matrix expected;
    expected.m[0][1] = 0.5f;
    expected.m[3][0] = 1.5f;
    expected.m[3][1] = -2.0f;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) EXPECT_EQ(a->Offset.m[r][c], expected.m[r][c]) << r << c;
    }
    if (pass == 0) WriteAndReload();
  }
  auto* a = GfxOf<TNode_GFX_Attach>("light");
  a->Detach();
  EXPECT_TRUE(Find<TNode>("light")->free);
}

}  // namespace
}  // namespace kelvo::scene

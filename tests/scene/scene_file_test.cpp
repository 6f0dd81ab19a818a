/*
 * Loads small scene documents, from the fixture file and from strings built on the spot, and
 * checks the nodes, camera pose, effects and error text that come out. Tests built on
 * SceneFileTest start with a fresh scene bound to its own camera pose, after the node types are
 * registered. A load returns 0 or kSceneFail, and its outcome is read back through the two roots,
 * FindNodeByName or LoadError. The type registry, the log and the scene of the large-scene test
 * are process-wide, so what is left in them outlasts a single test. The round trip also runs the
 * path backwards, writing a loaded scene and reading it again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media/log.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_values.h"
#include "scene/test_nodes.h"

namespace kelvo::scene {
namespace {

using testing::TTestPropsNode;

const std::string kFixture = std::string(KELVO_SCENE_TEST_DATA) + "/small_scene.xml";

class SceneFileTest : public ::testing::Test {
 protected:
  // Runs before each test although the registry is process-wide: TestProps is added only when
  // FindNodeType does not know it yet.
  void SetUp() override { testing::RegisterTestTypes(); }

  long Load(const std::string& text) { return scene_.LoadSceneFromText(text.data(), text.size()); }

  // Copies the names of the direct children in list order, so comparing two results checks order
  // as well as content; grandchildren are not visited.
  std::vector<std::string> Names(const TNode& root) const {
    std::vector<std::string> names;
    for (const TNode* node : root.children) names.emplace_back(node->GetName());
    return names;
  }

  // Declared before scene_, which is given its address: members are destroyed in reverse order, so
  // the pose outlives the scene.
  TCameraPose pose_;
  TScene scene_{&pose_};
};

TEST_F(SceneFileTest, FixtureLoadsInDocumentOrderSkippingUnknownTypes) {
  ASSERT_EQ(scene_.LoadScene(kFixture.c_str()), 0);
  EXPECT_EQ(Names(scene_.ObjectsRoot()),
            (std::vector<std::string>{"corpse", "sky", "bare", "tune", "props"}));
  EXPECT_EQ(Names(scene_.ControllersRoot()), (std::vector<std::string>{"Controller"}));
  EXPECT_FALSE(scene_.IsPlaying());
}

TEST_F(SceneFileTest, CameraPoseReadsZAndAnglesAsIntegers) {
  ASSERT_EQ(scene_.LoadScene(kFixture.c_str()), 0);
  EXPECT_FLOAT_EQ(pose_.eye.x, 12.5f);
  EXPECT_FLOAT_EQ(pose_.eye.y, -3.25f);
  EXPECT_EQ(pose_.eye.z, 110);
  EXPECT_EQ(pose_.yaw, 45);
  EXPECT_EQ(pose_.pitch, -10);
}

TEST_F(SceneFileTest, CommonPropertiesFollowTheDescriptor) {
  ASSERT_EQ(scene_.LoadScene(kFixture.c_str()), 0);
  const TNode* corpse = scene_.FindNodeByName("corpse");
  ASSERT_NE(corpse, nullptr);
  EXPECT_STREQ(corpse->GetTreePath(), "ship");
  EXPECT_FALSE(corpse->activeOnStartUp);
  EXPECT_EQ(corpse->position.z, -3.5f);
  EXPECT_EQ(corpse->scale.y, 2.0f);
  EXPECT_EQ(corpse->rotation.m[0][0], 1.0f);  // Model has no rotation in the file

  const TNode* sky = scene_.FindNodeByName("sky");
  EXPECT_EQ(sky->position.x, 0.0f);  // SkyBox has no position
  // The last matrix row is compared whole, while two elements of the first row are spot-checked to
  // show it still has its identity values.
  const float row4[4] = {4, 5, 6, 1};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(sky->rotation.m[3][c], row4[c]);
  EXPECT_EQ(sky->rotation.m[0][0], 1.0f);
  EXPECT_EQ(sky->rotation.m[0][3], 0.0f);

  const TNode* bare = scene_.FindNodeByName("bare");
  EXPECT_TRUE(bare->activeOnStartUp);
  EXPECT_TRUE(bare->showOnStartUp);
  // The load's dt = 0 update has run once.
  EXPECT_EQ(bare->changeCounter, 1);
}

TEST_F(SceneFileTest, GfxAttachInOrderOnlyWhereAllowed) {
  ASSERT_EQ(scene_.LoadScene(kFixture.c_str()), 0);
  const TNode* corpse = scene_.FindNodeByName("corpse");
  ASSERT_EQ(corpse->gfx.size(), 2u);
  for (const TNode_GFX* effect : corpse->gfx) {
    EXPECT_STREQ(effect->GetDesc()->TypeName(), "Reflection");
    EXPECT_EQ(effect->Owner(), corpse);
  }
  // Both effects have the same type name and owner, so only the pointers can show that they are
  // two objects and not one attached twice.
  EXPECT_NE(corpse->gfx[0], corpse->gfx[1]);
  EXPECT_TRUE(scene_.FindNodeByName("tune")->gfx.empty());
}

TEST_F(SceneFileTest, ContainerAndOwnPropertiesAreRead) {
  ASSERT_EQ(scene_.LoadScene(kFixture.c_str()), 0);
  // The cast gives null both for a missing node and for a node of another type, so the assertion
  // below covers either case.
  const auto* props = dynamic_cast<const TTestPropsNode*>(scene_.FindNodeByName("props"));
  ASSERT_NE(props, nullptr);
  EXPECT_TRUE(props->bFlag);
  EXPECT_EQ(props->iCount, 42);
  EXPECT_EQ(props->fSpeed, 0.25f);
  EXPECT_STREQ(props->cLabel, "a & b");
  EXPECT_EQ(props->color[0], 0.1f);
  EXPECT_EQ(props->color[1], 0.9f);
  EXPECT_STREQ(props->Cubemap.fileName, "sky.dds");
  EXPECT_STREQ(props->Cubemap.path, "Data\\Textures\\");
  // extra is filled by LoadProperties and the fields above by the container, so this covers the
  // second of the two ways a node reads its values.
  EXPECT_EQ(props->extra, 5);
  EXPECT_EQ(props->loadedCalls, 1);
}

TEST_F(SceneFileTest, WithoutPropertiesNoLoadCallbacks) {
  ASSERT_EQ(Load("<Scene><SceneObjects><Node><Type val='TestProps'/><Name val='p'/></Node>"
                 "</SceneObjects></Scene>"),
            0);
  const auto* props = dynamic_cast<const TTestPropsNode*>(scene_.FindNodeByName("p"));
  ASSERT_NE(props, nullptr);
  // OnPropertiesLoaded would have raised this to 1; with no Properties element, extra likewise
  // keeps its initial -1.
  EXPECT_EQ(props->loadedCalls, 0);
  EXPECT_EQ(props->extra, -1);
}

TEST_F(SceneFileTest, OnlyControllers) {
  ASSERT_EQ(Load("<Scene><SceneControllers><Node><Type val='SaverController'/></Node>"
                 "</SceneControllers></Scene>"),
            0);
  EXPECT_TRUE(scene_.ObjectsRoot().children.empty());
  EXPECT_EQ(scene_.ControllersRoot().children.size(), 1u);
}

TEST_F(SceneFileTest, BadDocumentsLeaveTheSceneEmpty) {
  // Reads at most 8192 bytes and shrinks the string to what was read; a file that cannot be opened
  // gives an empty string, which the size check below catches.
  const std::string fixture = [] {
    std::FILE* f = std::fopen(kFixture.c_str(), "rb");
    std::string text(8192, '\0');
    text.resize(f != nullptr ? std::fread(text.data(), 1, text.size(), f) : 0);
    if (f != nullptr) std::fclose(f);
    return text;
  }();
  // Without this, an unreadable fixture would turn the half-file case into a second empty
  // document, which fails to load anyway and would prove nothing about truncation.
  ASSERT_GT(fixture.size(), 1000u);
  const std::string cases[] = {
      "",
      "not xml at all",
      "<Scene><SceneObjects><Node>",                       // truncated
      "<Other><SceneObjects/></Other>",                    // no Scene
      fixture.substr(0, fixture.size() / 2),               // truncated real file
      "<Scene><SceneObjects></SceneControllers></Scene>",  // mismatched
      "<Scene>" + std::string(200000, '<'),                // runaway nesting
      "<Scene>" +
          [] {
            std::string open;
            for (int i = 0; i < 20000; ++i) open += "<a>";
            return open;
          }(),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_EQ(Load(text), kSceneFail);
    EXPECT_TRUE(scene_.ObjectsRoot().children.empty());
    EXPECT_TRUE(scene_.ControllersRoot().children.empty());
  }
  EXPECT_EQ(scene_.LoadScene("no/such/scene.xml"), kSceneFail);
  EXPECT_EQ(scene_.LoadScene(nullptr), kSceneFail);
}

TEST_F(SceneFileTest, OddContentLoadsWhatItCan) {
  // Sixty properly closed levels inside Scene, SceneObjects, Node and Properties make 64 in all,
  // which must still load; the error test further down uses 200 to go over the reader's limit.
  std::string deep;
  for (int i = 0; i < 60; ++i) deep += "<Properties>";
  for (int i = 0; i < 60; ++i) deep += "</Properties>";
  const std::string longName(5000, 'q');
  const std::string text =
      "<Scene><zc val='1e999'/><alpha val='nan'/>"
      "<SceneObjects>"
      "<Node><Type val='Model'/><Name val='" +
      longName +
      "'/><Properties>"
      "<x val='1e999'/><y val='-nan'/><z val='inf'/>" +
      deep +
      "</Properties></Node>"
      "<Node><Type/></Node><Node/>"
      "<Node><Type val='Model'/><Name val='second'/><GFX/><GFX><Type/></GFX></Node>"
      "</SceneObjects></Scene>";
  ASSERT_EQ(Load(text), 0);
  // Of the four Node elements, the one with an empty Type and the one with no content are dropped,
  // leaving the two Models.
  ASSERT_EQ(scene_.ObjectsRoot().children.size(), 2u);
  const TNode* first = scene_.ObjectsRoot().children[0];
  // The 5000-character name is cut to 255 characters instead of failing the load.
  EXPECT_EQ(std::strlen(first->GetName()), 255u);
  // 1e999 is too large for a double, so a plain conversion would give infinity; the position must
  // stay finite.
  EXPECT_TRUE(std::isfinite(first->position.x));
  EXPECT_EQ(first->position.y, 0.0f);
  EXPECT_TRUE(std::isfinite(pose_.eye.z));
  // Neither an empty GFX nor one whose Type has no value may attach an effect.
  EXPECT_TRUE(scene_.ObjectsRoot().children[1]->gfx.empty());
}

TEST_F(SceneFileTest, AFailedLoadWritesOneLogLine) {
  const std::string path = std::string(KELVO_BINARY_DIR) + "/scene_file_test.log";
  TLog& log = TLog::Instance();
  log.SetEnabled(true);
  ASSERT_TRUE(log.Open(path.c_str()));
  EXPECT_EQ(Load("<Scene><unclosed>"), kSceneFail);
  EXPECT_EQ(Load("<NoScene/>"), kSceneFail);
  EXPECT_EQ(Load("<Scene/>"), 0);
  // The log is shared by the whole process, so it is closed before the file is read back and then
  // switched off again for the tests that follow.
  log.Close();
  log.SetEnabled(false);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string text(4096, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  std::remove(path.c_str());
  // One line per failed load, none for the good one.
  int lines = 0;
  // Counts the prefix occurrences, resuming one character past each match so that the same one is
  // not found again. Three loads with two failures must give 2.
  for (size_t at = text.find("Scene: "); at != std::string::npos;
       at = text.find("Scene: ", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 2) << text;
  EXPECT_NE(text.find("no Scene element"), std::string::npos) << text;
}

// Large scenes with junk in the way: every node and GFX is read once, in document order,
// joins its group and draw level in that order, and all of it goes again with the scene.
// (How long this takes is measured by scene_load_benchmark, not here.)
TEST_F(SceneFileTest, LargeScenesWithJunkLoadInDocumentOrderAndLeaveCleanly) {
  constexpr int kNodes = 20000;
  constexpr int kGfx = 5000;
  std::string text = "<Scene><SceneObjects>";
  // The junk comes before the first real node, and again before the lamp's first effect, so the
  // reader has to step over it at both levels.
  for (int i = 0; i < kNodes; ++i) text += "<junk/>";
  text += "<Node><Type val='PointLight'/><Name val='lamp'/>";
  for (int i = 0; i < kGfx; ++i) text += "<junk/>";
  for (int i = 0; i < kGfx; ++i) text += "<GFX><Type val='Attach'/></GFX>";
  text += "</Node>";
  for (int i = 0; i < kNodes; ++i) {
    // Even numbers become PointLight and odd ones Triger, so group members can be predicted from
    // the index alone.
    text += "<Node><Type val='" + std::string(i % 2 == 0 ? "PointLight" : "Triger") +
            "'/><Name val='n" + std::to_string(i) + "'/></Node>";
  }
  text += "</SceneObjects></Scene>";
  {
    // Uses the process-wide scene instead of scene_, because node types join groups and register
    // draw entries there in Init.
    TScene& scene = TScene::Instance();
    ASSERT_EQ(scene.LoadSceneFromText(text.data(), text.size()), 0);
    const auto& nodes = scene.ObjectsRoot().children;
    ASSERT_EQ(nodes.size(), static_cast<size_t>(kNodes + 1));
    EXPECT_EQ(nodes[0]->gfx.size(), static_cast<size_t>(kGfx));
    for (int i = 0; i < kNodes; ++i) {
      ASSERT_STREQ(nodes[static_cast<size_t>(i) + 1]->GetName(), ("n" + std::to_string(i)).c_str());
    }
    const TNodeGroup* lights = scene.FindGroup("PointLight");
    ASSERT_NE(lights, nullptr);
    // Half of the 20000 numbered nodes plus the lamp: 10001 lights.
    ASSERT_EQ(lights->nodes.size(), static_cast<size_t>(kNodes / 2 + 1));
    for (size_t i = 1; i < lights->nodes.size(); ++i) {
      // The lamp holds index 0, so index 1 must be n0, index 2 n2, and index 10000 n19998.
      ASSERT_STREQ(lights->nodes[i]->GetName(), ("n" + std::to_string(2 * (i - 1))).c_str());
    }
    size_t entries = 0;
    for (const TDrawLevel& level : scene.DrawLevels()) entries += level.entries.size();
    // One entry per light, 10001 again, which leaves none for the Triger nodes or the lamp's 5000
    // effects.
    EXPECT_EQ(entries, static_cast<size_t>(kNodes / 2 + 1));
    // The instance lives on after this test, so its nodes, draw entries and groups have to be gone
    // before others use it.
    scene.Clear();
    EXPECT_TRUE(scene.DrawLevels().empty());
    EXPECT_EQ(scene.FindGroup("PointLight"), nullptr);
  }
}

TEST(SceneValueArithmetic, SumsAndConversionsSaturate) {
  EXPECT_EQ(SaturatingAdd(1, 2147483647), 2147483647);
  // The lowest int is written as a subtraction because 2147483648 does not fit an int, so negating
  // that literal would give a wider type.
  EXPECT_EQ(SaturatingAdd(-5, -2147483647 - 1), -2147483647 - 1);
  EXPECT_EQ(SaturatingAdd(-3, 5), 2);
  EXPECT_EQ(SaturatingInt(1e38 * 255.0), 2147483647);
  EXPECT_EQ(SaturatingInt(-1e300), -2147483647 - 1);
  // NaN has no nearest integer and becomes 0; the two cases after it show that fractions are cut
  // toward zero, not rounded.
  EXPECT_EQ(SaturatingInt(std::nan("")), 0);
  EXPECT_EQ(SaturatingInt(25.9), 25);
  EXPECT_EQ(SaturatingInt(-25.9), -25);
}

// A load called off between nodes keeps what it read; a failed one says why.
TEST_F(SceneFileTest, LoadsCanBeCalledOffAndFailuresSayWhere) {
  std::string text = "<Scene><SceneObjects>";
  for (int i = 0; i < 100; ++i) text += "<Node><Type val='Triger'/></Node>";
  text += "</SceneObjects></Scene>";
  int asked = 0;
  // Answers false ten times and true on the eleventh call. With ten nodes kept, the scene must ask
  // once before each node, and the cancelled load still returns 0.
  scene_.SetLoadCancel([&asked] { return ++asked > 10; });
  ASSERT_EQ(Load(text), 0);
  EXPECT_EQ(scene_.ObjectsRoot().children.size(), 10u);
  // The callback refers to the local counter and would go on answering true, so it is removed
  // before the loads below.
  scene_.SetLoadCancel(nullptr);

  EXPECT_EQ(Load("<Scene>\n<SceneObjects>\n</Scene>"), kSceneFail);
  EXPECT_EQ(scene_.LoadError(),  // SceneObjects
            "line 2: an element is closed by another element's end tag "
            "(XML_ERROR_MISMATCHED_ELEMENT)");
  std::string deep = "<Scene>\n";
  for (int i = 0; i < 200; ++i) deep += "<a>";
  EXPECT_EQ(Load(deep), kSceneFail);
  EXPECT_EQ(scene_.LoadError(),
            "line 2: elements are nested deeper than the XML reader allows "
            "(XML_ELEMENT_DEPTH_EXCEEDED)");
  EXPECT_EQ(Load("<Other/>"), kSceneFail);
  EXPECT_EQ(scene_.LoadError(), "no Scene element");
  // A good load must also clear the message left by the failed one before it.
  EXPECT_EQ(Load("<Scene/>"), 0);
  EXPECT_EQ(scene_.LoadError(), "");
}

// A scene read, written and read again gives the same nodes and values; writing that
// again gives the same text.
TEST_F(SceneFileTest, RoundTripThroughTheWriter) {
  ASSERT_EQ(scene_.LoadScene(kFixture.c_str()), 0);
  const std::string first = scene_.SaveSceneToText();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // does not scan the text.
  EXPECT_EQ(first.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n", 0), 0u);

  TCameraPose pose;
  TScene again(&pose);
  ASSERT_EQ(again.LoadSceneFromText(first.data(), first.size()), 0);
  // Compares the second text with the first, not with the fixture, whose layout and unknown types
  // need not survive the writer.
  EXPECT_EQ(again.SaveSceneToText(), first);
  EXPECT_EQ(pose.eye.z, 110);
  EXPECT_FLOAT_EQ(pose.eye.x, 12.5f);
  EXPECT_EQ(Names(again.ObjectsRoot()), Names(scene_.ObjectsRoot()));
  EXPECT_EQ(Names(again.ControllersRoot()), Names(scene_.ControllersRoot()));
  EXPECT_EQ(again.FindNodeByName("corpse")->gfx.size(), 2u);
  EXPECT_FALSE(again.FindNodeByName("corpse")->activeOnStartUp);
  EXPECT_EQ(again.FindNodeByName("sky")->rotation.m[3][1], 5.0f);
  const auto* props = dynamic_cast<const TTestPropsNode*>(again.FindNodeByName("props"));
  ASSERT_NE(props, nullptr);
  EXPECT_STREQ(props->GetTreePath(), "ship/triggers");
  EXPECT_STREQ(props->cLabel, "a & b");
  EXPECT_EQ(props->color[1], 0.9f);
  EXPECT_STREQ(props->Cubemap.path, "Data\\Textures\\");
  EXPECT_EQ(props->extra, 5);

  // The file form writes the same text.
  const std::string path = std::string(KELVO_BINARY_DIR) + "/scene_round_trip.xml";
  ASSERT_TRUE(again.SaveScene(path.c_str()));
  // Shares the pose with the second scene, which is not written again after this load.
  TScene third(&pose);
  ASSERT_EQ(third.LoadScene(path.c_str()), 0);
  EXPECT_EQ(third.SaveSceneToText(), first);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace kelvo::scene

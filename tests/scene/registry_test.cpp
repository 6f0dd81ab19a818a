/*
 * Checks the registry of node and effect types against fixed tables: which types exist, in what
 * order, what their descriptors answer, and which effects may go on which node types. A type is
 * found by index or exact name, and an object created from that name must lead back to the same
 * descriptor. The fixture registers into the shared registry before each of its tests, while the
 * capacity test fills one of its own. Adding, removing or reordering a type means changing the
 * tables and counts here.
 */
#include "scene/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scene/test_nodes.h"

namespace kelvo::scene {
namespace {

// Tests in one process share the registry, so it may already be filled when SetUp runs. That works
// because registering again leaves order and counts alone.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterAllTypes(); }
};

// The flags stand for DrawsInPlay, HasPosition, HasScale and HasRotation, in that order. The type
// strings are the names that scene files use, so their spelling has to stay exactly as it is.
struct NodeRow {
  const char* type;
  const char* category;
  const char* display;
  bool draws, position, scale, rotation;
};

// Registration order with every descriptor answer.
const NodeRow kNodeRows[] = {
    {"BillBoards", "Geometry", "BillBoards", true, true, false, false},
    {"Model", "Geometry", "Model", true, true, true, false},
    {"AmbientLight", "Lighting", "Ambient", false, true, false, false},
    {"DirectionLight", "Lighting", "Direction", false, true, false, false},
    {"PointLight", "Lighting", "Point", false, true, false, false},
    {"SkyBox", "Enviroment", "SkyBox", true, false, false, true},
    {"Sun", "Enviroment", "Sun", true, true, false, false},
    {"ParticaleBoxEmmiter", "Particals", "Box", true, true, true, false},
    {"ParticaleEmmiter", "Particals", "Point", true, true, false, false},
    {"ParticaleModelBoxEmmiter", "Particals", "EMD Box", true, true, true, false},
    {"ParticaleModelEmmiter", "Particals", "EMD Point", true, true, false, false},
    {"Terrain", "Geometry", "Terrain", true, true, true, true},
    {"FlatOcean", "Enviroment", "FlatOcean", true, false, false, false},
    {"Ocean", "Enviroment", "Ocean", true, false, false, false},
    {"Track", "Track", "Track", false, false, false, false},
    {"CameraTrack", "Cameras", "TrackCam", false, false, false, false},
    {"StaticCamera", "Cameras", "StaticCamera", false, true, false, true},
    {"DualTriger", "Logic", "DualTriger", false, false, false, false},
    {"Triger", "Logic", "Triger", false, false, false, false},
    {"Music", "Sound", "Music", false, false, false, false},
    {"SFX", "Sound", "SFX", false, true, false, false},
    {"Back2D", "PostProcess", "Back2D", true, false, false, false},
    {"Fade", "PostProcess", "Fade", true, false, false, false},
    {"Glow", "PostProcess", "Glow", false, false, false, false},
    {"Clock3D", "Screen Saver", "Clock3D", true, true, false, true},
    {"SaverController", "Screen Saver", "Controller", true, false, false, false},
};

TEST_F(RegistryTest, NodeTypesInRegistrationOrderWithTheirAnswers) {
  // This has to stop the test on failure: the loop runs to the registry's count, and a count above
  // 26 would read past the end of kNodeRows.
  ASSERT_EQ(NodeTypeCount(), 26);
  for (int i = 0; i < NodeTypeCount(); ++i) {
    const NodeRow& row = kNodeRows[i];
    const TNode_Desc* desc = NodeTypeAt(i);
    ASSERT_NE(desc, nullptr);
    SCOPED_TRACE(row.type);
    EXPECT_STREQ(desc->TypeName(), row.type);
    EXPECT_STREQ(desc->Category(), row.category);
    EXPECT_STREQ(desc->DisplayName(), row.display);
    EXPECT_EQ(desc->DrawsInPlay(), row.draws);
    EXPECT_EQ(desc->HasPosition(), row.position);
    EXPECT_EQ(desc->HasScale(), row.scale);
    EXPECT_EQ(desc->HasRotation(), row.rotation);
    const bool controller = std::strcmp(row.type, "SaverController") == 0;
    EXPECT_STREQ(desc->RootKind(), controller ? "SceneController" : "GeomObj");
    // Searching backwards from position 0 can only match at the very front, so this is a prefix
    // check; the rest of the file name is left open.
    EXPECT_EQ(std::string(desc->EditorLayoutFile()).rfind("Data\\Editor\\Node GUI\\", 0), 0u);

    testing::NodePtr node(CreateNode(row.type));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetDesc(), desc);
    EXPECT_EQ(FindNodeType(row.type), desc);
  }
  // Valid indexes are 0 to 25. One step outside either end gives null.
  EXPECT_EQ(NodeTypeAt(-1), nullptr);
  EXPECT_EQ(NodeTypeAt(26), nullptr);
}

TEST_F(RegistryTest, TypeNamesAreCaseSensitive) {
  // Wrong case, a trailing space and an empty name all miss. "Attach" is a registered effect type,
  // so it shows that node lookup does not search the effects.
  const char* const unknown[] = {"model", "MODEL", "Model ", "", "Attach"};
  for (const char* name : unknown) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CreateNode(name), nullptr);
  }
  EXPECT_EQ(CreateNode(nullptr), nullptr);
  EXPECT_EQ(CreateGfx("reflection"), nullptr);
}

TEST_F(RegistryTest, GfxTypesInOrderAndTheirOwners) {
  const char* const order[] = {"Attach", "DynamicLghting", "PtL Flare",   "GlobalShadow", "Decals",
                               "Grass",  "TerraHide",      "ProjTexture", "Reflection",   "Track"};
  ASSERT_EQ(GfxTypeCount(), 10);
  for (int i = 0; i < GfxTypeCount(); ++i) {
    EXPECT_STREQ(GfxTypeAt(i)->TypeName(), order[i]);
    TNode_GFX* effect = CreateGfx(order[i]);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetDesc(), GfxTypeAt(i));
    // A new effect belongs to no node until it is attached, which is why the test deletes it
    // itself.
    EXPECT_EQ(effect->Owner(), nullptr);
    delete effect;
  }
  EXPECT_EQ(GfxTypeAt(GfxTypeCount()), nullptr);
  EXPECT_EQ(GfxTypeAt(-1), nullptr);
  // Node type "Track" and GFX type "Track" live apart.
  EXPECT_STREQ(FindNodeType("Track")->TypeName(), "Track");
  EXPECT_EQ(FindGfxType("Track"), GfxTypeAt(9));
}

TEST_F(RegistryTest, IsGfxAllowed) {
  struct Case {
    const char* node;
    const char* gfx;
    bool allowed;
  };
  // Each effect has its own list of node types: Ocean takes ProjTexture but FlatOcean does not.
  // Unknown effects, wrongly cased node names and a null node name all give false.
  const Case cases[] = {
      {"Terrain", "Attach", false},      {"SFX", "Attach", true},
      {"StaticCamera", "Attach", true},  {"Model", "NoSuchGfx", false},
      {"Model", "Reflection", true},     {"Music", "Reflection", false},
      {"model", "Reflection", false},    {"Terrain", "GlobalShadow", true},
      {"Ocean", "ProjTexture", true},    {"FlatOcean", "ProjTexture", false},
      {"PointLight", "PtL Flare", true}, {"StaticCamera", "Track", false},
      {"BillBoards", "Track", true},     {nullptr, "Track", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node ? c.node : "(null)") + " / " + c.gfx);
    EXPECT_EQ(IsGfxAllowed(c.node, c.gfx), c.allowed);
  }
  const TNode_GFX_Desc* attach = FindGfxType("Attach");
  ASSERT_EQ(attach->AllowedTypeCount(), 9);
  EXPECT_STREQ(attach->AllowedTypeAt(8), "StaticCamera");
  // Index 8 is the last of the nine. Past the end comes an empty string, not null as with the type
  // lookups by index.
  EXPECT_STREQ(attach->AllowedTypeAt(9), "");
}

TEST_F(RegistryTest, RegisteringTwiceChangesNothing) {
  RegisterAllTypes();
  // The counts would double to 52 and 20 if the second call registered again.
  EXPECT_EQ(NodeTypeCount(), 26);
  EXPECT_EQ(GfxTypeCount(), 10);
}

// The registry is local, so filling it leaves the shared one alone. The death test runs fill() in
// a child process, which has to end with the message before the four rounds are through.
TEST(RegistryDeathTest, RegisteringBeyondCapacityStops) {
  TTypeRegistry registry;
  const auto fill = [&registry] {
    for (int i = 0; i < 4; ++i) RegisterAllTypes(registry);  // 104 node types
  };
  EXPECT_DEATH(fill(), "registry full");
}

}  // namespace
}  // namespace kelvo::scene

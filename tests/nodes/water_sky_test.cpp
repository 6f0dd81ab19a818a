// Ocean, flat ocean, sky box and sun nodes and the ocean's GFX: container records in order,
// defaults, properties read from scene text and written back, the easing commands, the
// reflected-geometry group and the projection's defaults.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nodes/flat_ocean.h"
#include "nodes/gfx_proj_texture.h"
#include "nodes/gfx_reflection.h"
#include "nodes/ocean.h"
#include "nodes/scene_text.h"
#include "nodes/skybox.h"
#include "nodes/sun.h"
#include "scene/commands.h"
#include "scene/value_container.h"

namespace kelvo::scene {
namespace {

using testing::Gfx;
using testing::Node;
using testing::Value;

// Checks the water and sky nodes by loading small scenes built as text and comparing the resulting
// objects with literal values. The helpers turn a type's property container into a comparable
// list, send text commands to a named node and find the draw level an object is queued on. The
// round-trip tests assert the same values twice, once on the parsed scene and once after it was
// written out and loaded again. Tests about time drive the scene with explicit update steps, so
// the expected numbers can be worked out by hand.
struct Record {
  int kind;
  std::string name;
};

// An unknown type or one without a container gives an empty list, which then fails the comparison
// instead of crashing. DeclareOnce runs before the count is read, so the caller does not have to
// load a node of that type first.
std::vector<Record> Records(const char* type) {
  std::vector<Record> out;
  const TNode_Desc* desc = FindNodeType(type);
  if (desc == nullptr || desc->PropertyContainer() == nullptr) return out;
  TValueContainer* container = desc->PropertyContainer();
  container->DeclareOnce();
  for (int i = 0; i < container->PropertyCount(); ++i) {
    out.push_back({container->PropertyAt(i)->kind, container->PropertyAt(i)->fileName});
  }
  return out;
}

// The vector comparison inside EXPECT_EQ needs this, as a plain struct has no equality of its own.
bool operator==(const Record& a, const Record& b) {
  return a.kind == b.kind && a.name == b.name;
}

class WaterSkyTest : public testing::SceneTextTest {
 protected:
  // Each text is copied into its own fixed-size slot, and the number of texts becomes the
  // parameter count the command sees. That is how a test sends too few parameters on purpose. The
  // list must not be longer than TCommandParams has slots.
  static void Send(const char* target, const char* command, std::initializer_list<const char*> p) {
    TCommandParams params = {};
    int i = 0;
    for (const char* text : p) CopyText(params[i++], kCommandTextCapacity, text);
    SendCommand(target, command, i, params);
  }
  // Compares addresses through void, so nodes and GFX can both be looked up. The first level
  // holding the object wins.
  static int LevelOf(const void* object) {
    for (const TDrawLevel& level : Scene().DrawLevels()) {
      for (const TDrawEntry& entry : level.entries) {
        if (entry.Object() == object) return level.level;
      }
    }
    // Marks an object that is on no level. It lies far from the levels expected in these tests,
    // which run from -13 to 20, so a missing entry cannot pass for a real one.
    return -1000;
  }
};

TEST_F(WaterSkyTest, ContainersListTheirRecordsInOrder) {
  EXPECT_EQ(Records("Ocean"), std::vector<Record>({{kPropTexture, "Cubemap"},
                                                   {kPropTexture, "foam"},
                                                   {kPropColor, "Water_color"},
                                                   {kPropColor, "Env_color"},
                                                   {kPropFloat, "Height"},
                                                   {kPropFloat, "scale"},
                                                   {kPropFloat, "Chopy"},
                                                   {kPropFloat, "deltaX"},
                                                   {kPropFloat, "deltaZ"},
                                                   {kPropFloat, "OffsetY"},
                                                   {kPropFloat, "refPow"},
                                                   {kPropFloat, "penaPow"},
                                                   {kPropBool, "UseFog"},
                                                   {kPropColor, "fog_color"},
                                                   {kPropFloat, "fog_distance"},
                                                   {kPropFloat, "fog_begin"}}));
  EXPECT_EQ(Records("FlatOcean"), std::vector<Record>({{kPropTexture, "Cubemap"},
                                                       {kPropColor, "Water_color"},
                                                       {kPropBool, "Transparency"},
                                                       {kPropFloat, "Power"},
                                                       {kPropFloat, "freshnelK"},
                                                       {kPropFloat, "bump_scale"},
                                                       {kPropFloat, "bump_speed"},
                                                       {kPropFloat, "Falloff"},
                                                       {kPropInt, "Octaves"}}));
  EXPECT_EQ(Records("SkyBox"), std::vector<Record>({{kPropFloat, "power"}}));
  EXPECT_EQ(Records("Sun"), std::vector<Record>({{kPropColor, "sun_color"},
                                                 {kPropFloat, "sun_pow"},
                                                 {kPropFloat, "Sun_SizeMin"},
                                                 {kPropFloat, "Sun_SizeMax"}}));
  EXPECT_EQ(Records("StaticCamera"), std::vector<Record>({{kPropFloat, "time"},
                                                          {kPropFloat, "FOV"},
                                                          {kPropString, "Str_Triger"},
                                                          {kPropString, "End_Triger"}}));
}

TEST_F(WaterSkyTest, DefaultsDrawLevelsAndGroups) {
  // The bodies are empty, so the values checked below come from the nodes' own defaults and not
  // from the text.
  Load(Node("o", "Ocean", "") + Node("f", "FlatOcean", "") + Node("k", "SkyBox", "") +
       Node("s", "Sun", ""));
  auto* o = Find<TNode_Ocean>("o");
  auto* f = Find<TNode_FlatOcean>("f");
  auto* k = Find<TNode_SkyBox>("k");
  auto* s = Find<TNode_Sun>("s");
  ASSERT_TRUE(o && f && k && s);
  // No device here: the fixed path has no cube map.
  EXPECT_FALSE(o->shaderPath);
  EXPECT_STREQ(o->cubemap.fileName, "none");
  EXPECT_STREQ(o->foamtex.fileName, "water.ifl");
  EXPECT_STREQ(o->foamtex.path, "Data/Textures/Water2/");
  EXPECT_NEAR(o->wt_color[1], 26 / 255.0f, 1e-6);
  EXPECT_NEAR(o->env_color[2], 159 / 255.0f, 1e-6);
  // Compared as one vector, so a failure prints all the values together. The -3 is the drift speed
  // that the wrapping test further down relies on.
  EXPECT_EQ(std::vector<float>({o->scale_height, o->oceanScale, o->lambda, o->deltaX, o->refPow,
                                o->penaPow, o->fog_dist, o->fog_begin}),
            std::vector<float>({0.25f, 1, 0.4f, -3, 1, 0.15f, 50, 25}));
  EXPECT_EQ(f->iOctaves, 8);
  EXPECT_EQ(std::vector<float>(
                {f->wt_color[0], f->wt_color[1], f->wt_color[2], f->bump_speed, f->fFalloff}),
            std::vector<float>({0.07f, 0.57f, 0.86f, 1.27f, 0.607f}));
  // The two counts fit a grid of 5 x 5 points: 4 x 4 cells of two triangles each make 32.
  EXPECT_EQ(std::vector<int>({f->vertexCount, f->triangleCount}), std::vector<int>({25, 32}));
  EXPECT_EQ(k->power, 1.0f);
  for (const auto& side : k->sideNames) EXPECT_STREQ(side, "Not Loaded");
  EXPECT_EQ(std::vector<float>({s->sun_pow, s->Sun_SizeMin, s->Sun_SizeMax, s->editorColor[0],
                                s->nearAngle, s->farAngle}),
            std::vector<float>({1, 0.35f, 0.75f, 0.2f, 22, 35}));
  EXPECT_EQ(s->flareCount, 6);
  EXPECT_EQ(s->flares[0].position, -0.75f);
  EXPECT_EQ(s->flares[5].blue, 35);

  // The level found in the scene's draw lists must agree with the orderKey stored on the node, so
  // both are held against the same four numbers.
  EXPECT_EQ(std::vector<int>({LevelOf(o), LevelOf(f), LevelOf(k), LevelOf(s)}),
            std::vector<int>({0, 11, -13, 20}));
  EXPECT_EQ(std::vector<int>({o->orderKey, f->orderKey, k->orderKey, s->orderKey}),
            std::vector<int>({0, 11, -13, 20}));
  // Comparing the whole list also shows that no other node of the scene has joined the group.
  EXPECT_EQ(Scene().FindGroup("SkyBox")->nodes, std::vector<TNode*>({k}));
  EXPECT_EQ(Scene().FindGroup("Sun")->nodes, std::vector<TNode*>({s}));
}

TEST_F(WaterSkyTest, PropertiesReadAndWrittenBack) {
  Load(Node("o", "Ocean",
            Value("Cubemap_filname", "night.dds") + Value("Cubemap_path", "Data\\Sky\\") +
                Value("Water_color_G", "0.5") + Value("scale", "2") + Value("UseFog", "1") +
                Value("fog_begin", "12.5")) +
       Node("f", "FlatOcean", Value("Octaves", "40") + Value("Transparency", "1")) +
       Node("k", "SkyBox",
            Value("x", "9") + Value("power", "0.5") + Value("Side", "front.jpg") +
                Value("Side", "back.jpg") + Value("Side", "right.jpg") + Value("Side", "left.jpg") +
                Value("Side", "up.jpg")) +
       Node("s", "Sun",
            Value("sun_color_R", "0.1") + Value("Sun_SizeMax", "0.5") + Value("m21", "0.6") +
                Value("m22", "0.8") + Value("R", "0.7")));
  // Pass 0 checks what the scene text gave, then writes and reloads it; pass 1 repeats the same
  // checks on the result. The nodes are looked up again in each pass because pointers taken before
  // a reload must not be used after it.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "read" : "written and read again");
    auto* o = Find<TNode_Ocean>("o");
    auto* f = Find<TNode_FlatOcean>("f");
    auto* k = Find<TNode_SkyBox>("k");
    auto* s = Find<TNode_Sun>("s");
    ASSERT_TRUE(o && f && k && s);
    EXPECT_STREQ(o->cubemap.fileName, "night.dds");
    EXPECT_STREQ(o->cubemap.path, "Data\\Sky\\");
    EXPECT_EQ(o->wt_color[1], 0.5f);
    // Only the G channel was in the text, so red keeps its default: the channels are read
    // independently.
    EXPECT_NEAR(o->wt_color[0], 11 / 255.0f, 1e-6);
    EXPECT_EQ(o->oceanScale, 2.0f);
    EXPECT_EQ(o->scale.x, 1.0f);  // the node's own scale is not the ocean's
    EXPECT_TRUE(o->bUseFog);
    EXPECT_EQ(o->fog_begin, 12.5f);
    // The property is kept as written, although OctaveWeights uses at most 32 octaves. The limit
    // therefore does not leak into the saved file.
    EXPECT_EQ(f->iOctaves, 40);
    EXPECT_TRUE(f->bTransparency);
    EXPECT_EQ(k->position.x, 0.0f);  // a sky box has no position
    EXPECT_EQ(k->power, 0.5f);
    // The key "Side" repeats in the text, and each occurrence fills the next slot in order.
    EXPECT_STREQ(k->sideNames[0], "front.jpg");
    EXPECT_STREQ(k->sideNames[4], "up.jpg");
    // Five sides in the first file; the written file carries the sixth as unloaded.
    EXPECT_STREQ(k->sideNames[5], "Not Loaded");
    EXPECT_EQ(s->sun_color[0], 0.1f);
    EXPECT_EQ(s->Sun_SizeMax, 0.5f);
    // The matrix keys count from one: m21 lands in m[1][0] and m22 in m[1][1]. The element m[0][0]
    // was not given and stays 1.
    EXPECT_EQ(std::vector<float>({s->rotation.m[1][0], s->rotation.m[1][1], s->rotation.m[0][0]}),
              std::vector<float>({0.6f, 0.8f, 1}));
    EXPECT_EQ(std::vector<float>({s->editorColor[0], s->editorColor[1]}),
              std::vector<float>({0.7f, 0.2f}));
    if (pass == 0) WriteAndReload();
  }
}

TEST_F(WaterSkyTest, EasingCommandsMoveValuesOnlyWhilePlaying) {
  Load(Node("o", "Ocean", Value("deltaX", "0")) + Node("k", "SkyBox", "") + Node("s", "Sun", ""));
  auto* o = Find<TNode_Ocean>("o");
  auto* k = Find<TNode_SkyBox>("k");
  auto* s = Find<TNode_Sun>("s");
  // Must come before the commands, since easing advances only while the scene plays.
  Scene().StartScene();
  // The parameters are the target of penaPow, the target of refPow and the seconds to take.
  Send("o", "setRefl", {"0.03", "0.1", "10"});
  // Colour targets are given as 0 to 255 and stored divided by 255, so 154 ends as 154 / 255.
  Send("o", "SetEnvColor", {"154", "122", "71", "10"});
  Send("o", "setWave", {"1", "2", "3"});  // too few: ignored
  Send("k", "setPower", {"0.5", "10"});
  Send("s", "setPower", {"0.5", "10"});
  Send("s", "setColor", {"0", "0", "0", "0"});  // rate 1
  // 20 steps of 0.5 make 10 seconds, just the duration the longest commands were given. The small
  // tolerances below absorb the rounding of the repeated steps.
  for (int i = 0; i < 20; ++i) Scene().Update(0.5f);
  EXPECT_NEAR(o->penaPow, 0.03f, 1e-5);
  EXPECT_NEAR(o->refPow, 0.1f, 1e-5);
  EXPECT_NEAR(o->env_color[0], 154 / 255.0f, 1e-5);
  EXPECT_NEAR(o->env_color[2], 71 / 255.0f, 1e-5);
  // Still the default, so the setWave with three parameters changed nothing.
  EXPECT_EQ(o->scale_height, 0.25f);
  EXPECT_NEAR(k->power, 0.5f, 1e-5);
  EXPECT_NEAR(s->sun_pow, 0.5f, 1e-5);
  EXPECT_EQ(s->sun_color[1], 0.0f);

  // Half way: refPow has covered half of its distance.
  Send("o", "setRefl", {"0.03", "1.1", "4"});
  // refPow goes from 0.1 to 1.1 in 4 seconds, which is 0.25 a second; after 2 seconds it stands at
  // 0.1 + 0.5 = 0.6.
  Scene().Update(2.0f);
  EXPECT_NEAR(o->refPow, 0.6f, 1e-5);
  Send("o", "setRefl", {"0.03", "0", "0"});  // no time: one unit per second
  // 0.6 - 0.5 = 0.1, so the target 0 is not reached yet. The new command has replaced the earlier
  // one, which would have raised the value to 0.725.
  Scene().Update(0.5f);
  EXPECT_NEAR(o->refPow, 0.1f, 1e-5);

  // Restored while refPow is still on its way, and the values from before the commands must come
  // back.
  o->RestoreStartState();
  k->RestoreStartState();
  s->RestoreStartState();
  EXPECT_EQ(o->refPow, 1.0f);
  EXPECT_EQ(k->power, 1.0f);
  EXPECT_EQ(s->sun_pow, 1.0f);
  EXPECT_NEAR(s->sun_color[0], 230 / 255.0f, 1e-6);
}

TEST_F(WaterSkyTest, OceanDriftWrapsIntoItsPeriod) {
  Load(Node("o", "Ocean", ""));
  auto* o = Find<TNode_Ocean>("o");
  Scene().Update(0.1f);  // -0.3 wraps to just under 128
  // The speed of -3 over 0.1 seconds gives -0.3, and adding the period of 128 gives 127.7.
  EXPECT_NEAR(o->offX, 127.7f, 1e-4);
  EXPECT_EQ(o->offZ, 0.0f);
  Send("o", "setDir", {"1", "0", "0"});
  Scene().Update(1.0f);  // not playing: the drift speed stays
  // 127.7 - 3 = 124.7: a full second at the old speed, as StartScene was not called.
  EXPECT_NEAR(o->offX, 124.7f, 1e-4);
}

TEST_F(WaterSkyTest, ReflectionJoinsItsOwnersToTheGroupInDocumentOrder) {
  // Node "a" carries the GFX twice to show that an owner is listed in the group once, while
  // "music" is a node type that does not take it.
  Load(Node("a", "Model", "", Gfx("Reflection", "") + Gfx("Reflection", "")) +
       Node("music", "Music", "", Gfx("Reflection", "")) +
       Node("b", "BillBoards", "", Gfx("Reflection", "")));
  EXPECT_EQ(Find<TNode>("a")->gfx.size(), 2u);
  EXPECT_TRUE(Find<TNode>("music")->gfx.empty());
  const TNodeGroup* group = Scene().FindGroup(kReflectedGeometryGroup);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->nodes, std::vector<TNode*>({Find<TNode>("a"), Find<TNode>("b")}));
  // Detaching removes the owner from the group at once; the same group pointer is read again
  // without a reload.
  GfxOf<TNode_GFX>("b")->Detach();
  EXPECT_EQ(group->nodes, std::vector<TNode*>({Find<TNode>("a")}));
}

TEST_F(WaterSkyTest, ProjectionDefaultsFromTheCameraAndRoundTrip) {
  // Set before loading, because a projection without x or z in its text takes them from the
  // camera's eye at that moment.
  Scene().CameraPose().eye = {-600, 5, 300};
  Load(Node("o", "Ocean", "",
            Gfx("ProjTexture", "") +
                Gfx("ProjTexture", Value("first_layer_name", "flag.tga") +
                                       Value("use_secondLayer", "1") + Value("x", "12") +
                                       Value("size", "8") + Value("angle", "1.25") +
                                       Value("sec_layer_tile", "3"))) +
       Node("m", "Model", "", Gfx("ProjTexture", "")));
  // Moving the camera away shows that the projections stored the position and do not follow the
  // camera. It also matters for the reload below.
  Scene().CameraPose().eye = {0, 0, 0};
  // A Model does not take this GFX, so its list stays empty.
  EXPECT_TRUE(Find<TNode>("m")->gfx.empty());
  auto* plain = GfxOf<TNode_GFX_OceanProj>("o", 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain->first_layer_name, "cannon_plat.tga");
  EXPECT_STREQ(plain->first_layer_path, "Data/Textures/Decals/");
  EXPECT_STREQ(plain->second_layer_name, "water.ifl");
  EXPECT_FALSE(plain->use_secondLayer);
  // x and z are the eye's -600 and 300 from the time of loading, not the camera's present zeros.
  EXPECT_EQ(
      std::vector<float>({plain->x, plain->z, plain->size, plain->angle, plain->sec_layer_tile}),
      std::vector<float>({-600, 300, 5, 0, 1}));
  EXPECT_EQ(LevelOf(plain), 11);

  // In the second pass z can be 300 only if it was written to the file, since the camera now
  // stands at 0 and a missing z would be read as 0.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "read" : "written and read again");
    auto* p = GfxOf<TNode_GFX_OceanProj>("o", 1);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->first_layer_name, "flag.tga");
    EXPECT_TRUE(p->use_secondLayer);
    // "z" missing from the first file: the camera's z of that moment.
    EXPECT_EQ(std::vector<float>({p->x, p->z, p->size, p->angle, p->sec_layer_tile}),
              std::vector<float>({12, 300, 8, 1.25f, 3}));
    if (pass == 0) WriteAndReload();
  }
}

}  // namespace
}  // namespace kelvo::scene

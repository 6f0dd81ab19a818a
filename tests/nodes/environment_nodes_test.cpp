// Lights, the light GFX, the terrain and its GFX: defaults, hand-written scene text, and
// the same values after writing the scene and reading it back.

#include <gtest/gtest.h>

#include <string>

#include "node_data_fixture.h"
#include "nodes/ambient_light.h"
#include "nodes/direction_light.h"
#include "nodes/gfx_decals.h"
#include "nodes/gfx_dynamic_lighting.h"
#include "nodes/gfx_grass.h"
#include "nodes/gfx_ptl_flare.h"
#include "nodes/model.h"
#include "nodes/point_light.h"
#include "nodes/terrain.h"

namespace kelvo::scene {
namespace {

using testing::GfxText;
using testing::NodeText;
using testing::Value;

// Loads small hand-written scene texts and checks the nodes found in them by name. Several tests
// loop twice over the same checks: RoundTrip writes the scene and reads it back between the
// passes, so a property the writer loses returns to its default and fails the second pass. Nodes
// are looked up afresh in each pass because the scene has been read anew. GFX are reached by
// index, in the order in which the text lists them.
class EnvironmentNodesTest : public testing::NodeDataTest {};

TEST_F(EnvironmentNodesTest, LightDefaultsGroupsAndEditorOnlyEntries) {
  Load(NodeText("amb", "AmbientLight", "") + NodeText("dir", "DirectionLight", "") +
       NodeText("pt", "PointLight", ""));
  auto* amb = Find<TNode_AmbientLight>("amb");
  auto* dir = Find<TNode_DirectionLight>("dir");
  auto* pt = Find<TNode_PointLight>("pt");
  // Fatal, since a missing node or one of another type comes back as null and is dereferenced
  // below.
  ASSERT_TRUE(amb && dir && pt);
  EXPECT_FLOAT_EQ(amb->R, 0.2f);
  EXPECT_FLOAT_EQ(amb->B, 0.2f);
  EXPECT_FLOAT_EQ(dir->G, 1.0f);
  EXPECT_FLOAT_EQ(pt->Radius, 10.0f);
  EXPECT_TRUE(InGroup("AmbientLight", amb));
  EXPECT_TRUE(InGroup("DirectionLight", dir));
  EXPECT_TRUE(InGroup("PointLight", pt));
  EXPECT_TRUE(DrawnAt(pt, 0));
  // Identity rotation points the light straight down.
  const math::Vec3 down = dir->Direction();
  EXPECT_FLOAT_EQ(down.x, 0);
  EXPECT_FLOAT_EQ(down.y, -1);
  EXPECT_FLOAT_EQ(down.z, 0);
}

TEST_F(EnvironmentNodesTest, LightsReadTheirKeysAndKeepThemThroughTheWriter) {
  // Sets the rotation's second row to (0, 0, 1) and its third to (0, -1, 0). The light shines
  // against the second row, so its direction becomes (0, 0, -1).
  const std::string turned = Value("m21", "0") + Value("m22", "0") + Value("m23", "1") +
                             Value("m31", "0") + Value("m32", "-1") + Value("m33", "0");
  Load(NodeText("amb", "AmbientLight", Value("R", "0.5") + Value("G", "0.25")) +
       NodeText("dir", "DirectionLight", turned + Value("B", "0.75") + Value("x", "3")) +
       NodeText("pt", "PointLight", Value("Radius", "42.5") + Value("R", "0.125")));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "read" : "written and read again");
    auto* amb = Find<TNode_AmbientLight>("amb");
    auto* dir = Find<TNode_DirectionLight>("dir");
    auto* pt = Find<TNode_PointLight>("pt");
    ASSERT_TRUE(amb && dir && pt);
    EXPECT_FLOAT_EQ(amb->R, 0.5f);
    EXPECT_FLOAT_EQ(amb->G, 0.25f);
    // B is absent from the text, so the default must survive both the reading and the writing.
    EXPECT_FLOAT_EQ(amb->B, 0.2f);
    EXPECT_FLOAT_EQ(dir->B, 0.75f);
    EXPECT_FLOAT_EQ(dir->position.x, 3.0f);
    EXPECT_FLOAT_EQ(dir->Direction().z, -1.0f);
    EXPECT_FLOAT_EQ(pt->Radius, 42.5f);
    EXPECT_FLOAT_EQ(pt->R, 0.125f);
    // Also runs after the second pass, where its result is no longer looked at.
    RoundTrip();
  }
}

TEST_F(EnvironmentNodesTest, LightGfxTakeOverTheirHostsAndKeepTheirProperties) {
  // The GFX type is spelled "DynamicLghting" in scene text; the name must match to the letter for
  // the GFX to attach.
  Load(NodeText("ship", "Model", "", GfxText("DynamicLghting", "")) +
       NodeText("lamp", "PointLight", "",
                GfxText("PtL Flare", Value("TexName", "flare.png") + Value("Size", "7.5"))) +
       NodeText("bare", "PointLight", "", GfxText("PtL Flare", "")));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "read" : "written and read again");
    TNode* ship = Find<TNode>("ship");
    ASSERT_NE(ship, nullptr);
    ASSERT_EQ(ship->gfx.size(), 1u);
    EXPECT_TRUE(ship->drawnByGfx);
    EXPECT_TRUE(DrawnAt(ship->gfx[0], 10));
    auto* flare = dynamic_cast<TNode_GFX_PL_Flare*>(Find<TNode>("lamp")->gfx.at(0));
    ASSERT_NE(flare, nullptr);
    EXPECT_STREQ(flare->texName, "flare.png");
    EXPECT_FLOAT_EQ(flare->size, 7.5f);
    EXPECT_TRUE(DrawnAt(flare, 12));
    // The flare without keys pins the defaults. The writer must keep the two flares apart, so that
    // the lamp's values don't end up here.
    auto* plain = dynamic_cast<TNode_GFX_PL_Flare*>(Find<TNode>("bare")->gfx.at(0));
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->texName, "particle.jpg");
    EXPECT_FLOAT_EQ(plain->size, 3.0f);
    RoundTrip();
  }
  // Detaching must clear the host's flag.
  Find<TNode>("ship")->gfx[0]->Detach();
  EXPECT_FALSE(Find<TNode>("ship")->drawnByGfx);
}

TEST_F(EnvironmentNodesTest, TerrainDefaultGrid) {
  Load(NodeText("land", "Terrain", ""));
  auto* land = Find<TNode_Terra>("land");
  ASSERT_NE(land, nullptr);
  EXPECT_EQ(land->NumX, 18);
  EXPECT_EQ(land->NumZ, 18);
  EXPECT_EQ(land->samples.size(), 18u * 18u);
  ASSERT_EQ(land->materials.size(), 1u);
  EXPECT_STREQ(land->materials[0].name, "Black.bmp");
  // 18 samples in a row have 17 gaps between them, so the step is 120 / 17, about 7.06, and not
  // 120 / 18.
  EXPECT_FLOAT_EQ(land->StepX(), 120.0f / 17.0f);
  const TNode_Terra::TSample* corner = land->SampleAt(0, 0);
  ASSERT_NE(corner, nullptr);
  // Column 0 lies at the negative x edge, but row 0 at the positive z edge: z falls as the row
  // number grows.
  EXPECT_FLOAT_EQ(corner->x, -60.0f);
  EXPECT_FLOAT_EQ(corner->z, 60.0f);
  EXPECT_EQ(corner->material, 1);
  EXPECT_EQ(corner->shade, 255);
  EXPECT_FLOAT_EQ(land->SampleAt(17, 17)->x, 60.0f);
  EXPECT_FLOAT_EQ(land->SampleAt(17, 17)->z, -60.0f);
  // Columns run from 0 to 17; one past the end gives null rather than the first sample of the next
  // row.
  EXPECT_EQ(land->SampleAt(18, 0), nullptr);
  EXPECT_TRUE(land->isFogged);
  EXPECT_FLOAT_EQ(land->fgDistance, 300.0f);
  EXPECT_TRUE(DrawnAt(land, 0));
  EXPECT_TRUE(DrawnAt(land, kGlowSourceLevel));
}

std::string Cell(int material, const std::string& height) {
  return "<LandCell>" + Value("TextIndex", std::to_string(material)) + Value("Height", height) +
         "</LandCell>";
}

// Cells carry no coordinates. They fill the grid row by row, so with three columns the fourth cell
// lands at column 0 of row 1.
TEST_F(EnvironmentNodesTest, TerrainReadsMaterialsGridCellsAndFog) {
  // Three columns, two rows; only four of the six samples have cells.
  const std::string props =
      "<Material>" + Value("TexName", "Grass.jpg") + "</Material>" + "<Material>" +
      Value("TexName", "Rock.jpg") + "</Material>" + Value("sizeX", "10") + Value("sizeZ", "4") +
      Value("NumX", "3") + Value("NumZ", "2") + Cell(0, "1.5") + Cell(2, "-2.25") + Cell(1, "0") +
      Cell(2, "4") + Value("fgR1", "0.25") + Value("fgDistance", "80") + Value("isFogged", "0");
  Load(NodeText("land", "Terrain", props));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "read" : "written and read again");
    auto* land = Find<TNode_Terra>("land");
    ASSERT_NE(land, nullptr);
    // The built-in material keeps index 0 and the two from the text follow it. The count must
    // still be 3 after writing, so the built-in one may not return as an extra entry.
    ASSERT_EQ(land->materials.size(), 3u);
    EXPECT_STREQ(land->materials[1].name, "Grass.jpg");
    EXPECT_STREQ(land->materials[2].name, "Rock.jpg");
    ASSERT_EQ(land->samples.size(), 6u);
    // x is -5 + 1 * 10 / 2 = 0; the z below is 2 - 1 * 4 / 1 = -2.
    EXPECT_FLOAT_EQ(land->SampleAt(1, 0)->x, 0.0f);
    EXPECT_FLOAT_EQ(land->SampleAt(1, 1)->z, -2.0f);
    EXPECT_EQ(land->SampleAt(0, 0)->material, 0);
    EXPECT_FLOAT_EQ(land->SampleAt(1, 0)->height, -2.25f);
    EXPECT_FLOAT_EQ(land->SampleAt(0, 1)->height, 4.0f);
    // Samples without a cell stay at material 1, height 0.
    EXPECT_EQ(land->SampleAt(2, 1)->material, 1);
    EXPECT_FLOAT_EQ(land->SampleAt(2, 1)->height, 0.0f);
    // Loading updates the node once: its box is 10 x 4 and at least 5 above and below.
    const float box[6] = {5, -5, 5, -5, 2, -2};
    // The order is maximum then minimum for x, y and z. Half of 10 and half of 4 give 5 and 2; the
    // heights reach just from -2.25 to 4, so y is widened to 5 and -5.
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(land->bounds[i], box[i]) << i;
    EXPECT_FLOAT_EQ(land->fgR1, 0.25f);
    // Only fgR1 was given, so its neighbour keeps its default.
    EXPECT_FLOAT_EQ(land->fgG1, 0.5f);
    EXPECT_FLOAT_EQ(land->fgDistance, 80.0f);
    EXPECT_FALSE(land->isFogged);
    RoundTrip();
  }
}

TEST_F(EnvironmentNodesTest, TerrainRefusesUnusableGridsAndExtraMaterials) {
  struct Case {
    const char* numX;
    const char* numZ;
  };
  // One bad number resets both sides: "abc" with 7 gives 18 x 18, not 18 x 7. A single column
  // would leave no gap to divide the width by, and 100000 x 100000 is 10^10 samples, more than a
  // 32-bit count can hold.
  for (const Case& c : {Case{"1", "5"}, Case{"4", "0"}, Case{"-3", "-3"}, Case{"100000", "100000"},
                        Case{"abc", "7"}}) {
    SCOPED_TRACE(std::string(c.numX) + " x " + c.numZ);
    // Called by hand so that each case starts from a fresh fixture and doesn't find the terrain of
    // the case before.
    SetUp();
    Load(NodeText("land", "Terrain", Value("NumX", c.numX) + Value("NumZ", c.numZ)));
    auto* land = Find<TNode_Terra>("land");
    ASSERT_NE(land, nullptr);
    EXPECT_EQ(land->NumX, 18);
    EXPECT_EQ(land->NumZ, 18);
    EXPECT_EQ(land->samples.size(), 18u * 18u);
  }
  std::string many;
  for (int i = 0; i < 40; ++i) many += "<Material>" + Value("TexName", "m.jpg") + "</Material>";
  SetUp();
  Load(NodeText("land", "Terrain", many));
  // Entries beyond the limit are dropped while the terrain itself still loads. The limit includes
  // the built-in material.
  EXPECT_EQ(Find<TNode_Terra>("land")->materials.size(),
            static_cast<size_t>(TNode_Terra::kMaxMaterials));
}

TEST_F(EnvironmentNodesTest, TerrainGfxAttachOnlyToTerrainAndKeepTheirLists) {
  EXPECT_TRUE(IsGfxAllowed("Terrain", "Grass"));
  EXPECT_TRUE(IsGfxAllowed("Terrain", "TerraHide"));
  EXPECT_FALSE(IsGfxAllowed("Model", "Decals"));
  EXPECT_FALSE(IsGfxAllowed("Terrain", "DynamicLghting"));
  const std::string decal = "<Decal>" + Value("x", "1") + Value("z", "-2") + Value("dx", "3") +
                            Value("dz", "4") + Value("angle", "30") + Value("TexName", "mark.png") +
                            "</Decal>";
  // The repeated Intencity values form a list by material index: 0 has 3, 1 has 0 and 2 has 7. The
  // zero in the middle must be written too, or the 7 would move to index 1.
  const std::string grass = "<Grass>" + Value("TexName", "blade.png") + Value("MaxHgt", "2.5") +
                            Value("Intencity", "3") + Value("Intencity", "0") +
                            Value("Intencity", "7") + "</Grass>";
  Load(NodeText("land", "Terrain", "",
                GfxText("TerraHide", "") + GfxText("Decals", decal + decal) +
                    GfxText("Grass", grass) + GfxText("GlobalShadow", "")) +
       NodeText("ship", "Model", "", GfxText("Grass", grass)));
  // The same Grass text on a Model is left out, and the node itself still loads.
  EXPECT_TRUE(Find<TNode>("ship")->gfx.empty());
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "read" : "written and read again");
    TNode* land = Find<TNode>("land");
    // All four attach in text order: TerraHide 0, Decals 1, Grass 2, GlobalShadow 3. The indices
    // below rest on that.
    ASSERT_EQ(land->gfx.size(), 4u);
    EXPECT_TRUE(land->drawnByGfx);
    auto* decals = dynamic_cast<TNode_GFX_TerraDecal*>(land->gfx[1]);
    ASSERT_NE(decals, nullptr);
    ASSERT_EQ(decals->decals.size(), 2u);
    // Looks at the second of two equal decals, which shows that a repeated element appends instead
    // of overwriting the first.
    EXPECT_FLOAT_EQ(decals->decals[1].z, -2.0f);
    EXPECT_FLOAT_EQ(decals->decals[1].angle, 30.0f);
    EXPECT_FLOAT_EQ(decals->decals[1].alpha, 1.0f);
    EXPECT_STREQ(decals->decals[1].texName, "mark.png");
    EXPECT_EQ(decals->rebuildCounter, 1);  // set to 2, less the update after loading
    EXPECT_TRUE(DrawnAt(decals, 11));
    auto* blades = dynamic_cast<TNode_GFX_TerraGrass*>(land->gfx[2]);
    ASSERT_NE(blades, nullptr);
    ASSERT_EQ(blades->layers.size(), 1u);
    const TNode_GFX_TerraGrass::TLayer& layer = blades->layers[0];
    // minHgt and maxWd are not in the text and show their defaults; maxHgt is the one that was
    // read.
    EXPECT_FLOAT_EQ(layer.minHgt, 1.5f);
    EXPECT_FLOAT_EQ(layer.maxHgt, 2.5f);
    EXPECT_FLOAT_EQ(layer.maxWd, 1.0f);
    EXPECT_EQ(TNode_GFX_TerraGrass::BladesAt(layer, 2), 7);
    // Index 3 lies past the end of the list and means no blades.
    EXPECT_EQ(TNode_GFX_TerraGrass::BladesAt(layer, 3), 0);
    EXPECT_TRUE(DrawnAt(land->gfx[3], 1));
    RoundTrip();
  }
}

}  // namespace
}  // namespace kelvo::scene

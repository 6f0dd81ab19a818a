// The coarser index lists of an ocean patch: every combination of a level and its four
// neighbours' levels covers the patch once, with no triangle turned over, and along each
// edge uses exactly the vertices the coarser side has there, so two patches meeting on an
// edge draw the same line.
#include "ocean/patch_lod.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "ocean/wave_field.h"

namespace kelvo::ocean {
namespace {

int I(uint16_t v) {
  return v / kWaveVN;
}
int J(uint16_t v) {
  return v % kWaveVN;
}

TEST(PatchLod, TheFinestLevelIsTheWholeGridAsTheWaveFieldLaysItOut) {
  std::vector<uint16_t> full(kWaveIndices);
  TOceanWaveField::WriteIndices(full.data());
  const int edges[4] = {0, 0, 0, 0};
  EXPECT_EQ(LodIndices(0, edges), full);
}

TEST(PatchLod, EveryCombinationCoversThePatchOnceAndMeetsItsNeighboursEdges) {
  for (int level = 0; level < kLodLevels; ++level) {
    for (int combo = 0; combo < kLodLevels * kLodLevels * kLodLevels * kLodLevels; ++combo) {
      int edges[4];
      for (int e = 0, c = combo; e < 4; ++e, c /= kLodLevels) edges[e] = c % kLodLevels;
      SCOPED_TRACE(testing::Message() << "level " << level << " edges " << edges[0] << edges[1]
                                      << edges[2] << edges[3]);
      const std::vector<uint16_t> indices = LodIndices(level, edges);
      ASSERT_EQ(indices.size() % 3, 0u);
      // Signed areas in grid units: all of the full grid's sign, summing to the patch.
      long twiceArea = 0;
      bool turned = false;
      std::set<int> onEdge[4];
      for (size_t t = 0; t < indices.size(); t += 3) {
        const uint16_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        const long cross = static_cast<long>(I(b) - I(a)) * (J(c) - J(a)) -
                           static_cast<long>(J(b) - J(a)) * (I(c) - I(a));
        turned |= cross >= 0;
        twiceArea += cross;
        for (const uint16_t v : {a, b, c}) {
          if (I(v) == 0) onEdge[kEdgeX0].insert(J(v));
          if (I(v) == kWaveN) onEdge[kEdgeX1].insert(J(v));
          if (J(v) == 0) onEdge[kEdgeZ0].insert(I(v));
          if (J(v) == kWaveN) onEdge[kEdgeZ1].insert(I(v));
        }
      }
      EXPECT_FALSE(turned);
      EXPECT_EQ(twiceArea, -2L * kWaveN * kWaveN);
      for (int e = 0; e < 4; ++e) {
        const int step = LodStep(std::max(level, edges[e]));
        std::set<int> expected;
        for (int k = 0; k <= kWaveN; k += step) expected.insert(k);
        EXPECT_EQ(onEdge[e], expected) << "edge " << e;
      }
    }
  }
}

TEST(PatchLod, CoarserLevelsDrawAQuarterOfTheTrianglesEach) {
  const int edges[4] = {0, 0, 0, 0};
  for (int level = 0; level < kLodLevels; ++level) {
    EXPECT_EQ(LodIndices(level, edges).size(), static_cast<size_t>(kWaveIndices >> (2 * level)));
  }
}

}  // namespace
}  // namespace kelvo::ocean

#pragma once
// Coarser index lists over the ocean patch's 33 x 33 vertex grid, for patches far from the
// eye. A level keeps every `step`-th vertex in both directions; the vertices themselves
// stay where the wave field put them. Where a neighbour is coarser, the edge shared with it
// uses that neighbour's vertices only, so the two edges are the same line and no gap opens
// between them.

#include <cstdint>
#include <vector>

namespace kelvo::ocean {

// Steps 1, 2, 4, 8: 2048, 512, 128 and 32 triangles.
inline constexpr int kLodLevels = 4;
inline constexpr int LodStep(int level) {
  return 1 << level;
}

// The patch's edges: 0 where the x grid index is 0, 1 where it is 32, 2 where the z grid
// index is 0, 3 where it is 32.
enum TPatchEdge : int { kEdgeX0, kEdgeX1, kEdgeZ0, kEdgeZ1 };

// Triangles (in the full patch's winding) of a patch drawn at `level` whose edges meet
// neighbours at `edgeLevel` (each at least `level`; lower ones count as `level`). Levels
// beyond the last count as the last.
std::vector<uint16_t> LodIndices(int level, const int edgeLevel[4]);

// A small number naming a (level, edge levels) combination, below kLodKeys.
inline constexpr int kLodKeys = kLodLevels * kLodLevels * kLodLevels * kLodLevels * kLodLevels;
int LodKey(int level, const int edgeLevel[4]);

}  // namespace kelvo::ocean

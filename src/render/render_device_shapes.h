#pragma once
// The marker shapes' buffers and the vertex data they hold; shared by the device's
// source files and open to tests, not to other callers.

#include <cstdint>
#include <vector>

#include "platform/gfx/resources.h"
#include "platform/math/vector.h"
#include "render/render_device.h"

namespace kelvo::render {

// Position and D3DCOLOR, 16 bytes (FVF XYZ | DIFFUSE).
struct ShapeVertex {
  float x = 0, y = 0, z = 0;
  uint32_t colour = 0;
};
static_assert(sizeof(ShapeVertex) == 16);

inline constexpr uint32_t kShapeFvf = gfx::FVF::XYZ | gfx::FVF::Diffuse;
inline constexpr int kSphereBands = 9;      // 20 degrees of latitude each
inline constexpr int kSphereSegments = 10;  // 36 degrees of longitude each
inline constexpr uint32_t kSphereVertices = kSphereBands * kSphereSegments * 6;
inline constexpr int kCircleSegments = 36;
inline constexpr uint32_t kCircleBytes = 1280;
inline constexpr uint32_t kSmallBytes = 200;

// The grey of a unit-sphere point lit from (1, 1, 1): alpha 0, the level in red, green
// and blue.
uint32_t SphereShade(math::Vec3 p);
// Triangles of the unit sphere between two latitudes (degrees, clamped to -90..90) on the
// 20-degree band grid, each band cut to the range; outward faces wind clockwise on screen.
std::vector<ShapeVertex> BuildSphereTriangles(float lower_degrees, float upper_degrees);
// Line segments of a circle of the given radius around centre across axis plane (0: x,
// 1: y, 2: z), each coloured near when its middle is closer to eye than centre is (and
// depth_test is set), else far.
std::vector<ShapeVertex> BuildCircleLines(math::Vec3 centre, float radius, int plane,
                                          math::Vec3 eye, uint32_t near_colour, uint32_t far_colour,
                                          bool depth_test);

struct TRenderDevice::Shapes {
  gfx::VertexBuffer* sphere = nullptr;
  gfx::VertexBuffer* partial[2] = {nullptr, nullptr};
  gfx::VertexBuffer* circle = nullptr;
  gfx::VertexBuffer* small = nullptr;
  int next_partial = 0;
};

}  // namespace kelvo::render

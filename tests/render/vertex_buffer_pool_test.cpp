// TVertexBufferPool without a GL device: the standard layouts, quad vertices and the
// behaviour of buffers that could not be made.
#include "render/vertex_buffer_pool.h"

#include <gtest/gtest.h>

namespace kelvo::render {
namespace {

// An unlisted type gives 0 bytes. The next element's offset, or the stride after the last one,
// then fails to match, so a new type in a layout shows up as a test failure until it is added
// here.
int ElementBytes(uint8_t type) {
  switch (static_cast<gfx::DeclType>(type)) {
    case gfx::DeclType::Float1:
      return 4;
    case gfx::DeclType::Float2:
      return 8;
    case gfx::DeclType::Float3:
      return 12;
    case gfx::DeclType::Float4:
      return 16;
    case gfx::DeclType::D3DColor:
    case gfx::DeclType::UByte4:
      return 4;
    default:
      return 0;
  }
}

TEST(VertexBufferPoolTest, StandardLayoutsFitTheirStrides) {
  // The layouts must be complete without a device, and the window pointer is handed back as given.
  TVertexBufferPool pool(nullptr);
  int window = 0;
  pool.Setup(&window);
  EXPECT_EQ(pool.window(), &window);
  // "count" is the stored element_count and "used" the number of elements before the end marker.
  // They differ by one in three layouts and by two in Skinned, so neither can be worked out from
  // the other.
  const struct {
    const char* name;
    const TVertexLayout& layout;
    uint32_t fvf, stride, count, used;
  } layouts[] = {
      {"Lit", pool.LayoutLit, 0x152, 36, 5, 4},
      {"Lit3", pool.LayoutLit3, 0x352, 44, 6, 5},
      {"Skinned", pool.LayoutSkinned, 0x125E, 64, 9, 7},
      {"Screen", pool.LayoutScreen, 0x144, 28, 4, 3},
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(l.layout.fvf, l.fvf);
    EXPECT_EQ(l.layout.stride, l.stride);
    EXPECT_EQ(l.layout.element_count, l.count);
    // Fatal, because the loop below reads through this pointer.
    ASSERT_NE(l.layout.elements, nullptr);
    uint32_t used = 0;
    int end_of_last = 0;
    // Each element must start where the one before it ended, and the last must end at the stride.
    // For Screen, three elements have to fill 28 bytes without a gap. The end marker is what stops
    // the walk.
    while (!gfx::IsDeclEnd(l.layout.elements[used])) {
      const gfx::VertexElement& e = l.layout.elements[used];
      EXPECT_EQ(e.offset, end_of_last) << "element " << used << " leaves a gap";
      end_of_last = e.offset + ElementBytes(e.type);
      ++used;
    }
    EXPECT_EQ(used, l.used);
    EXPECT_EQ(end_of_last, static_cast<int>(l.stride));  // no element reads past the vertex
  }
}

constexpr uint32_t kRed = 0xFFFF0000;

TEST(ScreenQuadTest, StripCornersInPixelsWithTexturesDepthAndColour) {
  TScreenVertex v[4];
  // The value 0.25 is a mark: writing the quad must leave rhw alone, which the loop below checks.
  for (TScreenVertex& x : v) x.rhw = 0.25f;  // what the buffer's creator stored
  WriteQuadStrip(v, {0, 0, 800, 600, 0, 1}, {0, 0, 1, 1, kRed, 0.1f, 0.2f, 0.9f, 0.8f, 0.5f});
  // Strip order is bottom left, top left, bottom right, top right. The position comes from
  // fractions of the 800 by 600 viewport, and u and v follow the same corners.
  const struct {
    float x, y, u, v;
  } expected[] = {
      {0, 600, 0.1f, 0.8f}, {0, 0, 0.1f, 0.2f}, {800, 600, 0.9f, 0.8f}, {800, 0, 0.9f, 0.2f}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(v[i].x, expected[i].x);
    EXPECT_FLOAT_EQ(v[i].y, expected[i].y);
    EXPECT_FLOAT_EQ(v[i].u, expected[i].u);
    EXPECT_FLOAT_EQ(v[i].v, expected[i].v);
    EXPECT_FLOAT_EQ(v[i].z, 0.5f);
    EXPECT_FLOAT_EQ(v[i].rhw, 0.25f);
    EXPECT_EQ(v[i].colour, kRed);
  }
}

TEST(ScreenQuadTest, ViewportOffsetAndListOrder) {
  TScreenVertex v[6];
  // Left is 100 + 0.5 * 400 = 300 and right is 300 + 0.5 * 400 = 500. Top is 50 + 0.25 * 300 = 125
  // and bottom is 125 + 0.5 * 300 = 275. The two triangles share the top left and bottom right
  // corners, so each of these appears twice.
  WriteQuadList(v, {100, 50, 400, 300, 0, 1}, {0.5f, 0.25f, 0.5f, 0.5f, kRed, 0, 0, 1, 1, 0});
  // left 300, right 500, top 125, bottom 275
  const float expected[6][2] = {{300, 275}, {300, 125}, {500, 275},
                                {500, 275}, {300, 125}, {500, 125}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
  }
  EXPECT_FLOAT_EQ(v[5].u, 1);
  EXPECT_FLOAT_EQ(v[5].v, 0);
}

TEST(VertexBufferPoolTest, BuffersThatCouldNotBeMadeStaySafe) {
  TRenderDevice device;  // no graphics device
  TVertexBufferPool pool(&device);
  pool.Setup(nullptr);
  int id = -1;
  // The id is written back even though the buffer could not be made. The slot stays taken, and
  // IsCreated tells the difference.
  pool.CreateVertexBuffer(id, pool.LayoutScreen, 4);
  EXPECT_EQ(id, 0);
  EXPECT_FALSE(pool.IsCreated(id));
  int again = 7;  // unknown ids append
  pool.CreateVertexBuffer(again, pool.LayoutScreen, 4);
  EXPECT_EQ(again, 1);
  // Index buffers are numbered apart from vertex buffers: the first gets 0 although two vertex ids
  // are already in use.
  int index_id = -1;
  pool.CreateIndexBuffer(index_id, 6);
  EXPECT_EQ(index_id, 0);

  // The ids cover a slot whose creation failed, one below the range, one just past the two vertex
  // slots and one far outside.
  for (int bad : {id, -1, 2, 1000}) {
    EXPECT_EQ(pool.LockVertexBuffer(bad), nullptr);
    pool.UnlockVertexBuffer(bad);
    pool.BindVertexBuffer(0, bad);
    pool.FillScreenQuad(bad, 0, 0, 1, 1, kRed, 0, 0, 1, 1, 0);
    // Quads added after a failed begin must not be counted, and ending such a batch must do no
    // harm.
    pool.BeginQuads(bad);
    pool.AddQuad(0, 0, 1, 1, kRed, 0, 0, 1, 1, 0);
    pool.EndQuads();
    EXPECT_EQ(pool.QuadVertexCount(), 0u);
    EXPECT_EQ(pool.LockIndexBuffer(bad), nullptr);
    pool.UnlockIndexBuffer(bad);
    pool.BindIndexBuffer(bad);
  }
  EXPECT_EQ(pool.last_bound_index_buffer(), -1);
  const TScreenVertex quad[4] = {};
  int filled = -1;
  // Filling also creates the buffer when the id is unknown, so the failed creation shows up as a
  // false result here.
  EXPECT_FALSE(pool.FillVertexBuffer(filled, pool.LayoutScreen, quad, 4));
  EXPECT_FALSE(pool.IsCreated(filled));
}

}  // namespace
}  // namespace kelvo::render

#pragma once
// TVertexBufferPool: every vertex buffer, index buffer and vertex declaration the drawing
// objects use, named by small integer ids. Identical layouts share one declaration;
// binding a buffer binds its declaration too; screen-space quads for overlays and screen
// effects are filled here.
//
// It does not draw: callers bind and draw themselves. A buffer that could not be made
// stays empty, and locking, binding or filling it (or an id that was never handed out)
// does nothing.

#include <cstdint>
#include <vector>

#include "platform/gfx/resources.h"
#include "render/render_device.h"

namespace kelvo::render {

struct TVertexLayout {
  uint32_t fvf = 0;
  uint32_t element_count = 0;  // counting the end marker
  const gfx::VertexElement* elements = nullptr;
  gfx::VertexDeclaration* declaration = nullptr;  // filled by the pool
  uint32_t stride = 0;
};

// One pre-transformed screen vertex of LayoutScreen, 28 bytes.
struct TScreenVertex {
  float x = 0, y = 0, z = 0, rhw = 0;
  uint32_t colour = 0;
  float u = 0, v = 0;
};
static_assert(sizeof(TScreenVertex) == 28);

// One vertex of LayoutLit (position, normal, colour, one texture-coordinate pair), 36 bytes.
struct TLitVertex {
  float x = 0, y = 0, z = 0;
  float nx = 0, ny = 0, nz = 0;
  uint32_t colour = 0;
  float u = 0, v = 0;
};
static_assert(sizeof(TLitVertex) == 36);

// A quad in fractions of the viewport, with its colour, texture corners and depth.
struct TScreenQuad {
  float x = 0, y = 0, w = 0, h = 0;
  uint32_t colour = 0;
  float u_left = 0, v_top = 0, u_right = 0, v_bottom = 0;
  float z = 0;
};

// Strip order: bottom-left, top-left, bottom-right, top-right. rhw is left as it was.
void WriteQuadStrip(TScreenVertex* out, const gfx::Viewport& viewport, const TScreenQuad& quad);
// List order: (bottom-left, top-left, bottom-right), (bottom-right, top-left, top-right).
void WriteQuadList(TScreenVertex* out, const gfx::Viewport& viewport, const TScreenQuad& quad);

class TVertexBufferPool {
 public:
  // The process-wide pool over TRenderDevice::Instance().
  static TVertexBufferPool& Instance();

  explicit TVertexBufferPool(TRenderDevice* device);
  ~TVertexBufferPool();
  TVertexBufferPool(const TVertexBufferPool&) = delete;
  TVertexBufferPool& operator=(const TVertexBufferPool&) = delete;

  // Keeps the window and fills the four standard layouts.
  void Setup(void* window);
  // Frees every buffer and declaration; ids are forgotten. Call before the device goes.
  void Release();

  // -1 or an unknown id appends a new entry and stores its id; a known id gets a new buffer.
  void CreateVertexBuffer(int& id, const TVertexLayout& layout, uint32_t vertex_count);
  void* LockVertexBuffer(int id);
  void UnlockVertexBuffer(int id);
  // Creates (or remakes) the buffer for `count` vertices of `layout` and copies them in
  // from `vertices` (count x the layout's stride bytes); false when it could not be made.
  bool FillVertexBuffer(int& id, const TVertexLayout& layout, const void* vertices,
                        uint32_t count);
  void BindVertexBuffer(uint32_t stream, int id);
  void CreateIndexBuffer(int& id, uint32_t index_count);
  uint16_t* LockIndexBuffer(int id);
  void UnlockIndexBuffer(int id);
  void BindIndexBuffer(int id);

  // Four LayoutScreen vertices for a triangle strip of two triangles.
  void FillScreenQuad(int id, float x, float y, float w, float h, uint32_t colour, float u_left,
                      float v_top, float u_right, float v_bottom, float z);
  // A batch of quads as a triangle list; quads beyond the buffer's end are dropped.
  void BeginQuads(int id);
  void AddQuad(float x, float y, float w, float h, uint32_t colour, float u_left, float v_top,
               float u_right, float v_bottom, float z);
  void EndQuads();
  // Vertices written by the open or last batch.
  uint32_t QuadVertexCount() const { return batch_.written; }

  int vertex_buffer_count() const { return static_cast<int>(vertex_buffers_.size()); }
  int declaration_count() const { return static_cast<int>(declarations_.size()); }
  int index_buffer_count() const { return static_cast<int>(index_buffers_.size()); }
  bool IsCreated(int id) const;
  gfx::VertexBuffer* vertex_buffer(int id) const;
  gfx::VertexDeclaration* declaration_of(int id) const;
  int last_bound_index_buffer() const { return last_index_buffer_; }
  void* window() const { return window_; }

  TVertexLayout LayoutLit;
  TVertexLayout LayoutLit3;
  TVertexLayout LayoutSkinned;
  TVertexLayout LayoutScreen;

 private:
  struct VertexEntry {
    int declaration = -1;
    gfx::VertexBuffer* buffer = nullptr;
    bool created = false;
  };
  struct IndexEntry {
    gfx::IndexBuffer* buffer = nullptr;
    bool created = false;
  };
  struct Batch {
    TScreenVertex* vertices = nullptr;
    uint32_t capacity = 0;
    uint32_t written = 0;
    int id = -1;
    gfx::Viewport viewport;
  };

  const VertexEntry* Entry(int id) const;
  int FindOrCreateDeclaration(const TVertexLayout& layout);
  // The entry's buffer locked as screen vertices with room for at least one; null if not.
  TScreenVertex* LockScreen(int id, uint32_t* capacity);

  TRenderDevice* device_;
  void* window_ = nullptr;
  std::vector<VertexEntry> vertex_buffers_;
  std::vector<TVertexLayout> declarations_;
  std::vector<IndexEntry> index_buffers_;
  int last_index_buffer_ = -1;
  Batch batch_;
};

}  // namespace kelvo::render

// TVertexBufferPool: buffers by id, shared declarations, screen quads.
#include "render/vertex_buffer_pool.h"

#include <cstddef>
#include <cstring>

namespace kelvo::render {
namespace {

using gfx::DeclType;
using gfx::DeclUsage;
using gfx::VertexElement;

// Keeps vertex buffers, index buffers and vertex declarations in three arrays, with the array
// position as the id. CreateVertexBuffer finds or makes the declaration for a layout first and the
// buffer second; callers then lock, write, unlock and bind by id. Entry is the gate for vertex
// buffers: an unknown id or an empty entry gives null and the call ends there. Screen quads are
// turned from viewport fractions into pixels and written through LockScreen, singly or as a batch
// between BeginQuads and EndQuads. Setup must run before the standard layouts are used.
constexpr VertexElement Element(uint16_t offset, DeclType type, DeclUsage usage,
                                uint8_t index = 0) {
  return {0, offset, static_cast<uint8_t>(type), 0, static_cast<uint8_t>(usage), index};
}

// The offsets follow the field sizes: 12 + 12 + 4 + 8 bytes make the 36-byte stride given in
// Setup, and both must keep matching TLitVertex.
constexpr VertexElement kLitElements[] = {
    Element(0, DeclType::Float3, DeclUsage::Position),
    Element(12, DeclType::Float3, DeclUsage::Normal),
    Element(24, DeclType::D3DColor, DeclUsage::Color),
    Element(28, DeclType::Float2, DeclUsage::TexCoord),
    gfx::kDeclEnd,
};

// The third coordinate set named at offset 44 would lie past the 44-byte stride and read
// beyond the last vertex; nothing reads it, so the table stops after set 1.
constexpr VertexElement kLit3Elements[] = {
    Element(0, DeclType::Float3, DeclUsage::Position),
    Element(12, DeclType::Float3, DeclUsage::Normal),
    Element(24, DeclType::D3DColor, DeclUsage::Color),
    Element(28, DeclType::Float2, DeclUsage::TexCoord, 0),
    Element(36, DeclType::Float2, DeclUsage::TexCoord, 1),
    gfx::kDeclEnd,
};

// Nine entries counted; the one after the end marker is never read.
constexpr VertexElement kSkinnedElements[] = {
    Element(0, DeclType::Float3, DeclUsage::Position),
    Element(12, DeclType::D3DColor, DeclUsage::Color),
    Element(16, DeclType::UByte4, DeclUsage::Color),
    Element(20, DeclType::Float3, DeclUsage::Normal),
    Element(32, DeclType::Float2, DeclUsage::TexCoord, 0),
    Element(40, DeclType::Float2, DeclUsage::TexCoord, 1),
    Element(48, DeclType::Float4, DeclUsage::TexCoord, 2),
    gfx::kDeclEnd,
    gfx::kDeclEnd,
};

// The four position floats cover x, y, z and rhw of TScreenVertex, which puts the colour at 16 and
// the texture pair at 20. PositionT marks positions that are already in screen space.
constexpr VertexElement kScreenElements[] = {
    Element(0, DeclType::Float4, DeclUsage::PositionT),
    Element(16, DeclType::D3DColor, DeclUsage::Color),
    Element(20, DeclType::Float2, DeclUsage::TexCoord),
    gfx::kDeclEnd,
};

// N is deduced from the table, so the count includes the end marker: 5 for kLitElements. The
// declaration stays null here; FindOrCreateDeclaration puts the real one in its own cached copy.
template <size_t N>
TVertexLayout MakeLayout(uint32_t fvf, const VertexElement (&elements)[N], uint32_t stride) {
  return {fvf, static_cast<uint32_t>(N), elements, nullptr, stride};
}

// Compares tables by content, so separate but equal arrays share one declaration. Entries after
// the end marker are not compared, though element_count itself must agree.
bool SameLayout(const TVertexLayout& a, const TVertexLayout& b) {
  if (a.fvf != b.fvf || a.element_count != b.element_count || a.stride != b.stride) return false;
  if (!a.elements || !b.elements) return a.elements == b.elements;
  for (uint32_t i = 0; i < a.element_count; ++i) {
    if (!(a.elements[i] == b.elements[i])) return false;
    if (gfx::IsDeclEnd(a.elements[i])) break;
  }
  return true;
}

// A table counts only when its end marker lies within element_count entries.
bool HasEnd(const TVertexLayout& layout) {
  if (!layout.elements) return false;
  for (uint32_t i = 0; i < layout.element_count; ++i) {
    if (gfx::IsDeclEnd(layout.elements[i])) return true;
  }
  return false;
}

// fx and fy are fractions of the viewport, whose origin is added: with the viewport at x 100 and
// 800 wide, 0.25 gives 100 + 200 = 300.
TScreenVertex Corner(const gfx::Viewport& vp, const TScreenQuad& q, float fx, float fy, float u,
                     float v, float rhw) {
  const float px = static_cast<float>(vp.x) + fx * static_cast<float>(vp.width);
  const float py = static_cast<float>(vp.y) + fy * static_cast<float>(vp.height);
  return {px, py, q.z, rhw, q.colour, u, v};
}

// Writes everything but rhw, which keeps what the buffer held.
void Store(TScreenVertex* dest, const TScreenVertex& v) {
  float rhw;
  // Read before the whole vertex is copied over the destination, so the 0 that QuadCorners passes
  // for rhw never reaches the buffer.
  std::memcpy(&rhw, reinterpret_cast<const char*>(dest) + offsetof(TScreenVertex, rhw), sizeof rhw);
  TScreenVertex out = v;
  out.rhw = rhw;
  std::memcpy(static_cast<void*>(dest), &out, sizeof out);
}

void QuadCorners(const gfx::Viewport& vp, const TScreenQuad& q, TScreenVertex corners[4]) {
  const float left = q.x, right = q.x + q.w, top = q.y, bottom = q.y + q.h;
  corners[0] = Corner(vp, q, left, bottom, q.u_left, q.v_bottom, 0);
  corners[1] = Corner(vp, q, left, top, q.u_left, q.v_top, 0);
  corners[2] = Corner(vp, q, right, bottom, q.u_right, q.v_bottom, 0);
  corners[3] = Corner(vp, q, right, top, q.u_right, q.v_top, 0);
}

}  // namespace

void WriteQuadStrip(TScreenVertex* out, const gfx::Viewport& viewport, const TScreenQuad& quad) {
  TScreenVertex c[4];
  QuadCorners(viewport, quad, c);
  for (int i = 0; i < 4; ++i) Store(out + i, c[i]);
}

void WriteQuadList(TScreenVertex* out, const gfx::Viewport& viewport, const TScreenQuad& quad) {
  TScreenVertex c[4];
  QuadCorners(viewport, quad, c);
  // Corners 1 and 2 are the shared diagonal. Both triangles turn the same way, so back-face
  // culling treats the two halves alike.
  const int order[6] = {0, 1, 2, 2, 1, 3};
  for (int i = 0; i < 6; ++i) Store(out + i, c[order[i]]);
}

// ---- pool -------------------------------------------------------------------------------------

TVertexBufferPool& TVertexBufferPool::Instance() {
  static TVertexBufferPool pool(&TRenderDevice::Instance());
  return pool;
}

TVertexBufferPool::TVertexBufferPool(TRenderDevice* device) : device_(device) {}

TVertexBufferPool::~TVertexBufferPool() {
  Release();
}

void TVertexBufferPool::Setup(void* window) {
  window_ = window;
  // The layouts point at the constant tables above, which live as long as the program, so copies
  // of a layout may keep the pointer.
  LayoutLit = MakeLayout(0x152, kLitElements, 36);
  LayoutLit3 = MakeLayout(0x352, kLit3Elements, 44);
  LayoutSkinned = MakeLayout(0x125E, kSkinnedElements, 64);
  LayoutScreen = MakeLayout(0x144, kScreenElements, 28);
}

void TVertexBufferPool::Release() {
  gfx::Device* device = device_ ? device_->device() : nullptr;
  if (device) {
    for (VertexEntry& e : vertex_buffers_) device->Release(e.buffer);
    for (IndexEntry& e : index_buffers_) device->Release(e.buffer);
    for (TVertexLayout& l : declarations_) device->Release(l.declaration);
  }
  // The three arrays go together: vertex entries refer to declarations by index, and an index left
  // behind would point at nothing.
  vertex_buffers_.clear();
  index_buffers_.clear();
  declarations_.clear();
  last_index_buffer_ = -1;
  // An open batch holds a pointer into a buffer that has just been released, so it is dropped as
  // well.
  batch_ = {};
}

// The pointer leads into the array and is good only until CreateVertexBuffer appends an entry or
// Release clears it.
const TVertexBufferPool::VertexEntry* TVertexBufferPool::Entry(int id) const {
  if (id < 0 || static_cast<size_t>(id) >= vertex_buffers_.size()) return nullptr;
  const VertexEntry& e = vertex_buffers_[static_cast<size_t>(id)];
  return e.created && e.buffer ? &e : nullptr;
}

bool TVertexBufferPool::IsCreated(int id) const {
  return Entry(id) != nullptr;
}

gfx::VertexBuffer* TVertexBufferPool::vertex_buffer(int id) const {
  const VertexEntry* e = Entry(id);
  return e ? e->buffer : nullptr;
}

gfx::VertexDeclaration* TVertexBufferPool::declaration_of(int id) const {
  const VertexEntry* e = Entry(id);
  if (!e || e->declaration < 0) return nullptr;
  return declarations_[static_cast<size_t>(e->declaration)].declaration;
}

// Returns an index instead of a pointer, so it stays good while the array grows. Failures are not
// cached: a later call with the same layout tries again.
int TVertexBufferPool::FindOrCreateDeclaration(const TVertexLayout& layout) {
  for (size_t i = 0; i < declarations_.size(); ++i) {
    if (SameLayout(declarations_[i], layout)) return static_cast<int>(i);
  }
  gfx::Device* device = device_ ? device_->device() : nullptr;
  // The device call below receives no element count, so the end marker alone tells it where the
  // table stops.
  if (!device || !HasEnd(layout)) return -1;
  // The copy keeps the caller's elements pointer, and SameLayout reads through it on later
  // searches, so the table must stay alive until Release.
  TVertexLayout cached = layout;
  cached.declaration = nullptr;
  const gfx::Result r =
      device->CreateVertexDeclaration(layout.elements, layout.fvf, &cached.declaration);
  if (gfx::Failed(r) || !cached.declaration) return -1;
  declarations_.push_back(cached);
  return static_cast<int>(declarations_.size() - 1);
}

void TVertexBufferPool::CreateVertexBuffer(int& id, const TVertexLayout& layout,
                                           uint32_t vertex_count) {
  if (id < 0 || static_cast<size_t>(id) >= vertex_buffers_.size()) {
    vertex_buffers_.emplace_back();
    id = static_cast<int>(vertex_buffers_.size() - 1);
  }
  VertexEntry& entry = vertex_buffers_[static_cast<size_t>(id)];
  if (entry.buffer && device_ && device_->device()) device_->device()->Release(entry.buffer);
  // The old buffer is gone from here on. If a step below fails, the id still names this slot, but
  // the slot is empty and Entry answers null for it.
  entry = {};
  entry.declaration = FindOrCreateDeclaration(layout);
  // Stopping here means that a created buffer always has a declaration, which BindVertexBuffer
  // relies on when it indexes the array unchecked.
  if (entry.declaration < 0 || !device_) return;
  device_->CreateVertexBuffer(&entry.buffer, layout.fvf, vertex_count, layout.stride);
  entry.created = entry.buffer != nullptr;
}

void* TVertexBufferPool::LockVertexBuffer(int id) {
  const VertexEntry* e = Entry(id);
  return e ? e->buffer->Lock() : nullptr;
}

void TVertexBufferPool::UnlockVertexBuffer(int id) {
  if (const VertexEntry* e = Entry(id)) e->buffer->Unlock();
}

bool TVertexBufferPool::FillVertexBuffer(int& id, const TVertexLayout& layout,
                                         const void* vertices, uint32_t count) {
  CreateVertexBuffer(id, layout, count);
  void* out = LockVertexBuffer(id);
  // One check covers a missing device, a refused declaration, a failed buffer and a failed lock.
  // The id may have been assigned even when the result is false.
  if (out == nullptr) return false;
  std::memcpy(out, vertices, static_cast<size_t>(count) * layout.stride);
  UnlockVertexBuffer(id);
  return true;
}

void TVertexBufferPool::BindVertexBuffer(uint32_t stream, int id) {
  const VertexEntry* e = Entry(id);
  gfx::Device* device = device_ ? device_->device() : nullptr;
  if (!e || !device) return;
  const TVertexLayout& layout = declarations_[static_cast<size_t>(e->declaration)];
  device->SetVertexDeclaration(layout.declaration);
  device->SetFVF(layout.fvf);
  device->SetStreamSource(stream, e->buffer, 0, layout.stride);
}

void TVertexBufferPool::CreateIndexBuffer(int& id, uint32_t index_count) {
  if (id < 0 || static_cast<size_t>(id) >= index_buffers_.size()) {
    index_buffers_.emplace_back();
    id = static_cast<int>(index_buffers_.size() - 1);
  }
  IndexEntry& entry = index_buffers_[static_cast<size_t>(id)];
  if (entry.buffer && device_ && device_->device()) device_->device()->Release(entry.buffer);
  entry = {};
  if (!device_) return;
  device_->CreateIndexBuffer(&entry.buffer, index_count);
  entry.created = entry.buffer != nullptr;
}

// Indices are 16 bits wide, so one buffer can address vertices 0 to 65535.
uint16_t* TVertexBufferPool::LockIndexBuffer(int id) {
  if (id < 0 || static_cast<size_t>(id) >= index_buffers_.size()) return nullptr;
  const IndexEntry& e = index_buffers_[static_cast<size_t>(id)];
  return e.created && e.buffer ? e.buffer->Lock() : nullptr;
}

void TVertexBufferPool::UnlockIndexBuffer(int id) {
  if (id < 0 || static_cast<size_t>(id) >= index_buffers_.size()) return;
  const IndexEntry& e = index_buffers_[static_cast<size_t>(id)];
  if (e.created && e.buffer) e.buffer->Unlock();
}

void TVertexBufferPool::BindIndexBuffer(int id) {
  if (id < 0 || static_cast<size_t>(id) >= index_buffers_.size()) return;
  const IndexEntry& e = index_buffers_[static_cast<size_t>(id)];
  if (!e.created || !e.buffer || !device_) return;
  device_->SetIndices(e.buffer);
  // Recorded only once the id has passed the checks, so a refused bind leaves the previous id in
  // place.
  last_index_buffer_ = id;
}

// ---- screen quads -------------------------------------------------------------------------------

TScreenVertex* TVertexBufferPool::LockScreen(int id, uint32_t* capacity) {
  const VertexEntry* e = Entry(id);
  if (!e) return nullptr;
  // Only whole vertices count: 100 bytes / 28 gives 3, which LockScreen accepts but a quad cannot
  // use.
  const uint32_t count = e->buffer->size() / sizeof(TScreenVertex);
  if (count == 0) return nullptr;
  void* data = e->buffer->Lock();
  if (!data) return nullptr;
  *capacity = count;
  return static_cast<TScreenVertex*>(data);
}

void TVertexBufferPool::FillScreenQuad(int id, float x, float y, float w, float h, uint32_t colour,
                                       float u_left, float v_top, float u_right, float v_bottom,
                                       float z) {
  uint32_t capacity = 0;
  TScreenVertex* vertices = LockScreen(id, &capacity);
  if (!vertices) return;
  if (capacity >= 4) {
    const TScreenQuad quad{x, y, w, h, colour, u_left, v_top, u_right, v_bottom, z};
    // device_ needs no check: a successful LockScreen means that a buffer exists, and none is made
    // without a device.
    WriteQuadStrip(vertices, device_->GetViewport(), quad);
  }
  // The lock is held even when there was too little room for a quad, so the unlock runs on both
  // paths.
  UnlockVertexBuffer(id);
}

void TVertexBufferPool::BeginQuads(int id) {
  // Closes a batch that is still open, so its buffer is unlocked before the reset below loses its
  // id.
  EndQuads();
  batch_ = {};
  batch_.vertices = LockScreen(id, &batch_.capacity);
  if (!batch_.vertices) return;
  batch_.id = id;
  // Taken once, so the whole batch uses this viewport even if the device's changes before
  // EndQuads.
  batch_.viewport = device_->GetViewport();
}

void TVertexBufferPool::AddQuad(float x, float y, float w, float h, uint32_t colour, float u_left,
                                float v_top, float u_right, float v_bottom, float z) {
  // written grows by 6 only after this check, so it never passes capacity and the unsigned
  // subtraction cannot wrap. With room for 16 vertices, two quads take 12 and a third is dropped
  // because 4 are left.
  if (!batch_.vertices || batch_.capacity - batch_.written < 6) return;
  const TScreenQuad quad{x, y, w, h, colour, u_left, v_top, u_right, v_bottom, z};
  WriteQuadList(batch_.vertices + batch_.written, batch_.viewport, quad);
  batch_.written += 6;
}

void TVertexBufferPool::EndQuads() {
  if (!batch_.vertices) return;
  UnlockVertexBuffer(batch_.id);
  // Null marks the batch as closed, so a second EndQuads does nothing. written is kept for
  // QuadVertexCount until the next BeginQuads or Release.
  batch_.vertices = nullptr;
}

}  // namespace kelvo::render

// TRenderDevice: construction, transforms and the frame forwarders.
#include "render/render_device.h"

#include "render/render_device_shapes.h"
#include "render/shortcuts.h"

namespace kelvo::render {

TRenderDevice& TRenderDevice::Instance() {
  static TRenderDevice device;
  return device;
}

TRenderDevice::TRenderDevice() {
  // Null installs the default handler, so errors can be reported before a host sets its own hook.
  SetMessageBoxHook(nullptr);
}

TRenderDevice::~TRenderDevice() {
  Shutdown();
}

// An index past the end gives null. The pointer goes into the adapter list and is good only while
// that list is unchanged.
const TAdapterRecord* TRenderDevice::adapter(uint32_t index) const {
  return index < adapters_.size() ? &adapters_[index] : nullptr;
}

// ---- transforms ----------------------------------------------------------------------------

void TRenderDevice::SetWorld(const math::Matrix& m) {
  // The matrix is kept even without a device, so the product and the getters still work. The
  // frustum is left alone because it depends on view and projection only.
  world_ = m;
  UpdateProducts();
  if (device_) device_->SetTransform(gfx::TransformKind::World, m);
}

void TRenderDevice::SetView(const math::Matrix& m) {
  view_ = m;
  // The inverse and both derived values are computed from the stored view, so the assignment has
  // to come first.
  math::MatrixInverse(view_, &inverse_view_);
  UpdateProducts();
  UpdateFrustum();
  if (device_) device_->SetTransform(gfx::TransformKind::View, m);
}

void TRenderDevice::SetProjection(const math::Matrix& m) {
  projection_ = m;
  UpdateProducts();
  UpdateFrustum();
  if (device_) device_->SetTransform(gfx::TransformKind::Projection, m);
}

void TRenderDevice::UpdateProducts() {
  // Vectors are rows here, so the leftmost matrix applies first: world, then view, then
  // projection.
  world_view_projection_ = world_ * view_ * projection_;
}

void TRenderDevice::UpdateFrustum() {
  // Leaving the world matrix out puts the planes in world space.
  const math::Matrix vp = view_ * projection_;
  // Column c of the product as a plane, combined with the fourth column.
  auto combine = [&vp](int column, float sign) {
    // For a row vector, column 0 gives clip x and column 3 gives w. Column 0 with sign -1 is
    // therefore w - x, which is negative once x exceeds w: x = 3 and w = 2 give -1, behind the
    // plane.
    return math::Plane{vp.m[0][3] + sign * vp.m[0][column], vp.m[1][3] + sign * vp.m[1][column],
                       vp.m[2][3] + sign * vp.m[2][column], vp.m[3][3] + sign * vp.m[3][column]};
  };
  frustum_ = {combine(0, -1), combine(0, 1),  combine(1, 1),
              combine(1, -1), combine(2, -1), combine(2, 1)};
}

// The corners must be in world space, like the planes. Only the sign of the distance counts, so
// the planes need no normalising, and a corner exactly on a plane is not behind it. The test is
// cautious: a box outside the view but not wholly behind a single plane still returns true.
bool TRenderDevice::BoxInFrustum(const math::Vec3 corners[8]) const {
  if (!corners) return false;
  for (const math::Plane& plane : frustum_) {
    bool all_behind = true;
    for (int i = 0; i < 8 && all_behind; ++i) {
      all_behind = math::PlaneDotCoord(plane, corners[i]) < 0;
    }
    if (all_behind) return false;
  }
  return true;
}

// ---- frame operations -------------------------------------------------------------------------

gfx::Result TRenderDevice::TestCooperativeLevel() const {
  // Without a device the answer is "lost" rather than the invalid call the other operations
  // return.
  return device_ ? device_->TestCooperativeLevel() : gfx::kDeviceLost;
}

gfx::Result TRenderDevice::Clear(uint32_t rect_count, const gfx::Rect* rects, unsigned flags,
                                 uint32_t color, float z, uint32_t stencil) {
  return device_ ? device_->Clear(rect_count, rects, flags, color, z, stencil) : gfx::kInvalidCall;
}

gfx::Result TRenderDevice::BeginScene() {
  return device_ ? device_->BeginScene() : gfx::kInvalidCall;
}

gfx::Result TRenderDevice::EndScene() {
  return device_ ? device_->EndScene() : gfx::kInvalidCall;
}

gfx::Result TRenderDevice::Present() {
  // Flips before the device check, so the flag alternates 0, 1, 0 even when nothing can be
  // presented.
  frame_flag_ ^= 1u;
  if (!device_) return gfx::kInvalidCall;
  // The shortcut is read at each present, so switching it takes effect with the next frame.
  device_->SetPlainPresent(ShortcutOn(TShortcut::kPlainPresent));
  return device_->Present();
}

gfx::Result TRenderDevice::SetRenderState(gfx::RS state, uint32_t value) {
  return device_ ? device_->SetRenderState(state, value) : gfx::kInvalidCall;
}

gfx::Result TRenderDevice::SetTextureStageState(uint32_t stage, gfx::TSS state, uint32_t value) {
  return device_ ? device_->SetTextureStageState(stage, state, value) : gfx::kInvalidCall;
}

gfx::Result TRenderDevice::SetSamplerState(uint32_t sampler, gfx::SS state, uint32_t value) {
  return device_ ? device_->SetSamplerState(sampler, state, value) : gfx::kInvalidCall;
}

gfx::Result TRenderDevice::SetTexture(uint32_t stage, gfx::BaseTexture* texture) {
  return device_ ? device_->SetTexture(stage, texture) : gfx::kInvalidCall;
}

gfx::Result TRenderDevice::DrawPrimitive(gfx::PrimitiveType type, uint32_t start_vertex,
                                         uint32_t count) {
  // The count is in primitives, not vertices: a strip with count 2 reads four vertices.
  return device_ ? device_->DrawPrimitive(type, start_vertex, count) : gfx::kInvalidCall;
}

gfx::Result TRenderDevice::DrawIndexedPrimitive(gfx::PrimitiveType type, int32_t base_vertex,
                                                uint32_t num_vertices, uint32_t start_index,
                                                uint32_t count) {
  if (!device_) return gfx::kInvalidCall;
  // The 0 is the lowest vertex index used, relative to base_vertex, so num_vertices has to reach
  // the highest index. The count is in primitives: 12 triangles of a list read 36 indices.
  return device_->DrawIndexedPrimitive(type, base_vertex, 0, num_vertices, start_index, count);
}

gfx::Result TRenderDevice::SetStream(uint32_t stream, gfx::VertexBuffer* buffer, uint32_t fvf,
                                     uint32_t stride) {
  if (!device_) return gfx::kInvalidCall;
  const gfx::Result r = device_->SetFVF(fvf);
  // Stops before the stream changes, so a rejected vertex format leaves the old buffer bound.
  if (gfx::Failed(r)) return r;
  return device_->SetStreamSource(stream, buffer, 0, stride);
}

gfx::Result TRenderDevice::SetIndices(gfx::IndexBuffer* buffer) {
  return device_ ? device_->SetIndices(buffer) : gfx::kInvalidCall;
}

gfx::Viewport TRenderDevice::GetViewport() const {
  gfx::Viewport viewport{0, 0, 0, 0, 0.0f, 1.0f};
  if (device_ && gfx::Failed(device_->GetViewport(&viewport))) {
    // A failed call may have written part of the structure, so it is reset. Callers that divide by
    // the size must allow for zero.
    viewport = gfx::Viewport{0, 0, 0, 0, 0.0f, 1.0f};
  }
  return viewport;
}

gfx::Result TRenderDevice::SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  if (!device_) return gfx::kInvalidCall;
  // The depth range is set to 0 to 1 on each call, so position and size are enough to restore a
  // viewport that was set through here.
  return device_->SetViewport(gfx::Viewport{x, y, width, height, 0.0f, 1.0f});
}

}  // namespace kelvo::render

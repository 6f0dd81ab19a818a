// TRenderDevice: buffers, textures, surfaces, targets and occlusion queries.
#include "render/render_device.h"

namespace kelvo::render {
namespace {

// Checks the kind before the downcast, so a null, cube or volume texture becomes null here.
// LockRect, UnlockRect and GetSurfaceLevel rely on this and do no kind test of their own.
gfx::Texture* As2D(gfx::BaseTexture* texture) {
  if (!texture || texture->kind() != gfx::TextureKind::Texture2D) return nullptr;
  return static_cast<gfx::Texture*>(texture);
}

}  // namespace

// Zero stands for "no device". TTextureLibrary::Setup stores this value and later uses it as the
// upper bound for its retry size.
uint32_t TRenderDevice::GetMaxTextureWidth() const {
  return device_ ? device_->caps().max_texture_width : 0;
}

gfx::Result TRenderDevice::CheckTextureFormat(gfx::Format adapter_format,
                                              gfx::Format format) const {
  if (!system_) return gfx::kInvalidCall;
  return system_->CheckDeviceFormat(0, adapter_format, 0, gfx::ResourceType::Texture, format);
}

// Compares only the low 16 bits of both versions, so anything held above them does not affect the
// answer. hide_shaders_ overrides the adapter's real capability, and an adapter without a record
// counts as having no shaders.
bool TRenderDevice::VertexShaderAtLeast(uint32_t major, uint32_t minor) const {
  if (hide_shaders_) return false;
  const TAdapterRecord* record = adapter(current_adapter_);
  if (!record) return false;
  const uint32_t version = record->caps.vertex_shader_version & 0xFFFFu;
  return version >= (gfx::ShaderVersion(major, minor) & 0xFFFFu);
}

gfx::Result TRenderDevice::CreateVertexBuffer(gfx::VertexBuffer** out, uint32_t fvf, uint32_t count,
                                              uint32_t stride) {
  if (!out) return gfx::kInvalidCall;
  *out = nullptr;
  if (!device_) return gfx::kInvalidCall;
  // Multiplied in 64 bits because the 32-bit product can wrap: 65536 vertices of 65536 bytes would
  // come out as 0. A zero count or stride is refused by the same test as an oversized buffer.
  const uint64_t size = uint64_t{count} * stride;
  if (size == 0 || size > UINT32_MAX) return gfx::kInvalidCall;
  return device_->CreateVertexBuffer(static_cast<uint32_t>(size), fvf, gfx::Pool::Managed, out);
}

void* TRenderDevice::LockBuffer(gfx::VertexBuffer* buffer) {
  return buffer ? buffer->Lock() : nullptr;
}

void TRenderDevice::UnlockBuffer(gfx::VertexBuffer* buffer) {
  if (buffer) buffer->Unlock();
}

gfx::Result TRenderDevice::CreateIndexBuffer(gfx::IndexBuffer** out, uint32_t count) {
  if (!out) return gfx::kInvalidCall;
  *out = nullptr;
  if (!device_ || count == 0) return gfx::kInvalidCall;
  return device_->CreateIndexBuffer(count, gfx::Pool::Managed, out);
}

// The kind selects shape and usage: 0 is a dynamic 2D texture, 3 a 2D render target, 1 a plain
// cube, 7 a cube render target. Any other number falls through with kInvalidCall and a null
// result. Cubes take width as their edge and ignore height, and each texture gets one mip level.
gfx::Result TRenderDevice::CreateTexture(gfx::BaseTexture** out, int width, int height, int kind,
                                         gfx::Format format) {
  if (!out) return gfx::kInvalidCall;
  *out = nullptr;
  if (!device_) return gfx::kInvalidCall;
  const gfx::Pool pool = gfx::Pool::Default;
  gfx::Result r = gfx::kInvalidCall;
  if (kind == 0 || kind == 3) {
    const uint32_t usage = kind == 0 ? gfx::Usage::Dynamic : gfx::Usage::RenderTarget;
    gfx::Texture* texture = nullptr;
    r = device_->CreateTexture(width, height, 1, usage, format, pool, &texture);
    *out = texture;
  } else if (kind == 1 || kind == 7) {
    const uint32_t usage = kind == 1 ? 0u : gfx::Usage::RenderTarget;
    gfx::CubeTexture* cube = nullptr;
    r = device_->CreateCubeTexture(width, 1, usage, format, pool, &cube);
    *out = cube;
  }
  // Guarantees null on failure whatever the device left in its out parameter.
  if (gfx::Failed(r)) *out = nullptr;
  return r;
}

gfx::Result TRenderDevice::CreateDepthSurface(gfx::Surface** out, int width, int height) {
  if (!out) return gfx::kInvalidCall;
  *out = nullptr;
  if (!device_) return gfx::kInvalidCall;
  return device_->CreateDepthStencilSurface(width, height, gfx::Format::D16, 0, out);
}

// The kind is ignored because the device releases through the base pointer, which serves 2D and
// cube textures alike.
void TRenderDevice::ReleaseTexture(gfx::BaseTexture* texture, int /*kind*/) {
  if (device_ && texture) device_->Release(texture);
}

// A null texture, one that is not 2D and a refused lock all give a default LockedRect, so a partly
// filled one never reaches the caller. A successful lock is ended by UnlockRect with the same
// level.
gfx::LockedRect TRenderDevice::LockRect(gfx::BaseTexture* texture, int level) {
  gfx::LockedRect locked;
  gfx::Texture* t = As2D(texture);
  if (!t || gfx::Failed(t->LockRect(level, &locked))) return {};
  return locked;
}

void TRenderDevice::UnlockRect(gfx::BaseTexture* texture, int level) {
  if (gfx::Texture* t = As2D(texture)) t->UnlockRect(level);
}

gfx::Surface* TRenderDevice::GetSurfaceLevel(gfx::BaseTexture* texture, int level) {
  gfx::Texture* t = As2D(texture);
  return t ? t->GetSurfaceLevel(level) : nullptr;
}

// The depth surface is touched only once the colour target has been accepted, so a refused colour
// target leaves the depth binding as it was.
gfx::Result TRenderDevice::SetRenderTarget(gfx::Surface* surface, gfx::Surface* depth) {
  if (!device_) return gfx::kInvalidCall;
  const gfx::Result r = device_->SetRenderTarget(0, surface);
  if (gfx::Failed(r)) return r;
  return device_->SetDepthStencilSurface(depth);
}

gfx::Surface* TRenderDevice::GetRenderTarget() const {
  gfx::Surface* surface = nullptr;
  if (!device_ || gfx::Failed(device_->GetRenderTarget(0, &surface))) return nullptr;
  return surface;
}

gfx::Surface* TRenderDevice::GetDepthSurface() const {
  gfx::Surface* surface = nullptr;
  if (!device_ || gfx::Failed(device_->GetDepthStencilSurface(&surface))) return nullptr;
  return surface;
}

gfx::Result TRenderDevice::StretchSurface(gfx::BaseTexture* source, gfx::BaseTexture* target) {
  gfx::Surface* src = GetSurfaceLevel(source, 0);
  gfx::Surface* dst = GetSurfaceLevel(target, 0);
  if (!device_ || !src || !dst) return gfx::kInvalidCall;
  // Null rectangles mean the whole surface on both sides, so the two sizes may differ and the
  // linear filter scales between them. Cube textures have already been turned away, because
  // GetSurfaceLevel gives null for them.
  return device_->StretchRect(src, nullptr, dst, nullptr, gfx::Filter::Linear);
}

gfx::Result TRenderDevice::CopyBackBuffer(gfx::BaseTexture* target) {
  gfx::Surface* dst = GetSurfaceLevel(target, 0);
  if (!device_ || !dst) return gfx::kInvalidCall;
  gfx::Surface* back = device_->GetBackBuffer();
  if (!back) return gfx::kInvalidCall;
  return device_->StretchRect(back, nullptr, dst, nullptr, gfx::Filter::Linear);
}

// ---- occlusion queries ------------------------------------------------------------------------

int TRenderDevice::CreateOcclusionQuery() {
  if (!device_) return -1;
  gfx::OcclusionQuery* query = nullptr;
  // A success code without a query object counts as failure too, so this method never stores a
  // null in queries_.
  if (gfx::Failed(device_->CreateOcclusionQuery(&query)) || !query) return -1;
  queries_.push_back(query);
  // The position in queries_ is the handle that the other query methods take.
  return static_cast<int>(queries_.size() - 1);
}

void TRenderDevice::BeginQuery(int index) {
  if (device_ && index >= 0 && static_cast<size_t>(index) < queries_.size()) {
    device_->BeginQuery(queries_[static_cast<size_t>(index)]);
  }
}

void TRenderDevice::EndQuery(int index) {
  if (device_ && index >= 0 && static_cast<size_t>(index) < queries_.size()) {
    device_->EndQuery(queries_[static_cast<size_t>(index)]);
  }
}

// Zero can mean "nothing visible" or "no answer". Callers that must tell these apart use
// ReadQuery.
uint32_t TRenderDevice::QueryResult(int index) {
  uint32_t samples = 0;
  return ReadQuery(index, &samples) ? samples : 0;
}

bool TRenderDevice::ReadQuery(int index, uint32_t* samples) {
  if (!device_ || index < 0 || static_cast<size_t>(index) >= queries_.size()) return false;
  gfx::OcclusionQuery* query = queries_[static_cast<size_t>(index)];
  // With flush the device waits; the loop only guards against an early "not ready".
  constexpr gfx::Result kNotReady = 1;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // Not-ready is compared on its own and leads to another attempt. Any other code ends the loop
    // at once and decides between true and false.
    const gfx::Result r = device_->GetQueryResult(query, samples, true);
    if (r != kNotReady) return !gfx::Failed(r);
  }
  return false;
}

void TRenderDevice::ReleaseQuery(int index) {
  if (!device_ || index < 0 || static_cast<size_t>(index) >= queries_.size()) return;
  device_->Release(queries_[static_cast<size_t>(index)]);
  // The slot is cleared rather than erased, since erasing would shift later handles: after query 1
  // of three is released, handle 2 must still name the same query.
  queries_[static_cast<size_t>(index)] = nullptr;
}

}  // namespace kelvo::render

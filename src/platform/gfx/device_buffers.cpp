// Placeholder: buffers, declarations, draws, queries.
#include "platform/gfx/device.h"

namespace kelvo::gfx {

VertexBuffer::~VertexBuffer() = default;
void* VertexBuffer::Lock() { return nullptr; }
void VertexBuffer::Unlock() {}
IndexBuffer::~IndexBuffer() = default;
uint16_t* IndexBuffer::Lock() { return nullptr; }
void IndexBuffer::Unlock() {}
VertexDeclaration::~VertexDeclaration() = default;
OcclusionQuery::~OcclusionQuery() = default;
Result Device::CreateVertexBuffer(uint32_t, uint32_t, Pool, VertexBuffer**) { return kFail; }
Result Device::CreateIndexBuffer(uint32_t, Pool, IndexBuffer**) { return kFail; }
Result Device::CreateVertexDeclaration(const VertexElement*, uint32_t, VertexDeclaration**) { return kFail; }
Result Device::SetVertexDeclaration(VertexDeclaration*) { return kFail; }
Result Device::SetFVF(uint32_t) { return kFail; }
Result Device::SetStreamSource(uint32_t, VertexBuffer*, uint32_t, uint32_t) { return kFail; }
Result Device::SetIndices(IndexBuffer*) { return kFail; }
Result Device::DrawPrimitive(PrimitiveType, uint32_t, uint32_t) { return kFail; }
Result Device::DrawIndexedPrimitive(PrimitiveType, int32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return kFail; }
Result Device::DrawPrimitiveUP(PrimitiveType, uint32_t, const void*, uint32_t) { return kFail; }
Result Device::CreateOcclusionQuery(OcclusionQuery**) { return kFail; }
Result Device::BeginQuery(OcclusionQuery*) { return kFail; }
Result Device::EndQuery(OcclusionQuery*) { return kFail; }
Result Device::GetQueryResult(OcclusionQuery*, uint32_t*, bool) { return kFail; }
void Device::Release(VertexBuffer* b) { delete b; }
void Device::Release(IndexBuffer* b) { delete b; }
void Device::Release(VertexDeclaration* d) { delete d; }
void Device::Release(OcclusionQuery* q) { delete q; }

}  // namespace kelvo::gfx

// Vertex and index buffers, vertex declarations, stream bindings and occlusion queries.
// Buffers keep their bytes on the CPU: Lock hands out that copy, Unlock uploads it.
#include <epoxy/gl.h>

#include <new>

#include "platform/gfx/device.h"
#include "platform/gfx/device_state.h"
#include "platform/gfx/device_vertex_format.h"

namespace kelvo::gfx {
namespace {

// A GL buffer holding size bytes of data; 0 when GL cannot make it.
unsigned MakeGlBuffer(const void* data, size_t size) {
  // Empties the error flags left by earlier calls, so that the check below reports on this buffer
  // alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint buffer = 0;
  glCreateBuffers(1, &buffer);
  // The storage is immutable in size, and GL_DYNAMIC_STORAGE_BIT is what permits the
  // glNamedBufferSubData calls in Unlock. A size of 0 is a GL error, which is why the callers
  // refuse empty buffers first.
  glNamedBufferStorage(buffer, static_cast<GLsizeiptr>(size), data, GL_DYNAMIC_STORAGE_BIT);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteBuffers(1, &buffer);
    return 0;
  }
  return buffer;
}

// Forgets what the device believes vertex arrays hold of a buffer that goes away: GL may
// hand its name to the next buffer made.
void ForgetBufferName(StateCache& s, unsigned name) {
  for (auto& [vao, bindings] : s.applied.vaos) {
    bool holds = bindings.element_buffer == name;
    for (unsigned b : bindings.buffer) holds = holds || b == name;
    if (holds) bindings.known = false;
  }
}

}  // namespace

VertexBuffer::~VertexBuffer() {
  // GL ignores name 0, so this also holds for an object dropped before its GL buffer was made.
  glDeleteBuffers(1, &gl_buffer_);
}

// Returns the CPU copy, or null when there is none. Locks are not counted: after two Locks, the
// first Unlock uploads and the second does nothing.
void* VertexBuffer::Lock() {
  if (data_.empty()) return nullptr;
  locked_ = true;
  return data_.data();
}

void VertexBuffer::Unlock() {
  // Without a Lock there is nothing new to send.
  if (!locked_) return;
  locked_ = false;
  // Uploads the whole buffer, however little was changed.
  glNamedBufferSubData(gl_buffer_, 0, static_cast<GLsizeiptr>(data_.size()), data_.data());
}

IndexBuffer::~IndexBuffer() {
  glDeleteBuffers(1, &gl_buffer_);
}

uint16_t* IndexBuffer::Lock() {
  if (data_.empty()) return nullptr;
  locked_ = true;
  return data_.data();
}

void IndexBuffer::Unlock() {
  if (!locked_) return;
  locked_ = false;
  // data_ counts indices while GL counts bytes: 36 indices are 72 bytes.
  glNamedBufferSubData(gl_buffer_, 0, static_cast<GLsizeiptr>(data_.size() * sizeof(uint16_t)),
                       data_.data());
}

VertexDeclaration::~VertexDeclaration() {
  glDeleteVertexArrays(1, &gl_vertex_array_);
}

OcclusionQuery::~OcclusionQuery() {
  glDeleteQueries(1, &gl_query_);
}

// The Pool argument is ignored. On success the caller owns the buffer and gives it back through
// Release.
Result Device::CreateVertexBuffer(uint32_t length, uint32_t fvf, Pool, VertexBuffer** out) {
  if (out == nullptr) return kInvalidCall;
  *out = nullptr;
  if (length == 0) return kInvalidCall;
  // Holds the buffer until it is complete, so the early returns below free it along with any GL
  // name.
  std::unique_ptr<VertexBuffer> buffer(new (std::nothrow) VertexBuffer());
  if (!buffer) return kOutOfMemory;
  try {
    buffer->data_.resize(length);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  buffer->fvf_ = fvf;
  buffer->gl_buffer_ = MakeGlBuffer(buffer->data_.data(), buffer->data_.size());
  if (buffer->gl_buffer_ == 0) return kOutOfVideoMemory;
  *out = buffer.release();
  return kOk;
}

// Takes a count of 16-bit indices, not bytes; otherwise it follows the same steps as
// CreateVertexBuffer.
Result Device::CreateIndexBuffer(uint32_t count, Pool, IndexBuffer** out) {
  if (out == nullptr) return kInvalidCall;
  *out = nullptr;
  if (count == 0) return kInvalidCall;
  std::unique_ptr<IndexBuffer> buffer(new (std::nothrow) IndexBuffer());
  if (!buffer) return kOutOfMemory;
  try {
    buffer->data_.resize(count);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  buffer->gl_buffer_ = MakeGlBuffer(buffer->data_.data(), buffer->data_.size() * sizeof(uint16_t));
  if (buffer->gl_buffer_ == 0) return kOutOfVideoMemory;
  *out = buffer.release();
  return kOk;
}

// One vertex array per declaration: element n reads from binding `stream` at its offset,
// into the location Attrib gives it.
Result Device::CreateVertexDeclaration(const VertexElement* elements, uint32_t fvf,
                                       VertexDeclaration** out) {
  if (out == nullptr) return kInvalidCall;
  *out = nullptr;
  if (elements == nullptr) return kInvalidCall;
  std::vector<VertexElement> list;
  std::vector<AttribFormat> formats;
  // The list has no length, so it must finish with the end marker. A bad element leaves before any
  // GL object exists.
  for (const VertexElement* e = elements; !IsDeclEnd(*e); ++e) {
    AttribFormat format;
    // The size test comes before the push, which caps the list at Attrib::Count elements.
    if (list.size() >= Attrib::Count || e->stream >= kMaxStreams || e->method != 0 ||
        !GetAttribFormat(static_cast<DeclType>(e->type), &format)) {
      return kInvalidCall;
    }
    list.push_back(*e);
    formats.push_back(format);
  }
  std::vector<int> locations;
  if (list.empty() || !AssignLocations(list, &locations)) return kInvalidCall;
  std::unique_ptr<VertexDeclaration> decl(new VertexDeclaration());
  glCreateVertexArrays(1, &decl->gl_vertex_array_);
  const GLuint vao = decl->gl_vertex_array_;
  for (size_t i = 0; i < list.size(); ++i) {
    const auto location = static_cast<GLuint>(locations[i]);
    glEnableVertexArrayAttrib(vao, location);
    glVertexArrayAttribFormat(vao, location, formats[i].size, formats[i].type,
                              formats[i].normalized ? GL_TRUE : GL_FALSE, list[i].offset);
    // The attribute is tied to a stream number, not to a buffer. Buffers and strides can therefore
    // change per draw while the formats set here stay.
    glVertexArrayAttribBinding(vao, location, list[i].stream);
  }
  decl->elements_ = std::move(list);
  decl->locations_ = std::move(locations);
  decl->fvf_ = fvf;
  *out = decl.release();
  return kOk;
}

Result Device::SetVertexDeclaration(VertexDeclaration* declaration) {
  if (state_->shadow.declaration != declaration) {
    state_->shadow.declaration = declaration;
    // The program is marked too, because KeyOf takes part of the fixed-function key from the
    // declaration.
    state_->dirty |= Dirty::Program | Dirty::Vertex;
  }
  return kOk;
}

// Turns a vertex format code into a declaration, made at first use and kept in the cache for later
// calls. On failure nothing is cached and the current declaration stays.
Result Device::SetFVF(uint32_t fvf) {
  VertexDeclaration* current = state_->shadow.declaration;
  // Zero is left out of the shortcut: a declaration with fvf 0 need not match what code 0 stands
  // for.
  if (current != nullptr && current->fvf() == fvf && fvf != 0) return kOk;
  auto& cache = state_->fvf_declarations;
  auto it = cache.find(fvf);
  if (it == cache.end()) {
    std::vector<VertexElement> elements;
    if (!ElementsFromFvf(fvf, &elements)) return kInvalidCall;
    // CreateVertexDeclaration reads until this marker, so it has to be added before the call.
    elements.push_back(kDeclEnd);
    VertexDeclaration* made = nullptr;
    const Result r = CreateVertexDeclaration(elements.data(), fvf, &made);
    if (Failed(r)) return r;
    it = cache.emplace(fvf, made).first;
  }
  return SetVertexDeclaration(it->second);
}

Result Device::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset,
                               uint32_t stride) {
  if (stream >= kMaxStreams) return kInvalidCall;
  // Stores the binding as given, without checking offset or stride against the buffer; the pointer
  // is borrowed.
  state_->shadow.streams[stream] = {buffer, offset, stride};
  state_->dirty |= Dirty::Vertex;
  return kOk;
}

Result Device::SetIndices(IndexBuffer* buffer) {
  state_->shadow.indices = buffer;
  state_->dirty |= Dirty::Vertex;
  return kOk;
}

Result Device::CreateOcclusionQuery(OcclusionQuery** out) {
  if (out == nullptr) return kInvalidCall;
  std::unique_ptr<OcclusionQuery> query(new OcclusionQuery());
  glCreateQueries(GL_SAMPLES_PASSED, 1, &query->gl_query_);
  if (query->gl_query_ == 0) return kNotAvailable;
  *out = query.release();
  return kOk;
}

// GL counts one query of a kind at a time, so a second Begin before the first End fails.
Result Device::BeginQuery(OcclusionQuery* query) {
  if (query == nullptr || query->begun_ || state_->active_query != nullptr) return kInvalidCall;
  glBeginQuery(GL_SAMPLES_PASSED, query->gl_query_);
  query->begun_ = true;
  // Withdraws the earlier result: GetQueryResult refuses the query until it has been ended again.
  query->issued_ = false;
  state_->active_query = query;
  return kOk;
}

Result Device::EndQuery(OcclusionQuery* query) {
  if (query == nullptr || !query->begun_) return kInvalidCall;
  glEndQuery(GL_SAMPLES_PASSED);
  query->begun_ = false;
  query->issued_ = true;
  // Frees the single slot that BeginQuery checks, so another query can start.
  state_->active_query = nullptr;
  return kOk;
}

Result Device::GetQueryResult(OcclusionQuery* query, uint32_t* samples, bool flush) {
  if (query == nullptr || !query->issued_) return kInvalidCall;
  // Without flush the call does not wait: it returns 1, which is not a failure, and leaves samples
  // untouched. With flush, reading GL_QUERY_RESULT below blocks until the count is there.
  if (!flush) {
    GLuint ready = GL_FALSE;
    glGetQueryObjectuiv(query->gl_query_, GL_QUERY_RESULT_AVAILABLE, &ready);
    if (!ready) return 1;  // S_FALSE: not yet
  }
  GLuint passed = 0;
  glGetQueryObjectuiv(query->gl_query_, GL_QUERY_RESULT, &passed);
  Surface* target = nullptr;
  int per_pixel = 1;
  if (!Failed(GetRenderTarget(0, &target)) && target != nullptr && target->samples() > 1) {
    per_pixel = target->samples();
  }
  // GL counts samples, so the count is divided by the samples per pixel, rounding to nearest. At 4
  // per pixel, 10 samples give (10 + 2) / 4 = 3 and 9 give 2. The 64-bit sum cannot overflow.
  const uint64_t pixels = (static_cast<uint64_t>(passed) + static_cast<uint64_t>(per_pixel) / 2) /
                          static_cast<uint64_t>(per_pixel);
  if (samples != nullptr) *samples = static_cast<uint32_t>(pixels);
  return kOk;
}

void Device::Release(VertexBuffer* buffer) {
  if (buffer == nullptr) return;
  for (StreamSource& source : state_->shadow.streams) {
    // Clears each stream that still reads from the buffer, so the shadow keeps no pointer to freed
    // memory.
    if (source.buffer == buffer) source = {};
  }
  ForgetBufferName(*state_, buffer->gl_buffer());
  delete buffer;
}

void Device::Release(IndexBuffer* buffer) {
  if (buffer == nullptr) return;
  if (state_->shadow.indices == buffer) state_->shadow.indices = nullptr;
  // Has to come before the delete, which gives the name back to GL.
  ForgetBufferName(*state_, buffer->gl_buffer());
  delete buffer;
}

void Device::Release(VertexDeclaration* declaration) {
  if (declaration == nullptr) return;
  StateCache& s = *state_;
  for (auto it = s.fvf_declarations.begin(); it != s.fvf_declarations.end(); ++it) {
    if (it->second == declaration) {
      // A cached entry left behind would let SetFVF hand out a deleted declaration. Erasing
      // invalidates the iterator, hence the break.
      s.fvf_declarations.erase(it);
      break;
    }
  }
  if (s.shadow.declaration == declaration) SetVertexDeclaration(nullptr);
  // The name is read while the declaration still exists, to drop its record before GL can reuse
  // it.
  const unsigned vao = declaration->gl_vertex_array();
  s.applied.vaos.erase(vao);
  // Deleting the bound vertex array makes GL fall back to array 0, so the recorded binding no
  // longer holds.
  if (s.applied.vertex_array == vao) s.applied.vertex_array_known = false;
  delete declaration;
}

void Device::Release(OcclusionQuery* query) {
  if (query == nullptr) return;
  // A running query is ended first; otherwise active_query would point at freed memory and
  // BeginQuery would refuse all later queries.
  if (state_->active_query == query) EndQuery(query);
  delete query;
}

}  // namespace kelvo::gfx

// Draws: each checks that every vertex and index it would read lies inside its buffer
// before anything reaches GL, then applies the shadowed state and binds the vertex input.
#include <epoxy/gl.h>

#include <algorithm>
#include <string>

#include "platform/gfx/device.h"
#include "platform/gfx/device_state.h"
#include "platform/gfx/device_vertex_format.h"

namespace kelvo::gfx {
namespace {

#ifdef NDEBUG
// Carries out Direct3D-style draw calls in a fixed order: count the elements, reject what cannot
// be drawn, call PrepareDraw, bind the vertex input, issue the draw and collect GL errors.
// DrawPrimitive and DrawIndexedPrimitive read the streams held in the shadow, while
// DrawPrimitiveUP first uploads the caller's memory. They share the StateCache: its shadow says
// what is wanted, and its applied part remembers what GL was last given, so repeated bindings are
// skipped. A call rejected as invalid returns before PrepareDraw and leaves both parts as they
// were.
constexpr bool kCheckGlErrors = false;
#else
constexpr bool kCheckGlErrors = true;
#endif

// Vertices (or indices) a draw of this many primitives reads; false for an unknown type.
bool ElementCount(PrimitiveType type, uint32_t primitives, uint64_t* count, GLenum* mode) {
  // Widened to 64 bits so the products below cannot wrap: 0x60000000 listed triangles need
  // 0x120000000 vertices, which no longer fits in 32 bits.
  const uint64_t n = primitives;
  switch (type) {
    case PrimitiveType::PointList:
      *count = n, *mode = GL_POINTS;
      return true;
    case PrimitiveType::LineList:
      *count = 2 * n, *mode = GL_LINES;
      return true;
    case PrimitiveType::LineStrip:
      *count = n + 1, *mode = GL_LINE_STRIP;
      return true;
    case PrimitiveType::TriangleList:
      *count = 3 * n, *mode = GL_TRIANGLES;
      return true;
    case PrimitiveType::TriangleStrip:
      *count = n + 2, *mode = GL_TRIANGLE_STRIP;
      return true;
    case PrimitiveType::TriangleFan:
      *count = n + 2, *mode = GL_TRIANGLE_FAN;
      return true;
  }
  // Reached when some other number was cast to the enum; count and mode then keep the caller's
  // values.
  return false;
}

// Whether vertices first..last (inclusive) of every stream the declaration reads lie
// inside the bound buffers.
bool StreamsCover(const Shadow& sh, const DeclarationReach& reach, int64_t first, int64_t last) {
  // A negative base vertex can push the range below zero, so this has to come before last is cast
  // to unsigned.
  if (first < 0 || last < first) return false;
  for (int i = 0; i < kMaxStreams; ++i) {
    // The shift binds tighter than the &, so this tests bit i; a stream the declaration does not
    // read may stay unbound.
    if (!(reach.streams & 1u << i)) continue;
    const StreamSource& src = sh.streams[i];
    if (src.buffer == nullptr || src.stride == 0) return false;
    // The last vertex needs only the bytes its elements reach, not a whole stride: offset 0, last
    // 2, stride 24 and reach 16 give 0 + 48 + 16 = 64, so a 64-byte buffer is enough.
    const uint64_t end = src.offset + static_cast<uint64_t>(last) * src.stride + reach.end[i];
    if (end > src.buffer->size()) return false;
  }
  return true;
}

void BindVertexArray(StateCache& s, DeviceStats& stats, unsigned vao) {
  if (s.applied.vertex_array_known && s.applied.vertex_array == vao) return;
  glBindVertexArray(vao);
  s.applied.vertex_array = vao;
  s.applied.vertex_array_known = true;
  ++stats.gl_state_calls;
}

// Skips the GL call only if buffer, offset and stride all match the record for this vertex array.
// While vb.known is false the record proves nothing, so the call goes out even when the values
// happen to match.
void BindStream(VaoBindings& vb, DeviceStats& stats, unsigned vao, int stream, unsigned buffer,
                uint32_t offset, uint32_t stride) {
  if (vb.known && vb.buffer[stream] == buffer && vb.offset[stream] == offset &&
      vb.stride[stream] == stride) {
    return;
  }
  glVertexArrayVertexBuffer(vao, static_cast<GLuint>(stream), buffer, offset,
                            static_cast<GLsizei>(stride));
  vb.buffer[stream] = buffer;
  vb.offset[stream] = offset;
  vb.stride[stream] = stride;
  ++stats.gl_state_calls;
}

// Binds the declaration's vertex array with the shadow's streams (and index buffer).
void BindVertexInput(StateCache& s, DeviceStats& stats, const DeclarationReach& reach,
                     const IndexBuffer* indices) {
  const unsigned vao = s.shadow.declaration->gl_vertex_array();
  BindVertexArray(s, stats, vao);
  // Looking up a vertex array not yet in the map adds an entry with known false, so its first draw
  // sends every binding it needs.
  VaoBindings& vb = s.applied.vaos[vao];
  if (!vb.known) vb = VaoBindings{};  // every binding below is then sent again
  for (int i = 0; i < kMaxStreams; ++i) {
    if (!(reach.streams & 1u << i)) continue;
    const StreamSource& src = s.shadow.streams[i];
    BindStream(vb, stats, vao, i, src.buffer->gl_buffer(), src.offset, src.stride);
  }
  // GL keeps the element buffer inside the vertex array object, hence a record per array. A draw
  // without indices leaves that binding alone.
  if (indices != nullptr && (!vb.known || vb.element_buffer != indices->gl_buffer())) {
    glVertexArrayElementBuffer(vao, indices->gl_buffer());
    vb.element_buffer = indices->gl_buffer();
    ++stats.gl_state_calls;
  }
  // Set last, because BindStream and the index buffer test above still need the old value to
  // decide whether to send.
  vb.known = true;
}

void CheckGlErrorsAfterDraw(StateCache& s) {
  if (!kCheckGlErrors) return;
  GLenum error = glGetError();
  if (error == GL_NO_ERROR) return;
  // GL may hold several error flags and each glGetError call clears one, so they are drained here;
  // a leftover would be blamed on the next draw.
  for (; error != GL_NO_ERROR; error = glGetError()) ++s.gl_errors;
  ReportOnce(s, "GL error after a draw (" + std::to_string(s.gl_errors) + " so far)");
}

}  // namespace

Result Device::DrawPrimitive(PrimitiveType type, uint32_t start_vertex, uint32_t primitive_count) {
  uint64_t count = 0;
  GLenum mode = GL_POINTS;
  if (!ElementCount(type, primitive_count, &count, &mode)) return kInvalidCall;
  // An early exit is needed because a strip of zero primitives would still count one or two
  // vertices.
  if (primitive_count == 0) return kOk;
  StateCache& s = *state_;
  // (A lambda here shares the device's access to the buffers' lock flag.)
  const auto locked = [&s](const DeclarationReach& r) {
    for (int i = 0; i < kMaxStreams; ++i) {
      const VertexBuffer* b = s.shadow.streams[i].buffer;
      if ((r.streams & 1u << i) && b != nullptr && b->locked_) return true;
    }
    return false;
  };
  if (s.shadow.declaration == nullptr) return kInvalidCall;
  const DeclarationReach reach = ReachOf(s.shadow.declaration->elements());
  if (locked(reach)) return kInvalidCall;
  const int64_t first = start_vertex;
  // The range is inclusive: start 4 with two listed triangles gives count 6 and vertices 4 to 9.
  if (!StreamsCover(s.shadow, reach, first, first + static_cast<int64_t>(count) - 1)) {
    return kInvalidCall;
  }
  if (!PrepareDraw()) return kFail;
  BindVertexInput(s, stats_, reach, nullptr);
  glDrawArrays(mode, static_cast<GLint>(start_vertex), static_cast<GLsizei>(count));
  ++stats_.draws;
  CheckGlErrorsAfterDraw(s);
  return kOk;
}

Result Device::DrawIndexedPrimitive(PrimitiveType type, int32_t base_vertex, uint32_t, uint32_t,
                                    uint32_t start_index, uint32_t primitive_count) {
  uint64_t count = 0;
  GLenum mode = GL_POINTS;
  if (!ElementCount(type, primitive_count, &count, &mode)) return kInvalidCall;
  if (primitive_count == 0) return kOk;
  StateCache& s = *state_;
  // (A lambda here shares the device's access to the buffers' lock flag.)
  const auto locked = [&s](const DeclarationReach& r) {
    for (int i = 0; i < kMaxStreams; ++i) {
      const VertexBuffer* b = s.shadow.streams[i].buffer;
      if ((r.streams & 1u << i) && b != nullptr && b->locked_) return true;
    }
    return false;
  };
  const IndexBuffer* indices = s.shadow.indices;
  // The lock test comes before the indices are read below, so a buffer still being written is
  // never scanned.
  if (s.shadow.declaration == nullptr || indices == nullptr || indices->locked_) {
    return kInvalidCall;
  }
  // Added in 64 bits so a large start_index cannot wrap past the test. Start 6 with two listed
  // triangles needs 6 + 6 = 12 indices.
  if (static_cast<uint64_t>(start_index) + count > indices->count()) return kInvalidCall;
  // The vertex range comes from the indices themselves: min_index and num_vertices are
  // only hints and a wrong hint must not let a draw read past a buffer.
  const uint16_t* begin = indices->data() + start_index;
  // The range holds at least one index because zero primitives returned earlier; otherwise low and
  // high could not be dereferenced. The scan costs time in proportion to count on each draw.
  const auto [low, high] = std::minmax_element(begin, begin + count);
  const DeclarationReach reach = ReachOf(s.shadow.declaration->elements());
  if (locked(reach)) return kInvalidCall;
  // Signed 64-bit sums let base_vertex be negative: lowest index 5 with base -5 starts at vertex
  // 0, while index 3 gives -2 and is refused.
  if (!StreamsCover(s.shadow, reach, static_cast<int64_t>(*low) + base_vertex,
                    static_cast<int64_t>(*high) + base_vertex)) {
    return kInvalidCall;
  }
  if (!PrepareDraw()) return kFail;
  BindVertexInput(s, stats_, reach, indices);
  // With an element buffer bound, GL takes the pointer argument as a byte offset, so index 6
  // becomes 12.
  const auto offset = static_cast<uintptr_t>(start_index) * sizeof(uint16_t);
  glDrawElementsBaseVertex(mode, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(offset), base_vertex);
  ++stats_.draws;
  CheckGlErrorsAfterDraw(s);
  return kOk;
}

// The vertices go through the device's stream buffer; afterwards stream 0 is unset, as
// Direct3D leaves it.
Result Device::DrawPrimitiveUP(PrimitiveType type, uint32_t primitive_count, const void* vertices,
                               uint32_t stride) {
  uint64_t count = 0;
  GLenum mode = GL_POINTS;
  if (!ElementCount(type, primitive_count, &count, &mode)) return kInvalidCall;
  if (primitive_count == 0) return kOk;
  StateCache& s = *state_;
  if (s.shadow.declaration == nullptr || vertices == nullptr || stride == 0) return kInvalidCall;
  const DeclarationReach reach = ReachOf(s.shadow.declaration->elements());
  // The caller's memory stands in for stream 0 alone, so a declaration that reads another stream,
  // or none, is refused. Each vertex must also end within its own stride, as only count times
  // stride bytes are uploaded.
  if (reach.streams != 1u || reach.end[0] > stride) return kInvalidCall;
  const uint64_t bytes = count * stride;
  if (bytes > 0x7FFFFFFFu) return kInvalidCall;
  if (!PrepareDraw()) return kFail;
  glNamedBufferData(s.stream_buffer, static_cast<GLsizeiptr>(bytes), vertices, GL_STREAM_DRAW);
  const unsigned vao = s.shadow.declaration->gl_vertex_array();
  BindVertexArray(s, stats_, vao);
  VaoBindings& vb = s.applied.vaos[vao];
  if (!vb.known) vb = VaoBindings{};
  // The buffer name stays the same between calls, so a repeat with the same vertex array and
  // stride needs no new binding even though glNamedBufferData has replaced the contents.
  BindStream(vb, stats_, vao, 0, s.stream_buffer, 0, stride);
  vb.known = true;
  glDrawArrays(mode, 0, static_cast<GLsizei>(count));
  ++stats_.draws;
  // Only a draw that was issued clears the stream. A later DrawPrimitive that reads stream 0
  // returns kInvalidCall until a buffer is set there again.
  s.shadow.streams[0] = {};
  CheckGlErrorsAfterDraw(s);
  return kOk;
}

}  // namespace kelvo::gfx

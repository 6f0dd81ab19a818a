// Accessor reads: the byte range of every element is checked before it is touched.
#include "kelvo-mesh/gltf/gltf_data.h"

#include <cmath>
#include <cstring>

namespace kelvo::meshio::gltf {
namespace {

// Turns a glTF accessor into a flat array of floats or unsigned integers, throwing BadInput when
// the file's numbers do not add up. ReadFloats and ReadUints find the accessor, check its type and
// hand ReadAll a converter; ReadAll sizes the output, fills it from the buffer view, then lays
// sparse replacements over it. ViewSpan first proves that a view lies inside its buffer, and
// CheckRange that the elements lie inside the view. Component decodes through double, which holds
// a float or a 32-bit integer exactly. No state is kept between calls.
int Components(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 0;
  }
}

// A result of 0 marks a type that ReadAll refuses, so the types listed here and the cases in
// Component must stay the same set.
int ComponentSize(int component_type) {
  switch (component_type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
  }
}

// Bytes [first, first + size) of a buffer view, checked.
struct Span {
  // Borrowed from the model's buffer, so the span is valid only while that buffer lives and is not
  // resized.
  const uint8_t* data = nullptr;
  uint64_t size = 0;
};

Span ViewSpan(const tinygltf::Model& model, int view_index, const std::string& what) {
  // The sign is tested before the cast, because -1 as size_t would turn into a huge index.
  if (view_index < 0 || static_cast<size_t>(view_index) >= model.bufferViews.size()) {
    throw BadInput(what + ": buffer view " + std::to_string(view_index) + " does not exist");
  }
  const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(view_index)];
  if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) {
    throw BadInput(what + ": buffer " + std::to_string(view.buffer) + " does not exist");
  }
  const std::vector<unsigned char>& data = model.buffers[static_cast<size_t>(view.buffer)].data;
  // The length is compared with what remains after the offset, since offset + length could wrap
  // round. With 100 bytes of data, offset 90 and length 20, the test is 20 > 10 and the view is
  // refused.
  if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset) {
    throw BadInput(what + ": buffer view " + std::to_string(view_index) +
                   " reaches past the end of its buffer (missing or short buffer data)");
  }
  return {data.data() + view.byteOffset, view.byteLength};
}

// count elements of element_size bytes, stride apart, from offset: inside the span?
void CheckRange(const Span& span, uint64_t offset, uint64_t stride, uint64_t element_size,
                uint64_t count, const std::string& what) {
  // Has to come before count - 1, which would wrap for an unsigned 0.
  if (count == 0) return;
  const uint64_t last = offset + (count - 1) * stride;  // count and stride are bounded
  // offset is tested by itself because a huge one could wrap the sum into a small last. Example: 3
  // elements of 12 bytes, stride 16, offset 4 give last = 4 + 2 * 16 = 36, so the span must hold
  // 48 bytes; padding after the last element is not required.
  if (offset > span.size || last > span.size || element_size > span.size - last) {
    throw BadInput(what + ": the accessor reaches past the end of its buffer view");
  }
}

// p needs no alignment: 4-byte types are copied with memcpy and 2-byte ones are put together low
// byte first. normalized matters for the 8-bit and 16-bit types alone.
double Component(const uint8_t* p, int component_type, bool normalized) {
  switch (component_type) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? p[0] / 255.0 : p[0];
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      const auto v = static_cast<int8_t>(p[0]);
      // The signed range reaches one step further below zero than above: -128 / 127 is about
      // -1.008 and is clamped to -1, while 127 gives exactly 1.
      return normalized ? std::max(v / 127.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      const unsigned v = p[0] | p[1] << 8;
      return normalized ? v / 65535.0 : v;
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      // The cast to int16_t restores the sign: bytes FF FF make 65535, which becomes -1.
      const auto v = static_cast<int16_t>(p[0] | p[1] << 8);
      return normalized ? std::max(v / 32767.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    default: return 0;
  }
}

// The reference points into the model and must not outlive it.
const tinygltf::Accessor& AccessorAt(const tinygltf::Model& model, int index,
                                     const std::string& what) {
  if (index < 0 || static_cast<size_t>(index) >= model.accessors.size()) {
    throw BadInput(what + ": accessor " + std::to_string(index) + " does not exist");
  }
  return model.accessors[static_cast<size_t>(index)];
}

// Reads the accessor's elements as doubles through convert(component pointer).
template <typename Out, typename Convert>
std::vector<Out> ReadAll(const tinygltf::Model& model, const tinygltf::Accessor& a, int components,
                         size_t max_count, const std::string& what, Convert convert) {
  const int size = ComponentSize(a.componentType);
  if (size == 0) throw BadInput(what + ": unknown component type " + std::to_string(a.componentType));
  // Runs before the allocation below, so a count claimed by the file cannot demand more memory
  // than the caller's limit allows. It also bounds the product in CheckRange.
  if (a.count > max_count) {
    throw BadInput(what + ": " + std::to_string(a.count) + " elements, more than the " +
                   std::to_string(max_count) + " allowed");
  }
  const uint64_t element = static_cast<uint64_t>(size) * static_cast<uint64_t>(components);
  // The zeros are the result for an accessor without a buffer view, and the base that its sparse
  // part then overwrites.
  std::vector<Out> out(a.count * static_cast<size_t>(components), Out{});
  if (a.bufferView >= 0) {
    const Span span = ViewSpan(model, a.bufferView, what);
    const size_t view_stride = model.bufferViews[static_cast<size_t>(a.bufferView)].byteStride;
    // A stride of 0 means tightly packed: a VEC3 of floats then steps 3 * 4 = 12 bytes. An
    // explicit stride below the element size would make elements overlap, so it is refused next.
    const uint64_t stride = view_stride != 0 ? view_stride : element;
    if (stride < element || stride > 256) throw BadInput(what + ": bad byte stride " + std::to_string(stride));
    CheckRange(span, a.byteOffset, stride, element, a.count, what);
    for (size_t i = 0; i < a.count; ++i) {
      const uint8_t* p = span.data + a.byteOffset + i * stride;
      for (int c = 0; c < components; ++c) {
        out[i * static_cast<size_t>(components) + static_cast<size_t>(c)] =
            convert(p + static_cast<size_t>(c * size));
      }
    }
  }
  if (a.sparse.isSparse) {
    const auto n = static_cast<uint64_t>(a.sparse.count < 0 ? 0 : a.sparse.count);
    // n was set to 0 for a negative count, so the negative case needs its own test here.
    if (a.sparse.count < 0 || n > a.count) throw BadInput(what + ": bad sparse count");
    const int index_size = ComponentSize(a.sparse.indices.componentType);
    // Float and the signed types have a valid size, so the size test alone would let them through
    // as indices.
    if (index_size == 0 || a.sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT ||
        a.sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_BYTE ||
        a.sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_SHORT) {
      throw BadInput(what + ": bad sparse index type");
    }
    if (a.sparse.indices.byteOffset < 0 || a.sparse.values.byteOffset < 0) {
      throw BadInput(what + ": bad sparse offset");
    }
    const Span indices = ViewSpan(model, a.sparse.indices.bufferView, what + " (sparse indices)");
    const Span values = ViewSpan(model, a.sparse.values.bufferView, what + " (sparse values)");
    const auto index_offset = static_cast<uint64_t>(a.sparse.indices.byteOffset);
    const auto value_offset = static_cast<uint64_t>(a.sparse.values.byteOffset);
    // Sparse indices and values are read as tightly packed; the byteStride of their views is not
    // consulted.
    CheckRange(indices, index_offset, static_cast<uint64_t>(index_size), static_cast<uint64_t>(index_size), n, what);
    CheckRange(values, value_offset, element, element, n, what);
    for (uint64_t k = 0; k < n; ++k) {
      const auto target = static_cast<uint64_t>(
          Component(indices.data + index_offset + k * static_cast<uint64_t>(index_size),
                    a.sparse.indices.componentType, false));
      // The index is a write position, so it is checked before use: with a count of 10, target 10
      // is already past the end. Order does not matter, and a repeated index keeps its last value.
      if (target >= a.count) throw BadInput(what + ": sparse index out of range");
      const uint8_t* p = values.data + value_offset + k * element;
      for (int c = 0; c < components; ++c) {
        out[target * static_cast<uint64_t>(components) + static_cast<uint64_t>(c)] =
            convert(p + static_cast<size_t>(c * size));
      }
    }
  }
  return out;
}

}  // namespace

// Returns the count as the file states it, without looking at the buffers, so it may be larger
// than the data can back.
size_t AccessorCount(const tinygltf::Model& model, int accessor, const std::string& what) {
  return AccessorAt(model, accessor, what).count;
}

Floats ReadFloats(const tinygltf::Model& model, int accessor, std::initializer_list<int> types,
                  const std::string& what, size_t max_count) {
  const tinygltf::Accessor& a = AccessorAt(model, accessor, what);
  bool allowed = false;
  for (int t : types) allowed = allowed || t == a.type;
  const int components = Components(a.type);
  // components is 0 for a type that a caller allows but Components does not know, such as a 2 x 2
  // matrix.
  if (!allowed || components == 0) throw BadInput(what + ": the accessor has the wrong type");
  Floats out;
  out.components = components;
  bool finite = true;
  // finite is cleared by the first NaN or infinity and stays cleared, so one test after the read
  // covers all values, including base values that a sparse entry later replaces.
  out.values = ReadAll<float>(model, a, components, max_count, what, [&](const uint8_t* p) {
    const auto v = static_cast<float>(Component(p, a.componentType, a.normalized));
    finite = finite && std::isfinite(v);
    return v;
  });
  if (!finite) throw BadInput(what + ": a value is not a finite number (NaN or infinity)");
  return out;
}

std::vector<uint32_t> ReadUints(const tinygltf::Model& model, int accessor, int type,
                                const std::string& what, size_t max_count) {
  const tinygltf::Accessor& a = AccessorAt(model, accessor, what);
  if (a.type != type) throw BadInput(what + ": the accessor has the wrong type");
  if (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
      a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
      a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
    throw BadInput(what + ": wants unsigned integers");
  }
  // normalized is passed as false, so a byte of 255 stays 255 instead of becoming 1.
  return ReadAll<uint32_t>(model, a, Components(type), max_count, what, [&](const uint8_t* p) {
    return static_cast<uint32_t>(Component(p, a.componentType, false));
  });
}

}  // namespace kelvo::meshio::gltf

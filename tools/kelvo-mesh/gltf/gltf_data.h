#pragma once
// Reading glTF accessors with every offset, stride, count and index checked against the
// buffers that hold them, sparse accessors applied, normalised integers scaled, and every
// float finite. Anything that does not hold throws BadInput naming what was being read.

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include <tiny_gltf.h>

namespace kelvo::meshio::gltf {

// Input the import refuses; the message says what and where.
class BadInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Floats {
  int components = 0;        // per element
  std::vector<float> values;  // count × components
  size_t count() const { return components > 0 ? values.size() / static_cast<size_t>(components) : 0; }
  const float* at(size_t i) const { return values.data() + i * static_cast<size_t>(components); }
};

// The accessor as floats; its type must be one of types (TINYGLTF_TYPE_*) and it may hold
// at most max_count elements.
Floats ReadFloats(const tinygltf::Model& model, int accessor, std::initializer_list<int> types,
                  const std::string& what, size_t max_count);
// A scalar or vector accessor of unsigned integers (indices, joints).
std::vector<uint32_t> ReadUints(const tinygltf::Model& model, int accessor, int type,
                                const std::string& what, size_t max_count);
// Elements in the accessor, checked to exist; for limits before anything is read.
size_t AccessorCount(const tinygltf::Model& model, int accessor, const std::string& what);

}  // namespace kelvo::meshio::gltf

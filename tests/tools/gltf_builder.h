#pragma once
// Small glTF 2.0 files written by the tests themselves: accessors over one binary buffer,
// nodes, meshes, skins and animations added as JSON, saved as .gltf (the buffer as a data
// URI, or as a file beside it) or as .glb.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvo::meshio::testing {

class GltfBuilder {
 public:
  GltfBuilder();

  // Float data of type "SCALAR", "VEC2", "VEC3", "VEC4" or "MAT4"; returns the accessor.
  int Floats(const std::vector<float>& values, const std::string& type, bool minmax = false);
  // Unsigned integers (5121 unsigned byte, 5123 unsigned short, 5125 unsigned int).
  int Uints(const std::vector<uint32_t>& values, const std::string& type, int component = 5125);
  // Raw bytes as a buffer view (pictures); returns the view.
  int View(const std::vector<uint8_t>& bytes);

  int Add(const char* array, nlohmann::json item);  // appends, returns its index
  nlohmann::json& doc() { return doc_; }
  // A scene of these root nodes as the default scene.
  void Scene(const std::vector<int>& roots);

  // The file as JSON with the buffer inline (or, with buffer_uri, naming a file).
  std::string Json(const std::string& buffer_uri = "") const;
  std::vector<uint8_t> Glb() const;
  const std::vector<uint8_t>& buffer() const { return bin_; }

 private:
  nlohmann::json doc_;
  std::vector<uint8_t> bin_;
};

std::string Base64(const std::vector<uint8_t>& bytes);
// A PNG of one colour (RGBA) through stb_image_write.
std::vector<uint8_t> SolidPng(int width, int height, uint32_t rgba);

}  // namespace kelvo::meshio::testing

// Arbitrary bytes as a glTF file (binary or JSON) through the whole import: the reader,
// accessors, the node tree, skins, materials and pictures, objects, clips and the graph,
// with the limits lowered so one input stays small and quick. External files are never
// read. A model the import accepts must write an EMD whose objects stay within 16-bit
// indices; nothing may crash or read out of bounds on the way.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kelvo-mesh/gltf/gltf_import.h"
#include "kelvo-mesh/gltf/gltf_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvo::meshio::gltf;
  ImportOptions options;
  options.name = "fuzz";
  options.limits.max_bytes = 8 << 20;
  options.limits.read_files = false;
  options.max_vertices = 200'000;
  options.max_clip_bytes = 8 << 20;
  options.max_clip_ms = 20'000;
  options.max_texture_side = 512;
  options.max_keys = 20'000;
  options.max_morph_values = 1'000'000;
  tinygltf::Model model;
  std::string error;
  std::vector<std::string> warnings;
  if (!LoadMemory(data, size, "", options.limits, &model, &error, &warnings)) return 0;
  ImportResult result;
  if (!ImportModel(model, options, &result, &error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  if (result.files.empty() || result.files.front().name != "fuzz.EMD") std::abort();
  for (const auto& object : result.mesh.objects) {
    for (const auto& subset : object.subsets) {
      for (const auto& t : subset.triangles) {
        for (int32_t v : t.vertex) {
          if (v < 0 || static_cast<size_t>(v) >= object.vertices.size()) std::abort();
        }
      }
    }
  }
  (void)ReportText(result, "out");
  return 0;
}

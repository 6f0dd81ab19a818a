#pragma once
// Reading a glTF 2.0 file (binary .glb or JSON .gltf with its buffers and images) into
// tinygltf's model, with limits: files are refused before they are read when the data
// would pass the limit, and JSON nested deeper than any glTF needs is refused before it
// is parsed. Images keep their encoded bytes (Image::image, as_is set); nothing decodes
// them here.

#include <cstdint>
#include <string>
#include <vector>

#include <tiny_gltf.h>

namespace kelvo::meshio::gltf {

struct LoadLimits {
  uint64_t max_bytes = uint64_t{1} << 30;  // the file and every buffer and image it names
  bool read_files = true;                  // false: external buffers and images are missing
};

// False with a one-line reason in *error. Warnings of the reader go to *warnings.
bool LoadFile(const std::string& path, const LoadLimits& limits, tinygltf::Model* model,
              std::string* error, std::vector<std::string>* warnings);
// The same from memory; base_dir is where external files are looked for.
bool LoadMemory(const uint8_t* data, size_t size, const std::string& base_dir,
                const LoadLimits& limits, tinygltf::Model* model, std::string* error,
                std::vector<std::string>* warnings);

}  // namespace kelvo::meshio::gltf

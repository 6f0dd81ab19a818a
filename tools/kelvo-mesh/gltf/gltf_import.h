#pragma once
// `kelvo-mesh import`: a glTF 2.0 model turned into the saver's files. Everything is
// built in memory first (ImportModel), so input that is refused leaves nothing behind;
// WriteResult then puts the files into a folder, each renamed into place from a
// temporary folder beside them. The conventions (axes, names, what becomes what) are
// described in docs/authoring.md.

#include <cstdint>
#include <string>
#include <vector>

#include "kelvo-mesh/emd_writer.h"
#include "kelvo-mesh/gltf/gltf_load.h"

namespace kelvo::meshio::gltf {

struct ImportOptions {
  std::string name;        // prefix of every file written; required
  double scale = 1;        // multiplies every length
  int fps = 30;            // clip keys a second
  std::string clip_path = "\\Data\\Meshes\\";  // the clips' folder, as the graph names it
  // Limits against files beyond anything sensible; the fuzzer lowers them.
  LoadLimits limits;
  size_t max_vertices = 10'000'000;          // glTF vertices of all mesh instances together
  uint64_t max_clip_bytes = uint64_t{256} << 20;  // one ESA or EFA file
  int32_t max_clip_ms = 3'600'000;
  int max_texture_side = 8192;
  size_t max_keys = 1'000'000;              // keys of one animation channel
  size_t max_morph_values = 20'000'000;     // morph targets x vertices of a primitive
};

struct OutputFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

struct ClipSummary {
  std::string file;
  std::string graph_node;
  int32_t duration_ms = 0;
  size_t keys = 0;
  size_t events = 0;
};

struct ImportReport {
  size_t objects = 0;
  size_t source_vertices = 0;  // EMD vertices (one per distinct position)
  size_t gpu_vertices = 0;     // the saver's vertices (one per distinct position, normal, UVs)
  size_t triangles = 0;
  size_t bones = 0;
  std::vector<std::string> locators;  // in index order
  std::vector<ClipSummary> clips;
  size_t texture_files = 0;
  uint64_t texture_bytes = 0;
  std::vector<std::string> warnings;
};

struct ImportResult {
  EmdMesh mesh;
  std::vector<OutputFile> files;  // NAME.EMD first, then clips, the graph and textures
  ImportReport report;
};

// False, with a one-line reason, for input the import refuses.
bool ImportModel(const tinygltf::Model& model, const ImportOptions& options,
                 ImportResult* result, std::string* error);
bool ImportFile(const std::string& path, const ImportOptions& options, ImportResult* result,
                std::string* error);
// Writes the files into dir (made if missing). False when the disk refuses; files already
// in dir with other names are left alone.
bool WriteResult(const ImportResult& result, const std::string& dir, std::string* error);
std::string ReportText(const ImportResult& result, const std::string& dir);

}  // namespace kelvo::meshio::gltf

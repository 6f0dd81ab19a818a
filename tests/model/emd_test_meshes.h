#pragma once
// Small EMD descriptions shared by the loading tests, and a loader on a device-less pool.

#include <cstdint>
#include <memory>
#include <vector>

#include "kelvo-mesh/emd_writer.h"
#include "model/emd_model.h"
#include "render/render_device.h"
#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"

namespace kelvo::model::testing {

using Bytes = std::vector<uint8_t>;

// One of everything: a material with texture "t", bone "b", locator "l", object "o" with
// one vertex (one influence, one normal, one UV) and a subset of one triangle with one
// UV set. Written as 0x0306 it is exactly 226 bytes.
meshio::EmdMesh OneOfEach(uint16_t version);

// A vertex with the given normals, one UV channel of the given UVs, no influences.
meshio::EmdVertex Vertex(math::Vec3 position, std::vector<math::Vec3> normals,
                         std::vector<meshio::EmdUv> uvs);

// Models loaded through a pool and texture library without a graphics device: buffers get
// ids but no storage, textures are never loaded.
class DevicelessLoader {
 public:
  DevicelessLoader() { pool.Setup(nullptr); }
  std::unique_ptr<TEMDModel> Load(const Bytes& bytes, const char* path = "Data\\Meshes\\m.EMD");

  render::TRenderDevice device;
  render::TVertexBufferPool pool{&device};
  render::TTextureLibrary textures{device};
};

}  // namespace kelvo::model::testing

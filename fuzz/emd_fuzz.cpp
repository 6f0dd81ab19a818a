// Arbitrary bytes as an EMD model on a pool and texture library without a device: a
// refused file leaves the model empty; a loaded one has every index inside its lists and
// GPU vertex counts that match its corners.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "model/emd_model.h"

namespace {

using kelvo::model::TEMDModel;
using kelvo::model::TEMDObject;

bool InRange(int32_t index, size_t size) {
  return index >= -1 && (index < 0 || static_cast<size_t>(index) < size);
}

bool ObjectIsConsistent(const TEMDObject& o, size_t materials) {
  size_t corners = 0;
  for (const auto& v : o.vertices) {
    for (const auto& c : v.corners) {
      if (!InRange(c.normal, v.normals.size())) return false;
      if (c.uv0 >= 0 && (v.uv_channels.empty() || !InRange(c.uv0, v.uv_channels[0].size()))) {
        return false;
      }
      if (c.uv1 >= 0 && (v.uv_channels.size() < 2 || !InRange(c.uv1, v.uv_channels[1].size()))) {
        return false;
      }
    }
    corners += v.corners.size();
  }
  if (o.gpu_vertex_count != 0 && static_cast<size_t>(o.gpu_vertex_count) != corners) return false;
  for (const auto& s : o.subsets) {
    if (!InRange(s.material, materials)) return false;
    if (s.corner_indices.size() != s.vertex_indices.size()) return false;
    for (size_t t = 0; t < s.vertex_indices.size(); ++t) {
      for (size_t j = 0; j < 3; ++j) {
        const int32_t v = s.vertex_indices[t][j];
        if (!InRange(v, o.vertices.size())) return false;
        if (v >= 0 &&
            !InRange(s.corner_indices[t][j], o.vertices[static_cast<size_t>(v)].corners.size())) {
          return false;
        }
      }
    }
  }
  return true;
}

struct Context {
  Context() {
    pool.Setup(nullptr);
    // Texture names from the input must not reach the disk: look them up in no archive.
    textures.SetArchive(TArchiveBlock{});
    textures.SetUseArchive(true);
  }
  kelvo::render::TRenderDevice device;
  kelvo::render::TVertexBufferPool pool{&device};
  kelvo::render::TTextureLibrary textures{device};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Context context;
  const std::vector<uint8_t> bytes(data, data + size);
  TEMDModel model(context.pool, context.textures);
  const bool loaded = model.Load("Data\\Meshes\\fuzz.EMD", &bytes);
  context.pool.Release();
  if (!loaded) {
    if (model.object_count() != 0 || model.material_count() != 0 || model.bone_count() != 0) {
      std::abort();
    }
    return 0;
  }
  if (model.palette.size() != model.bones.size()) std::abort();
  for (const auto& m : model.materials) {
    if (m.texture_count < 0 || m.texture_count > kelvo::model::kMaxMaterialTextures) std::abort();
  }
  for (const auto& l : model.locators) {
    if (!InRange(l.index, model.bones.size())) std::abort();
  }
  for (const auto& o : model.objects) {
    if (!ObjectIsConsistent(o, model.materials.size())) std::abort();
  }
  return 0;
}

/*
 * Builds small meshes for the EMD writer and loads written bytes into models without a device.
 */
#include "model/emd_test_meshes.h"

namespace kelvo::model::testing {

meshio::EmdMesh OneOfEach(uint16_t version) {
  meshio::EmdMesh mesh;
  mesh.version = version;
  mesh.materials.push_back({{}, 1, 1, {"t"}});
  mesh.bones.push_back({"b", -1, {}, {}});
  mesh.locators.push_back({"l", 0, {}, {}});
  meshio::EmdVertex v = Vertex({1, 2, 3}, {{0, 1, 0}}, {{0.5f, 0.25f}});
  // Vertex leaves influences empty, so the one on bone 0 is added here.
  v.influences = {{0, 1.0f}};
  meshio::EmdSubset subset{0, {{{0, 0, 0}, {0, 0, 0}, {{0, 0, 0}}}}};
  mesh.objects.push_back({"o", {v}, {subset}});
  return mesh;
}

meshio::EmdVertex Vertex(math::Vec3 position, std::vector<math::Vec3> normals,
                         std::vector<meshio::EmdUv> uvs) {
  meshio::EmdVertex v;
  v.position = position;
  for (const math::Vec3& n : normals) v.normals.push_back({n, {}});
  // An empty list adds no channel at all, not a channel without UVs.
  if (!uvs.empty()) v.uv_channels.push_back(std::move(uvs));
  return v;
}

std::unique_ptr<TEMDModel> DevicelessLoader::Load(const Bytes& bytes, const char* path) {
  auto model = std::make_unique<TEMDModel>(pool, textures);
  // A refused file yields null, and the partly loaded model is destroyed here.
  if (!model->Load(path, &bytes)) return nullptr;
  return model;
}

}  // namespace kelvo::model::testing

#include "nodes/flat_ocean.h"

#include "scene/scene.h"

namespace kelvo::scene {

void TNode_FlatOcean::Init() {
  TScene::Instance().AddDrawEntry(this, &TNode::Render, kDrawLevel);
  orderKey = kDrawLevel;
  vertexCount = 25;
  triangleCount = 32;
  // The shader path's cube map; without shader support the device work leaves it unset.
  CopyText(cubemap.fileName, kTextureTextCapacity, "cubemap.dds");
  CopyText(cubemap.path, kTextureTextCapacity, "Data/Textures/");
  // Mirror targets, buffers, the grid, the fixed path's texture and the normal-map
  // generator are set up here once the device work exists.
}

}  // namespace kelvo::scene

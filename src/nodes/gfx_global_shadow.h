#pragma once
// TNode_GFX_GlobalTerraShadow ("GlobalShadow" GFX): a picture stretched over the whole
// terrain that multiplies what is drawn there. Nothing renders into it at run time; it
// starts white, which leaves the terrain as it is.

#include <cstdint>
#include <vector>

#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"
#include "scene/node.h"

namespace kelvo::scene {

class TNode_Terra;

class TNode_GFX_GlobalTerraShadow : public TNode_GFX {
 public:
  static constexpr int kTextureSize = 1024;

  void AttachTo(TNode* owner) override;
  void Detach() override;
  void Render() override;
  // Both triangles of every cell; uv = (column / NumX, row / NumZ) of each sample.
  static std::vector<render::TLitVertex> BuildVertices(const TNode_Terra& terra);

  render::TTextureRef targets[2];
  render::TTextureRef depth;
  int buffer = -1;
  uint32_t triangles = 0;
};

class TNode_GFX_GlobalTerra_Desc : public TGfxDescOf<TNode_GFX_GlobalTerraShadow> {
 public:
  TNode_GFX_GlobalTerra_Desc();
  const char* TypeName() const override { return "GlobalShadow"; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\GFX_GlobalTerraShadow_GUI.txt";
  }
};

}  // namespace kelvo::scene

#pragma once
// TNode_GFX_TerraDecal ("Decals" GFX): terrain decals.

#include <vector>

#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"
#include "scene/node.h"

namespace kelvo::scene {

class TNode_Terra;

class TNode_GFX_TerraDecal : public TNode_GFX {
 public:
  static constexpr int kTexNameCapacity = 128;

  struct TDecal {
    float x = 0;  // centre on the ground
    float z = 0;
    float dx = 0;  // size along the decal's own axes
    float dz = 0;
    float angle = 0;  // degrees
    float alpha = 1.0f;
    char texName[kTexNameCapacity] = {};  // in "Data/Textures/Decals/"
    render::TTextureRef texture;
    float height = 0;  // the ground under the centre
    int buffer = -1;
    uint32_t triangles = 0;
  };

  void AttachTo(TNode* owner) override;
  void Detach() override;
  void Update(float dt) override;
  void Render() override;
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;
  // The ground's triangles under the decal, textured by the decal's square; empty for a
  // decal of no size or one wholly off the terrain.
  static std::vector<render::TLitVertex> BuildVertices(const TNode_Terra& terra,
                                                       const TDecal& decal);

  std::vector<TDecal> decals;
  int rebuildCounter = 0;  // the decals' vertices are rebuilt while above 0

 private:
  // All decals of one GFX together cover at most this many vertices.
  static constexpr size_t kMaxVertices = size_t{1} << 20;
  void Rebuild(const TNode_Terra& terra);
  bool overBudgetLogged_ = false;
};

class TNode_GFX_TerraDecal_Desc : public TGfxDescOf<TNode_GFX_TerraDecal> {
 public:
  TNode_GFX_TerraDecal_Desc();
  const char* TypeName() const override { return "Decals"; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\GFX_TerraDecal_GUI.txt";
  }
};

}  // namespace kelvo::scene

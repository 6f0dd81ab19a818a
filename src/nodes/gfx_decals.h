#pragma once
// TNode_GFX_TerraDecal ("Decals" GFX): terrain decals.

#include <vector>

#include "scene/node.h"

namespace kelvo::scene {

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
  };

  void AttachTo(TNode* owner) override;
  void Detach() override;
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;

  std::vector<TDecal> decals;
  int rebuildCounter = 0;  // the decals' vertices are rebuilt while above 0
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

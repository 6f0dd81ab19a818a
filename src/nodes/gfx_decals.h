#pragma once
// TNode_GFX_TerraDecal ("Decals" GFX): terrain decals.

#include "scene/node.h"

namespace kelvo::scene {

class TNode_GFX_TerraDecal : public TNode_GFX {
 public:
  void AttachTo(TNode* owner) override;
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

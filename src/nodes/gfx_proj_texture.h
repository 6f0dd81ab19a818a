#pragma once
// TNode_GFX_OceanProj ("ProjTexture" GFX): a texture projected onto the ocean.

#include "scene/node.h"

namespace kelvo::scene {

class TNode_GFX_OceanProj : public TNode_GFX {
 public:
  void AttachTo(TNode* owner) override;
};

class TNode_GFX_OceanProj_Desc : public TGfxDescOf<TNode_GFX_OceanProj> {
 public:
  TNode_GFX_OceanProj_Desc();
  const char* TypeName() const override { return "ProjTexture"; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\GFX_OceanProj_GUI.txt";
  }
};

}  // namespace kelvo::scene

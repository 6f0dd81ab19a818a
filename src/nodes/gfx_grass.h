#pragma once
// TNode_GFX_TerraGrass ("Grass" GFX): terrain grass.

#include "scene/node.h"

namespace kelvo::scene {

class TNode_GFX_TerraGrass : public TNode_GFX {
 public:
  void AttachTo(TNode* owner) override;
};

class TNode_GFX_TerraGrass_Desc : public TGfxDescOf<TNode_GFX_TerraGrass> {
 public:
  TNode_GFX_TerraGrass_Desc();
  const char* TypeName() const override { return "Grass"; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\GFX_TerraGrass_GUI.txt";
  }
};

}  // namespace kelvo::scene

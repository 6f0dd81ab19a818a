#pragma once
// TNode_GFX_GlobalTerraShadow ("GlobalShadow" GFX): the terrain's global shadow.

#include "scene/node.h"

namespace kelvo::scene {

class TNode_GFX_GlobalTerraShadow : public TNode_GFX {
 public:
  void AttachTo(TNode* owner) override;
  void Detach() override;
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

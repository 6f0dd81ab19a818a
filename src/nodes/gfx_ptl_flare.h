#pragma once
// TNode_GFX_PL_Flare ("PtL Flare" GFX): a flare at a point light.

#include "scene/node.h"

namespace kelvo::scene {

class TNode_GFX_PL_Flare : public TNode_GFX {
 public:
  void AttachTo(TNode* owner) override;
};

class TNode_GFX_PL_Flare_Desc : public TGfxDescOf<TNode_GFX_PL_Flare> {
 public:
  TNode_GFX_PL_Flare_Desc();
  const char* TypeName() const override { return "PtL Flare"; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\GFX_PL_Flare_GUI.txt";
  }
};

}  // namespace kelvo::scene

#pragma once
// TNode_GFX_TerraHide ("TerraHide" GFX): hides parts of a terrain.

#include "scene/node.h"

namespace kelvo::scene {

class TNode_GFX_TerraHide : public TNode_GFX {
 public:
  // The terrain's own draw entries are skipped while this is attached.
  void AttachTo(TNode* owner) override;
  void Detach() override;
};

class TNode_GFX_TerraHide_Desc : public TGfxDescOf<TNode_GFX_TerraHide> {
 public:
  TNode_GFX_TerraHide_Desc();
  const char* TypeName() const override { return "TerraHide"; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\GFX_TerraHide_GUI.txt";
  }
};

}  // namespace kelvo::scene

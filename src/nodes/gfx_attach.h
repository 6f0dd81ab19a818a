#pragma once
// TNode_GFX_Attach ("Attach" GFX): attaches its owner to another model's locator.

#include "scene/node.h"

namespace kelvo::scene {

class TNode_GFX_Attach : public TNode_GFX {
 public:
  void AttachTo(TNode* owner) override;
};

class TNode_GFX_Attach_Desc : public TGfxDescOf<TNode_GFX_Attach> {
 public:
  TNode_GFX_Attach_Desc();
  const char* TypeName() const override { return "Attach"; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\GFX_Attach_GUI.txt";
  }
};

}  // namespace kelvo::scene

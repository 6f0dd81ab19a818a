#pragma once
// TNode_GFX_Reflection ("Reflection" GFX): draws its owner mirrored in the ocean.

#include "scene/node.h"

namespace kelvo::scene {

class TNode_GFX_Reflection : public TNode_GFX {
 public:
  void AttachTo(TNode* owner) override;
};

class TNode_GFX_Reflection_Desc : public TGfxDescOf<TNode_GFX_Reflection> {
 public:
  TNode_GFX_Reflection_Desc();
  const char* TypeName() const override { return "Reflection"; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\GFX_Reflection_GUI.txt";
  }
};

}  // namespace kelvo::scene

#pragma once
// TNode_GFX_PerPixelLighting ("DynamicLghting" GFX): per-pixel lighting of a model.

#include "scene/node.h"

namespace kelvo::scene {

class TNode_GFX_PerPixelLighting : public TNode_GFX {
 public:
  // Takes over drawing the host model.
  void AttachTo(TNode* owner) override;
  void Detach() override;
};

class TNode_GFX_PerPixelLighting_Desc : public TGfxDescOf<TNode_GFX_PerPixelLighting> {
 public:
  TNode_GFX_PerPixelLighting_Desc();
  const char* TypeName() const override { return "DynamicLghting"; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\GFX_PerPixelLighting_GUI.txt";
  }
};

}  // namespace kelvo::scene

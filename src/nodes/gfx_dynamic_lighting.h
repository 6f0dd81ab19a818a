#pragma once
// TNode_GFX_PerPixelLighting ("DynamicLghting" GFX): takes over drawing its host model and
// lights it with "DynamicLighting": the scene's first ambient light (or the host's own
// colour when there is none) plus up to four direction lights, looked up at every draw.

#include "scene/node.h"

namespace kelvo::scene {

class TNode_GFX_PerPixelLighting : public TNode_GFX {
 public:
  // Draw entry at level 10; the host's own entry is skipped while attached.
  void AttachTo(TNode* owner) override;
  void Detach() override;
  void Render() override;

 private:
  bool missingEffectLogged_ = false;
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

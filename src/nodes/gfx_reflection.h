#pragma once
// TNode_GFX_Reflection ("Reflection" GFX): a marker without settings. Its owner joins the
// node group "ReflectedGeometry", whose members the ocean types draw into their mirror
// images; the GFX itself never draws.

#include "scene/node.h"

namespace kelvo::scene {

inline constexpr const char* kReflectedGeometryGroup = "ReflectedGeometry";

class TNode_GFX_Reflection : public TNode_GFX {
 public:
  void AttachTo(TNode* owner) override;
  void Detach() override;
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

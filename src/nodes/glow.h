#pragma once
// TNode_PostEff_Glow ("Glow"): the glow post-effect control.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_PostEff_Glow : public TNode {
 public:
  void Init() override;
};

class TNode_PostEff_Glow_Desc : public TNodeDescOf<TNode_PostEff_Glow> {
 public:
  const char* TypeName() const override { return "Glow"; }
  bool DrawsInPlay() const override { return false; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\PostEff_Glow_GUI.txt";
  }
  const char* Category() const override { return "PostProcess"; }
  const char* DisplayName() const override { return "Glow"; }
};

}  // namespace kelvo::scene

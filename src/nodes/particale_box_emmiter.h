#pragma once
// TNode_ParticaleBoxEmmiter ("ParticaleBoxEmmiter"): a particle emitter filling a box.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_ParticaleBoxEmmiter : public TNode {
 public:
  void Init() override;
};

class TNode_ParticaleBoxEmmiter_Desc : public TNodeDescOf<TNode_ParticaleBoxEmmiter> {
 public:
  const char* TypeName() const override { return "ParticaleBoxEmmiter"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return true; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\ParticaleBoxEmmiter_GUI.txt";
  }
  const char* Category() const override { return "Particals"; }
  const char* DisplayName() const override { return "Box"; }
};

}  // namespace kelvo::scene

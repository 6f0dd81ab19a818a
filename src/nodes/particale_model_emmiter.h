#pragma once
// TNode_ParticaleModelEmmiter ("ParticaleModelEmmiter"): a mesh-particle emitter at a point.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_ParticaleModelEmmiter : public TNode {
 public:
  void Init() override;
};

class TNode_ParticaleModelEmmiter_Desc : public TNodeDescOf<TNode_ParticaleModelEmmiter> {
 public:
  const char* TypeName() const override { return "ParticaleModelEmmiter"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\ParticaleModelEmmiter_GUI.txt";
  }
  const char* Category() const override { return "Particals"; }
  const char* DisplayName() const override { return "EMD Point"; }
};

}  // namespace kelvo::scene

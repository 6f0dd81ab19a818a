#pragma once
// TNode_ParticaleEmmiter ("ParticaleEmmiter"): a particle emitter at a point.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_ParticaleEmmiter : public TNode {
 public:
  void Init() override;
};

class TNode_ParticaleEmmiter_Desc : public TNodeDescOf<TNode_ParticaleEmmiter> {
 public:
  const char* TypeName() const override { return "ParticaleEmmiter"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\ParticaleEmmiter_GUI.txt";
  }
  const char* Category() const override { return "Particals"; }
  const char* DisplayName() const override { return "Point"; }
};

}  // namespace kelvo::scene

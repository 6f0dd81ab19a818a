#pragma once
// TNode_DualTriger ("DualTriger"): a trigger stepping through targets.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_DualTriger : public TNode {
 public:
  void Init() override;
};

class TNode_DualTriger_Desc : public TNodeDescOf<TNode_DualTriger> {
 public:
  const char* TypeName() const override { return "DualTriger"; }
  bool DrawsInPlay() const override { return false; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\DualTriger_GUI.txt";
  }
  const char* Category() const override { return "Logic"; }
  const char* DisplayName() const override { return "DualTriger"; }
};

}  // namespace kelvo::scene

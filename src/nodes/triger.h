#pragma once
// TNode_Triger ("Triger"): a trigger sending commands after a delay.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_Triger : public TNode {
 public:
  void Init() override;
};

class TNode_Triger_Desc : public TNodeDescOf<TNode_Triger> {
 public:
  const char* TypeName() const override { return "Triger"; }
  bool DrawsInPlay() const override { return false; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\Triger_GUI.txt"; }
  const char* Category() const override { return "Logic"; }
  const char* DisplayName() const override { return "Triger"; }
};

}  // namespace kelvo::scene

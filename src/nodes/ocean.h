#pragma once
// TNode_Ocean ("Ocean"): the animated ocean.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_Ocean : public TNode {
 public:
  void Init() override;
};

class TNode_Ocean_Desc : public TNodeDescOf<TNode_Ocean> {
 public:
  const char* TypeName() const override { return "Ocean"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\Ocean_GUI.txt"; }
  const char* Category() const override { return "Enviroment"; }
  const char* DisplayName() const override { return "Ocean"; }
};

}  // namespace kelvo::scene

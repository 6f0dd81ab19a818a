#pragma once
// TNode_Sun ("Sun"): the sun.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_Sun : public TNode {
 public:
  void Init() override;
};

class TNode_Sun_Desc : public TNodeDescOf<TNode_Sun> {
 public:
  const char* TypeName() const override { return "Sun"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\Sun_GUI.txt"; }
  const char* Category() const override { return "Enviroment"; }
  const char* DisplayName() const override { return "Sun"; }
};

}  // namespace kelvo::scene

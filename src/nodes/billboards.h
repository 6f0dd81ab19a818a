#pragma once
// TNode_BillBoards ("BillBoards"): camera-facing billboard sets.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_BillBoards : public TNode {
 public:
  void Init() override;
};

class TNode_BillBoards_Desc : public TNodeDescOf<TNode_BillBoards> {
 public:
  const char* TypeName() const override { return "BillBoards"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\BillBoards_GUI.txt";
  }
  const char* Category() const override { return "Geometry"; }
  const char* DisplayName() const override { return "BillBoards"; }
};

}  // namespace kelvo::scene

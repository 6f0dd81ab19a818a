#pragma once
// TNode_Model ("Model"): an animated EMD model.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_Model : public TNode {
 public:
  void Init() override;
};

class TNode_Model_Desc : public TNodeDescOf<TNode_Model> {
 public:
  const char* TypeName() const override { return "Model"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return true; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\Model_GUI.txt"; }
  const char* Category() const override { return "Geometry"; }
  const char* DisplayName() const override { return "Model"; }
};

}  // namespace kelvo::scene

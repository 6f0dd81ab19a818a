#pragma once
// TNode_DirectionLight ("DirectionLight"): a directional light.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_DirectionLight : public TNode {
 public:
  void Init() override;
};

class TNode_DirectionLight_Desc : public TNodeDescOf<TNode_DirectionLight> {
 public:
  const char* TypeName() const override { return "DirectionLight"; }
  bool DrawsInPlay() const override { return false; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\DirectionLight_GUI.txt";
  }
  const char* Category() const override { return "Lighting"; }
  const char* DisplayName() const override { return "Direction"; }
};

}  // namespace kelvo::scene

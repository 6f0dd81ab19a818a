#pragma once
// TNode_StaticCamera ("StaticCamera"): a fixed camera.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_StaticCamera : public TNode {
 public:
  void Init() override;
};

class TNode_StaticCamera_Desc : public TNodeDescOf<TNode_StaticCamera> {
 public:
  const char* TypeName() const override { return "StaticCamera"; }
  bool DrawsInPlay() const override { return false; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return true; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\StaticCamera_GUI.txt";
  }
  const char* Category() const override { return "Cameras"; }
  const char* DisplayName() const override { return "StaticCamera"; }
};

}  // namespace kelvo::scene

#pragma once
// TNode_SaverController ("SaverController"): the saver controller that runs the cameras.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_SaverController : public TNode {
 public:
  void Init() override;
};

class TNode_SaverController_Desc : public TNodeDescOf<TNode_SaverController> {
 public:
  const char* TypeName() const override { return "SaverController"; }
  const char* RootKind() const override { return "SceneController"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\SaverController_GUI.txt";
  }
  const char* Category() const override { return "Screen Saver"; }
  const char* DisplayName() const override { return "Controller"; }
  // The controller is never cloned.
  TNode* Clone(const TNode& /*source*/) const override { return nullptr; }
};

}  // namespace kelvo::scene

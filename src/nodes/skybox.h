#pragma once
// TNode_SkyBox ("SkyBox"): the sky box.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_SkyBox : public TNode {
 public:
  void Init() override;
};

class TNode_SkyBox_Desc : public TNodeDescOf<TNode_SkyBox> {
 public:
  const char* TypeName() const override { return "SkyBox"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return true; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\SkyBox_GUI.txt"; }
  const char* Category() const override { return "Enviroment"; }
  const char* DisplayName() const override { return "SkyBox"; }
};

}  // namespace kelvo::scene

#pragma once
// TNode_Back2D ("Back2D"): a background picture.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_Back2D : public TNode {
 public:
  void Init() override;
};

class TNode_Back2D_Desc : public TNodeDescOf<TNode_Back2D> {
 public:
  const char* TypeName() const override { return "Back2D"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\Back2D_GUI.txt"; }
  const char* Category() const override { return "PostProcess"; }
  const char* DisplayName() const override { return "Back2D"; }
};

}  // namespace kelvo::scene

#pragma once
// TNode_Clock3D ("Clock3D"): the 3D clock.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_Clock3D : public TNode {
 public:
  void Init() override;
};

class TNode_Clock3D_Desc : public TNodeDescOf<TNode_Clock3D> {
 public:
  const char* TypeName() const override { return "Clock3D"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return true; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\Clock3D_GUI.txt";
  }
  const char* Category() const override { return "Screen Saver"; }
  const char* DisplayName() const override { return "Clock3D"; }
};

}  // namespace kelvo::scene

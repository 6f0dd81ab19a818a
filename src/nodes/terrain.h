#pragma once
// TNode_Terra ("Terrain"): a height-field terrain.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_Terra : public TNode {
 public:
  void Init() override;
};

class TNode_Terra_Desc : public TNodeDescOf<TNode_Terra> {
 public:
  const char* TypeName() const override { return "Terrain"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return true; }
  bool HasRotation() const override { return true; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\Terra_GUI.txt"; }
  const char* Category() const override { return "Geometry"; }
  const char* DisplayName() const override { return "Terrain"; }
};

}  // namespace kelvo::scene

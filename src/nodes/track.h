#pragma once
// TNode_Track ("Track"): a spline track.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_Track : public TNode {
 public:
  void Init() override;
};

class TNode_Track_Desc : public TNodeDescOf<TNode_Track> {
 public:
  const char* TypeName() const override { return "Track"; }
  bool DrawsInPlay() const override { return false; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\Track_GUI.txt"; }
  const char* Category() const override { return "Track"; }
  const char* DisplayName() const override { return "Track"; }
};

}  // namespace kelvo::scene

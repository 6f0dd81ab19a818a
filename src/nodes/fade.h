#pragma once
// TNode_Fade ("Fade"): the full-screen fade.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_Fade : public TNode {
 public:
  void Init() override;
};

class TNode_Fade_Desc : public TNodeDescOf<TNode_Fade> {
 public:
  const char* TypeName() const override { return "Fade"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\Fade_GUI.txt"; }
  const char* Category() const override { return "PostProcess"; }
  const char* DisplayName() const override { return "Fade"; }
};

}  // namespace kelvo::scene

#pragma once
// TNode_Sound ("SFX"): a positional sound effect.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_Sound : public TNode {
 public:
  void Init() override;
};

class TNode_Sound_Desc : public TNodeDescOf<TNode_Sound> {
 public:
  const char* TypeName() const override { return "SFX"; }
  bool DrawsInPlay() const override { return false; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\Sound_GUI.txt"; }
  const char* Category() const override { return "Sound"; }
  const char* DisplayName() const override { return "SFX"; }
};

}  // namespace kelvo::scene

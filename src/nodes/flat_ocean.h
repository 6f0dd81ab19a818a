#pragma once
// TNode_FlatOcean ("FlatOcean"): the flat ocean.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_FlatOcean : public TNode {
 public:
  void Init() override;
};

class TNode_FlatOcean_Desc : public TNodeDescOf<TNode_FlatOcean> {
 public:
  const char* TypeName() const override { return "FlatOcean"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\FlatOcean_GUI.txt";
  }
  const char* Category() const override { return "Enviroment"; }
  const char* DisplayName() const override { return "FlatOcean"; }
};

}  // namespace kelvo::scene

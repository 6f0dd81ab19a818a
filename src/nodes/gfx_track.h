#pragma once
// TNode_GFX_Track ("Track" GFX): moves its owner along a track.

#include "scene/node.h"

namespace kelvo::scene {

class TNode_GFX_Track : public TNode_GFX {
 public:
  void AttachTo(TNode* owner) override;
};

class TNode_GFX_Track_Desc : public TGfxDescOf<TNode_GFX_Track> {
 public:
  TNode_GFX_Track_Desc();
  const char* TypeName() const override { return "Track"; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\GFX_Track_GUI.txt";
  }
};

}  // namespace kelvo::scene

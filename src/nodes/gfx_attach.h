#pragma once
// TNode_GFX_Attach ("Attach" GFX): fixes its owner to a target node (a model, optionally at
// one of its locators, or a camera) with a stored offset, optionally following the
// target's size. The target is looked up by name on each update until found, then kept.

#include "platform/math/matrix.h"
#include "scene/node.h"

namespace kelvo::scene {

class TNode_GFX_Attach : public TNode_GFX {
 public:
  static constexpr int kNameCapacity = 128;

  void AttachTo(TNode* owner) override;
  void Detach() override;
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;
  void Update(float dt) override;
  // The target's rotation with its position in the translation row, or the locator's
  // world matrix for a model target with a locator and a loaded model.
  virtual void TargetMatrix(math::Matrix* out) const;

  math::Matrix Offset;  // owner relative to the target (or locator)
  TNode* target = nullptr;
  char AttachName[kNameCapacity] = {};
  int LocatorIndex = -1;  // -1: the target's own origin
  bool targetIsModel = false;
  bool AttachSize = true;
  float sizeRatio[3] = {1, 1, 1};

 private:
  void FindTarget();
  void StoreSizeRatio();
};

class TNode_GFX_Attach_Desc : public TGfxDescOf<TNode_GFX_Attach> {
 public:
  TNode_GFX_Attach_Desc();
  const char* TypeName() const override { return "Attach"; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\GFX_Attach_GUI.txt";
  }
  void CopySettings(const TNode_GFX& source, TNode_GFX& dest) const override;
};

}  // namespace kelvo::scene

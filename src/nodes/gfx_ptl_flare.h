#pragma once
// TNode_GFX_PL_Flare ("PtL Flare" GFX): a flare at a point light.

#include "scene/node.h"

namespace kelvo::scene {

class TNode_GFX_PL_Flare : public TNode_GFX {
 public:
  static constexpr int kTexNameCapacity = 256;

  void AttachTo(TNode* owner) override;
  void Detach() override;
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;

  char texName[kTexNameCapacity] = "particle.jpg";  // from "Data/Textures/"
  float size = 3.0f;
  bool queriesAvailable = false;
  int queryPair = 0;
  int pixelsTotal = 0;
  int pixelsVisible = 0;
};

class TNode_GFX_PL_Flare_Desc : public TGfxDescOf<TNode_GFX_PL_Flare> {
 public:
  TNode_GFX_PL_Flare_Desc();
  const char* TypeName() const override { return "PtL Flare"; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\GFX_PL_Flare_GUI.txt";
  }
};

}  // namespace kelvo::scene

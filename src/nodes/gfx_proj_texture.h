#pragma once
// TNode_GFX_OceanProj ("ProjTexture" GFX): one or two textures projected straight down
// onto the ocean's waves near the origin, drawn at level 11 after the ocean by re-drawing
// nine of the ocean's own patches (shader path only).

#include "render/texture_library.h"
#include "scene/node.h"

namespace kelvo::scene {

class TNode_GFX_OceanProj : public TNode_GFX {
 public:
  static constexpr int kTextCapacity = 256;

  void AttachTo(TNode* owner) override;
  void Detach() override;
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;
  void Render() override;

  char first_layer_name[kTextCapacity] = {};
  char first_layer_path[kTextCapacity] = {};
  char second_layer_name[kTextCapacity] = {};
  char second_layer_path[kTextCapacity] = {};
  bool use_secondLayer = false;
  float size = 5.0f;  // world units per texture width
  float x = 0;        // projection centre
  float z = 0;
  float angle = 0;  // radians about the vertical axis
  float sec_layer_tile = 1.0f;
  render::TTextureRef firstLayer;
  render::TTextureRef secondLayer;

 private:
  void LoadLayers();
};

class TNode_GFX_OceanProj_Desc : public TGfxDescOf<TNode_GFX_OceanProj> {
 public:
  TNode_GFX_OceanProj_Desc();
  const char* TypeName() const override { return "ProjTexture"; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\GFX_OceanProj_GUI.txt";
  }
};

}  // namespace kelvo::scene

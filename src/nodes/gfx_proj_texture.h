#pragma once
// TNode_GFX_OceanProj ("ProjTexture" GFX): one or two textures projected straight down
// onto the ocean's waves near the origin, drawn at level 11 after the ocean by re-drawing
// nine of the ocean's own patches (shader path only).

#include <array>
#include <cstdint>
#include <vector>

#include "render/texture_library.h"
#include "scene/node.h"

namespace kelvo::scene {

// Where a picture's alpha is not 0, as counts of such texels summed over rectangles: the
// wake decal skips the triangles whose texels are all clear. Without a readable picture
// every triangle inside the picture's square counts.
class TDecalCoverage {
 public:
  // Reads the picture's first level (A8R8G8B8 only); anything else leaves no counts.
  void Build(const render::TTextureRef& picture);
  // Whether a triangle with that range of texture coordinates can show anything.
  bool Any(float u0, float u1, float v0, float v1) const;

 private:
  static constexpr float kReach = 0.02f;  // a filter's reach past the picture's edge
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> counts_;  // (width + 1) x (height + 1), a zero row and column first
};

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
  TDecalCoverage coverage_;
  std::vector<uint16_t> kept_;
  std::array<int, 9> trimmed_{-1, -1, -1, -1, -1, -1, -1, -1, -1};  // one index buffer a patch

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

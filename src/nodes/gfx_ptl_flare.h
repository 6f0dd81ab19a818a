#pragma once
// TNode_GFX_PL_Flare ("PtL Flare" GFX): a camera-facing glow sprite at its point light,
// faded by how much of the light is visible. Visibility comes from two occlusion queries
// around an invisible proxy sphere at the light (all of its pixels, and those that pass
// the depth test); the pairs alternate, so a frame uses the counts of the one before.

#include <cstdint>

#include "model/emd_model.h"
#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"
#include "scene/node.h"

namespace kelvo::scene {

inline constexpr int kFlareVertexCount = 6;

// The sprite for a light at `light` seen through `view`: the corner template turned to
// face the camera, size wide and high, colour bytes (alpha, red, green, blue) all the low
// 8 bits of truncate(k * 255). False, with nothing written, when the light's view-space
// depth is exactly 0.
bool BuildFlareSprite(const math::Matrix& view, math::Vec3 light, float size, float k,
                      render::TLitVertex out[kFlareVertexCount]);

class TNode_GFX_PL_Flare : public TNode_GFX {
 public:
  static constexpr int kTexNameCapacity = 256;

  // Queries (when the device has them), draw entry at level 12, the sprite's buffer, the
  // default texture and the proxy sphere.
  void AttachTo(TNode* owner) override;
  // Removes the entry and frees the queries. (A scene that deletes its GFX without
  // detaching leaves the queries to the device, which frees them when it goes.)
  void Detach() override;
  void Render() override;
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;

  char texName[kTexNameCapacity] = "particle.jpg";  // from "Data/Textures/"
  float size = 3.0f;
  bool queriesAvailable = false;
  int queryPair = 0;
  uint32_t pixelsTotal = 0;
  uint32_t pixelsVisible = 0;
  int queries[2][2] = {{-1, -1}, {-1, -1}};  // per pair: all pixels, visible pixels
  int vertexBuffer = -1;
  render::TTextureRef texture;
  model::TModelHandle proxy;

 private:
  // Issues the current pair, reads the other: visible / total, 0 without pixels.
  float MeasureVisibility(math::Vec3 light);
  void ReleaseQueries();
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

#pragma once
// TNode_FlatOcean ("FlatOcean"): a flat sea of 14 x 14 tiles of 512 units around the
// camera. With shaders it is lit per pixel by the ripple normal map, a sky cube map and a
// mirror image of the reflected geometry drawn just before it; without them the tiles show
// a tinted, animated water texture. All its properties go through its value container.

#include <memory>

#include "ocean/normal_map_gen.h"
#include "render/texture_library.h"
#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_FlatOcean : public TNode {
 public:
  static constexpr int kDrawLevel = 11;
  static constexpr float kTileSize = 512.0f;
  static constexpr int kTilesPerSide = 14;
  static constexpr int kGridSide = 5;  // vertices per tile side

  void Init() override;
  void OnPropertiesLoaded() override;
  void Update(float dt) override;
  void Render() override;
  // Writes the 5 x 5 vertex grid of one tile.
  virtual void FillGrid();
  // The reflected geometry into the mirror texture (shader path).
  virtual void RenderMirror();

  TTextureField cubemap;
  float wt_color[4] = {0.07f, 0.57f, 0.86f, 1.0f};
  bool bTransparency = false;
  float fPower = 1.0f;
  float freshnelK = 1.0f;
  float bump_scale = 1.0f;
  float bump_speed = 1.27f;
  float fFalloff = 0.607f;
  int iOctaves = 8;

  int vertexBuffer = -1;
  int indexBuffer = -1;
  int vertexCount = 25;
  int triangleCount = 32;
  bool shaderPath = false;                          // the device has vertex shader 2.0
  std::shared_ptr<ocean::TNormalMapGen> normalMap;  // shader path only
  render::TTextureRef surface;                      // the fixed path's water
  render::TTextureRef cube;
  render::TTextureRef mirror;
  render::TTextureRef mirrorDepth;

  KELVO_PROPERTY(TValueContainer, TNode_FlatOcean, cubemap, "Cubemap", "Texture");
  KELVO_PROPERTY(TcubemapValueContainer, TNode_FlatOcean, wt_color, "Water_color", "Color");
  KELVO_PROPERTY(Twt_colorValueContainer, TNode_FlatOcean, bTransparency, "Transparency",
                 "Properties");
  KELVO_PROPERTY(TbTransparencyValueContainer, TNode_FlatOcean, fPower, "Power", "Properties");
  KELVO_PROPERTY(TfPowerValueContainer, TNode_FlatOcean, freshnelK, "freshnelK", "Properties");
  KELVO_PROPERTY(TfreshnelKValueContainer, TNode_FlatOcean, bump_scale, "bump_scale", "Normal map");
  KELVO_PROPERTY(Tbump_scaleValueContainer, TNode_FlatOcean, bump_speed, "bump_speed",
                 "Normal map");
  KELVO_PROPERTY(Tbump_speedValueContainer, TNode_FlatOcean, fFalloff, "Falloff", "Normal map");
  KELVO_PROPERTY(TfFalloffValueContainer, TNode_FlatOcean, iOctaves, "Octaves", "Normal map");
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
  TValueContainer* PropertyContainer() const override { return &container_; }

 private:
  mutable TNode_FlatOcean::TiOctavesValueContainer container_;
};

}  // namespace kelvo::scene

#pragma once
// TNode_Sun ("Sun"): the sun's corona and a chain of lens-flare sprites in screen space,
// dimmed by how much of the sun two occlusion queries see. The queries are read one drawn
// frame after they were issued, so the wait for them is short.

#include <cstdint>

#include "model/emd_model.h"
#include "platform/math/vector.h"
#include "render/texture_library.h"
#include "scene/commands.h"
#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

struct TSunFlare {
  float position = 0;  // along the axis through the screen centre
  int texture = 0;
  float size = 0;
  int red = 0, green = 0, blue = 0;
};

class TNode_Sun : public TNode {
 public:
  static constexpr int kDrawLevel = 20;
  static constexpr int kFlareCapacity = 144;
  static constexpr int kFlareCount = 6;
  static constexpr int kFlareTextureCount = 4;

  void Init() override;
  void Render() override;
  // m11..m33 of the rotation (its second row points from the viewer to the sun), then the
  // editor colour R, G, B.
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;
  void Update(float dt) override;
  // "appear", "vanish", "setPower" on sun_pow; "setColor" on sun_color; the rest to the
  // base.
  void HandleCommand(const char* command, int count, const TCommandParams& params) override;
  void StoreStartState() override;
  void RestoreStartState() override;

  // Degrees between the view axis and a view-space direction; negative behind the viewer.
  static float OffAxisAngle(const math::Vec3& view_direction);
  // The corona's height as a fraction of the viewport's, at that angle.
  float CoronaSize(float angle) const;

  float sun_color[4] = {230 / 255.0f, 180 / 255.0f, 55 / 255.0f, 1};
  float sun_pow = 1.0f;
  float Sun_SizeMin = 0.35f;  // fraction of the viewport height
  float Sun_SizeMax = 0.75f;
  float editorColor[3] = {0.2f, 0.2f, 0.2f};  // "R", "G", "B"; not used for drawing
  float nearAngle = 22.0f;                    // degrees
  float farAngle = 35.0f;
  int queries[4] = {-1, -1, -1, -1};  // two pairs: all pixels, visible pixels
  int queryPair = 0;
  model::TModelHandle proxy;
  int quad = -1;
  render::TTextureRef flareTextureRefs[kFlareTextureCount];
  uint32_t totalPixels = 0;
  uint32_t visiblePixels = 0;
  const char* flareTextures[kFlareTextureCount] = {"corona.tga", "coronacircle.tga",
                                                   "coronaringa.tga", "coronaringa.tga"};
  TSunFlare flares[kFlareCapacity];
  int flareCount = 0;
  // Start, target and rate of red, green, blue and of sun_pow.
  TFadeValue colorFade[3];
  TFadeValue powFade;

  KELVO_PROPERTY(TValueContainer, TNode_Sun, sun_color, "sun_color", "Properties");
  KELVO_PROPERTY(Tsun_colorValueContainer, TNode_Sun, sun_pow, "sun_pow", "Properties");
  KELVO_PROPERTY(Tsun_powValueContainer, TNode_Sun, Sun_SizeMin, "Sun_SizeMin", "Properties");
  KELVO_PROPERTY(TSun_SizeMinValueContainer, TNode_Sun, Sun_SizeMax, "Sun_SizeMax", "Properties");
};

class TNode_Sun_Desc : public TNodeDescOf<TNode_Sun> {
 public:
  const char* TypeName() const override { return "Sun"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\Sun_GUI.txt"; }
  const char* Category() const override { return "Enviroment"; }
  const char* DisplayName() const override { return "Sun"; }
  TValueContainer* PropertyContainer() const override { return &container_; }

 private:
  mutable TNode_Sun::TSun_SizeMaxValueContainer container_;
};

}  // namespace kelvo::scene

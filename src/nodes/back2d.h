#pragma once
// TNode_Back2D ("Back2D"): a background picture.

#include "render/texture_library.h"
#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_Back2D : public TNode {
 public:
  void Init() override;
  void OnPropertiesLoaded() override;
  void Render() override;
  void Update(float dt) override;
  void HandleCommand(const char* command, int count, const TCommandParams& params) override;
  void StoreStartState() override;
  void RestoreStartState() override;
  void Release() override;

  TTextureField texture;
  float color[4] = {1, 1, 1, 1};  // A is not used
  bool bUseDesktop = false;
  float fPower = 1.0f;  // opacity, the fade value
  float rate = 1.0f;
  float startPower = 1.0f;
  float targetPower = 1.0f;
  render::TTextureRef picture;         // the loaded Texture
  render::TTextureRef desktopTexture;  // the desktop as it looked at start-up
  int quad = -1;                       // vertex buffer of the screen quad

  KELVO_PROPERTY(TValueContainer, TNode_Back2D, texture, "Texture", "Properties");
  KELVO_PROPERTY(TtextureValueContainer, TNode_Back2D, color, "Color", "Properties");
  KELVO_PROPERTY(TcolorValueContainer, TNode_Back2D, bUseDesktop, "UseDesktop", "Properties");
  KELVO_PROPERTY(TbUseDesktopValueContainer, TNode_Back2D, fPower, "Power", "Properties");
};

// A new screen quad in `quad`: four LayoutScreen vertices at depth 0.99, rhw 0.5, white.
void CreateScreenQuad(int& quad);

// The whole screen in `picture` tinted by colour (R, G, B) at opacity `power`, without
// depth test, blended by source alpha onto `dest_blend`; the depth test and blending are
// on and off again afterwards. A picture of another shape than the screen's fills it
// without stretching (its middle, cut equally on both sides) unless it is the screen's own
// (the desktop's picture), which is shown whole.
void DrawScreenPicture(int quad, const render::TTextureRef& picture, const float color[4],
                       float power, uint32_t dest_blend, bool screen_shaped = false);

// Whether a layer blended by source alpha at this opacity leaves every pixel as it is:
// its opacity byte is 0 (zero, negative, below 1/255 or not a number). Always false with
// the shortcut that skips such layers switched off.
bool ScreenLayerInvisible(float power);

// The fade commands ("appear", "vanish", "setPower") on a power held in three plain fields;
// true when the command was one of them.
bool HandlePowerCommand(float& current, float& target, float& rate, const char* command, int count,
                        const TCommandParams& params);

class TNode_Back2D_Desc : public TNodeDescOf<TNode_Back2D> {
 public:
  const char* TypeName() const override { return "Back2D"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\Back2D_GUI.txt"; }
  const char* Category() const override { return "PostProcess"; }
  const char* DisplayName() const override { return "Back2D"; }
  TValueContainer* PropertyContainer() const override { return &container_; }

 private:
  mutable TNode_Back2D::TfPowerValueContainer container_;
};

}  // namespace kelvo::scene

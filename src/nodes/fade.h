/*
 * Declares the full-screen fade node and the descriptor that presents it to the editor. The node's
 * four editable values are Texture, Color, UseAlpha and Power; its speed and target are run-time
 * state, driven by commands.
 */
#pragma once
// TNode_Fade ("Fade"): the full-screen fade.

#include "nodes/back2d.h"
#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_Fade : public TNode {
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
  bool bUseAlpha = false;         // blend by inverse source alpha, else add
  // The strength now shown. It is loaded as "Power" and moved toward targetPower during play, so
  // it serves as both setting and live value.
  float fPower = 1.0f;
  float rate = 1.0f;
  // Holds fPower from StoreStartState until RestoreStartState puts it back.
  float startPower = 1.0f;
  float targetPower = 1.0f;
  render::TTextureRef picture;  // the loaded Texture; without one the plain colour shows
  // Stays -1 until Init creates the quad, which must happen before Render.
  int quad = -1;

  // Each entry names the container of the entry before it, forming a chain. A new property goes at
  // the end and names TfPowerValueContainer as its predecessor.
  KELVO_PROPERTY(TValueContainer, TNode_Fade, texture, "Texture", "Properties");
  KELVO_PROPERTY(TtextureValueContainer, TNode_Fade, color, "Color", "Properties");
  KELVO_PROPERTY(TcolorValueContainer, TNode_Fade, bUseAlpha, "UseAlpha", "Properties");
  KELVO_PROPERTY(TbUseAlphaValueContainer, TNode_Fade, fPower, "Power", "Properties");
};

class TNode_Fade_Desc : public TNodeDescOf<TNode_Fade> {
 public:
  const char* TypeName() const override { return "Fade"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\Fade_GUI.txt"; }
  const char* Category() const override { return "PostProcess"; }
  const char* DisplayName() const override { return "Fade"; }
  TValueContainer* PropertyContainer() const override { return &container_; }

 private:
  // This must be the container of the last property in the chain, so it changes when one is
  // appended. It is mutable because the const PropertyContainer hands out a non-const pointer.
  mutable TNode_Fade::TfPowerValueContainer container_;
};

}  // namespace kelvo::scene

#pragma once
// TNode_SkyBox ("SkyBox"): a textured box around the camera that follows its position but
// not its rotation, drawn first (level -13) without depth, or (a shortcut) on the far plane
// right after the sea and the land, where nothing is in front; commands fade its power so
// that two boxes can blend.

#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"
#include "scene/commands.h"
#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_SkyBox : public TNode {
 public:
  static constexpr int kSideCount = 6;
  static constexpr int kSideNameCapacity = 256;
  static constexpr int kDrawLevel = -13;
  // Where a box is drawn instead when it goes behind the opaque scene: after the sea and
  // the land (level 0, entries made when the scene loaded), before models (level 1).
  static constexpr int kLateDrawLevel = 0;

  void Init() override;
  void Render() override;
  // The box on the far plane behind what the scene drew so far (the late entry).
  void RenderLate();
  // One "Side" element per side, in order 0..5.
  void SaveProperties(TSceneWriter& writer) override;
  // Up to six "Side" elements fill sides 0, 1, ... in document order, each loaded from
  // "Data\Textures\SkyBox\".
  void LoadProperties(const tinyxml2::XMLElement* properties) override;
  void Update(float dt) override;
  // "appear", "vanish", "setPower" on the power; the rest to the base.
  void HandleCommand(const char* command, int count, const TCommandParams& params) override;
  void StoreStartState() override;
  void RestoreStartState() override;

  float power = 1.0f;  // opacity of the box
  // Front, back, right, left, up, down.
  char sideNames[kSideCount][kSideNameCapacity] = {};
  render::TTextureRef sides[kSideCount];
  int vertexBuffer = -1;
  TFadeValue powerFade;
  bool lateEntry = false;  // the late entry is made (on the first frame drawn)
  bool lateSafe = false;   // LateDrawSafe() when it was made  // start, target and rate of the power

  // Draws the box, first (late: false) or behind the scene drawn so far.
  void Draw(bool late);

  // The 36 vertices of the box: front, back, left, right, up, down faces.
  static const render::TLitVertex* CubeVertices();
  // Whether a sky box drawn after this one in the frame covers every pixel opaquely, so
  // that drawing this one would show nothing.
  bool HiddenByLaterBox() const;
  // Whether this box, drawn opaque, fills every pixel: every view ray meets it within the
  // projection's depth range.
  bool CoversScreen() const;
  // Whether everything the scene draws between the box's level and its late level leaves
  // the sky's pixels alone or covers them opaquely, writing depth (the sea, the land,
  // lights and sounds), so that drawing the box later shows the same.
  static bool LateDrawSafe();

  KELVO_PROPERTY(TValueContainer, TNode_SkyBox, power, "power", "Properties");
};

class TNode_SkyBox_Desc : public TNodeDescOf<TNode_SkyBox> {
 public:
  const char* TypeName() const override { return "SkyBox"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return true; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\SkyBox_GUI.txt"; }
  const char* Category() const override { return "Enviroment"; }
  const char* DisplayName() const override { return "SkyBox"; }
  TValueContainer* PropertyContainer() const override { return &container_; }

 private:
  mutable TNode_SkyBox::TpowerValueContainer container_;
};

}  // namespace kelvo::scene

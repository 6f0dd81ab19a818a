#pragma once
// TNode_Model ("Model"): one EMD model at the node's place, rotation and height, tinted and
// faded by commands, drawn with a named effect at level 1 + drawLevel and into the glow
// source. Here: its data, scene-file properties and the fade and colour commands; loading,
// placement, the animation graph and drawing arrive with the model work.

#include "scene/commands.h"
#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_Model : public TNode {
 public:
  static constexpr int kNameCapacity = 128;
  static constexpr int kEffectCapacity = 64;
  static constexpr int kBaseDrawLevel = 1;

  void Init() override;
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;
  void Update(float dt) override;
  // "appear", "vanish", "setPower", "setColor"; the rest goes to the base.
  void HandleCommand(const char* command, int count, const TCommandParams& params) override;
  void StoreStartState() override;
  void RestoreStartState() override;
  void Release() override;
  virtual void DrawWithEffect(const char* effectName);
  // The glow-source entry: the model's depth with "ZPass_EMD".
  void RenderZPass() { DrawWithEffect("ZPass_EMD"); }

  // Model handle.
  char fileName[kNameCapacity] = {};
  char directory[kNameCapacity] = {};
  int slot = -1;
  char animGraphName[kNameCapacity] = {};
  float R = 1, G = 1, B = 1, Alpha = 1;
  float AlphaRef = 0.1f;
  float startR = 1, startG = 1, startB = 1, startAlpha = 1;
  float targetR = 1, targetG = 1, targetB = 1;
  float rateR = 1, rateG = 1, rateB = 1;
  float targetAlpha = 1, alphaRate = 1;
  char effectName[kEffectCapacity] = {};
  int drawLevel = 0;  // added to kBaseDrawLevel
  float boxCorners[8][3] = {};

 private:
  void SetDrawLevel(int offset);
};

class TNode_Model_Desc : public TNodeDescOf<TNode_Model> {
 public:
  const char* TypeName() const override { return "Model"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return true; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\Model_GUI.txt"; }
  const char* Category() const override { return "Geometry"; }
  const char* DisplayName() const override { return "Model"; }
};

}  // namespace kelvo::scene

/*
 * Holds the glow settings, their fade state and the descriptor through which they can be edited.
 * The fields are public because the property containers and the fade code work on them directly.
 * Init assigns the same defaults as the initialisers here, so change both together.
 */
#pragma once
// TNode_PostEff_Glow ("Glow"): the glow post-effect control.

#include "nodes/back2d.h"
#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_PostEff_Glow : public TNode {
 public:
  void Init() override;
  void SetActive(bool active) override;
  void Update(float dt) override;
  void HandleCommand(const char* command, int count, const TCommandParams& params) override;
  void StoreStartState() override;
  void RestoreStartState() override;
  void Release() override;

  float fLuminance = 0.08f;
  float fWhiteCutoff = 0.4f;
  float fPower = 0.25f;  // the fade value
  float rate = 1.0f;
  float startPower = 0.25f;
  float targetPower = 0.25f;

  // The first argument is the container type made by the line before, which chains the properties.
  // The order therefore matters: a property added after fPower becomes the new end of the chain,
  // and container_ below must then use its type.
  KELVO_PROPERTY(TValueContainer, TNode_PostEff_Glow, fLuminance, "Luminance", "properties");
  KELVO_PROPERTY(TfLuminanceValueContainer, TNode_PostEff_Glow, fWhiteCutoff, "WhiteCutoff",
                 "properties");
  KELVO_PROPERTY(TfWhiteCutoffValueContainer, TNode_PostEff_Glow, fPower, "power", "properties");
};

class TNode_PostEff_Glow_Desc : public TNodeDescOf<TNode_PostEff_Glow> {
 public:
  const char* TypeName() const override { return "Glow"; }
  bool DrawsInPlay() const override { return false; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\PostEff_Glow_GUI.txt";
  }
  const char* Category() const override { return "PostProcess"; }
  const char* DisplayName() const override { return "Glow"; }
  TValueContainer* PropertyContainer() const override { return &container_; }

 private:
  // Mutable because the const PropertyContainer hands out a non-const pointer to it.
  mutable TNode_PostEff_Glow::TfPowerValueContainer container_;
};

}  // namespace kelvo::scene

/*
 * Sets up a "Glow" slot in the shared post-effect chain and feeds it three parameters. Init builds
 * the slot and must come before the calls that address it by name; Update then pushes the fields
 * into it on every call. Commands go to HandlePowerCommand with the power, its target and its
 * rate, and Update eases the power while the scene plays.
 */
#include "nodes/glow.h"

#include "render/post_effect_chain.h"
#include "scene/commands.h"
#include "scene/scene.h"

namespace kelvo::scene {

void TNode_PostEff_Glow::Init() {
  fLuminance = 0.08f;
  fWhiteCutoff = 0.4f;
  fPower = 0.25f;
  rate = 1.0f;
  // Every Glow node defines the same slot: a later one rebuilds it in place.
  render::TPostEffectChain& chain = render::TPostEffectChain::Instance();
  chain.BeginSlot("Glow", 0);
  // Steps count from 0, so "Glow" is step 1, the number given to SetSlotQuietStep below; a step
  // added ahead of it would shift that.
  for (const char* step : {"DownFilter", "Glow", "Bloom", "Bloom", "Bloom", "Bloom", "Screen"}) {
    chain.AddStep(step);
  }
  chain.AddParameter("fLuminance", fLuminance);
  chain.AddParameter("fWhiteCutoff", fWhiteCutoff);
  chain.AddParameter("fPower", fPower);
  // Glow.fx's bright pass (step 1) scales by the power and leaves black where nothing is
  // bright enough; its blur steps write their targets whole.
  chain.SetSlotQuietStep("Glow", 1);
  chain.SetSlotOverwrites("Glow", true);
  chain.SetSlotEnabled("Glow", true);
}

void TNode_PostEff_Glow::SetActive(bool active) {
  if (TScene::Instance().IsPlaying()) {
    TNode::SetActive(active);
    render::TPostEffectChain::Instance().SetSlotEnabled("Glow", active);
  } else {
    // Outside play the slot stays on whatever the flag says, and the base is not told.
    render::TPostEffectChain::Instance().SetSlotEnabled("Glow", true);
  }
}

void TNode_PostEff_Glow::Update(float dt) {
  TNode::Update(dt);
  if (TScene::Instance().IsPlaying()) fPower = Approach(fPower, targetPower, rate, dt);
  render::TPostEffectChain& chain = render::TPostEffectChain::Instance();
  chain.SetParameter("Glow", "fLuminance", fLuminance);
  chain.SetParameter("Glow", "fWhiteCutoff", fWhiteCutoff);
  chain.SetParameter("Glow", "fPower", fPower);
  // Tested after easing, so the slot falls silent in the same update in which the power reaches 0.
  chain.SetSlotSilent("Glow", fPower <= 0.0f);
}

void TNode_PostEff_Glow::HandleCommand(const char* command, int count,
                                       const TCommandParams& params) {
  if (HandlePowerCommand(fPower, targetPower, rate, command, count, params)) return;
  TNode::HandleCommand(command, count, params);
}

void TNode_PostEff_Glow::StoreStartState() {
  startPower = fPower;
  // With the target equal to the power, nothing eases until a command changes it.
  targetPower = fPower;
}

void TNode_PostEff_Glow::RestoreStartState() {
  fPower = startPower;
}

void TNode_PostEff_Glow::Release() {
  render::TPostEffectChain::Instance().SetSlotEnabled("Glow", false);
}

}  // namespace kelvo::scene

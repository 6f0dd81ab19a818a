#include "nodes/glow.h"

#include "scene/commands.h"
#include "scene/scene.h"

namespace kelvo::scene {

void TNode_PostEff_Glow::Init() {
  fLuminance = 0.08f;
  fWhiteCutoff = 0.4f;
  fPower = 0.25f;
  rate = 1.0f;
  // The "Glow" slot of the post-effect chain is defined here once the chain is wired in.
}

void TNode_PostEff_Glow::Update(float dt) {
  TNode::Update(dt);
  if (TScene::Instance().IsPlaying()) fPower = Approach(fPower, targetPower, rate, dt);
}

void TNode_PostEff_Glow::HandleCommand(const char* command, int count,
                                       const TCommandParams& params) {
  if (HandlePowerCommand(fPower, targetPower, rate, command, count, params)) return;
  TNode::HandleCommand(command, count, params);
}

void TNode_PostEff_Glow::StoreStartState() {
  startPower = fPower;
  targetPower = fPower;
}

void TNode_PostEff_Glow::RestoreStartState() {
  fPower = startPower;
}

}  // namespace kelvo::scene

#include "nodes/back2d.h"

#include "scene/commands.h"
#include "scene/scene.h"

namespace kelvo::scene {

bool HandlePowerCommand(float& current, float& target, float& rate, const char* command, int count,
                        const TCommandParams& params) {
  TFadeValue fade{current, target, rate, current};
  if (!fade.HandleCommand(command, count, params)) return false;
  target = fade.target;
  rate = fade.rate;
  return true;
}

void TNode_Back2D::Init() {
  // The desktop capture and the screen quad come with the device work.
  orderKey = -14;
  TScene::Instance().AddDrawEntry(this, &TNode::Render, -14);
  position = {0, 0, 0};
  scale = {0, 0, 0};
  rate = 1.0f;
  color[0] = color[1] = color[2] = 1.0f;
  bUseDesktop = false;
  texture = TTextureField{};
  fPower = 1.0f;
  targetPower = 1.0f;
  changeCounter = 2;
}

void TNode_Back2D::OnPropertiesLoaded() {
  // The picture named by `texture` is loaded here once the texture library is wired in.
}

void TNode_Back2D::Update(float dt) {
  TNode::Update(dt);
  if (TScene::Instance().IsPlaying()) fPower = Approach(fPower, targetPower, rate, dt);
}

void TNode_Back2D::HandleCommand(const char* command, int count, const TCommandParams& params) {
  if (HandlePowerCommand(fPower, targetPower, rate, command, count, params)) return;
  TNode::HandleCommand(command, count, params);
}

void TNode_Back2D::StoreStartState() {
  startPower = fPower;
  targetPower = fPower;
}

void TNode_Back2D::RestoreStartState() {
  fPower = startPower;
}

void TNode_Back2D::Release() {
  TScene::Instance().RemoveDrawEntry(this, &TNode::Render);
}

}  // namespace kelvo::scene

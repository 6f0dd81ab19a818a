/*
 * Draws a full-screen picture over the scene, with a strength that moves toward a target while the
 * scene plays. Commands are offered first to HandlePowerCommand, which is given strength, target
 * and rate; what it declines goes to the base node. Update then steps the strength and Render
 * draws with the result.
 */
#include "nodes/fade.h"

#include "scene/commands.h"
#include "scene/scene.h"

namespace kelvo::scene {

void TNode_Fade::Init() {
  orderKey = 22;
  TScene::Instance().AddDrawEntry(this, &TNode::Render, 22);
  position = {0, 0, 0};
  scale = {0, 0, 0};
  rate = 1.0f;
  color[0] = color[1] = color[2] = 1.0f;
  bUseAlpha = false;
  texture = TTextureField{};
  fPower = 1.0f;
  targetPower = 1.0f;
  CreateScreenQuad(quad);
  changeCounter = 2;
}

void TNode_Fade::OnPropertiesLoaded() {
  picture = render::TTextureLibrary::Instance().LoadTexture(texture.fileName, texture.path);
}

// Over the finished scene: covering it by opacity, or added onto it as a flash.
void TNode_Fade::Render() {
  if (fPower == 0.0f || ScreenLayerInvisible(fPower)) return;
  // Outside play the picture shows just while the node is selected.
  if (!selected_ && !TScene::Instance().IsPlaying()) return;
  DrawScreenPicture(quad, picture, color, fPower,
                    gfx::StateWord(bUseAlpha ? gfx::Blend::InvSrcAlpha : gfx::Blend::One));
}

void TNode_Fade::Update(float dt) {
  TNode::Update(dt);
  if (TScene::Instance().IsPlaying()) fPower = Approach(fPower, targetPower, rate, dt);
}

void TNode_Fade::HandleCommand(const char* command, int count, const TCommandParams& params) {
  if (HandlePowerCommand(fPower, targetPower, rate, command, count, params)) return;
  TNode::HandleCommand(command, count, params);
}

void TNode_Fade::StoreStartState() {
  startPower = fPower;
  // Drops any earlier target, so Update has nothing to move toward until the target changes.
  targetPower = fPower;
}

void TNode_Fade::RestoreStartState() {
  fPower = startPower;
}

void TNode_Fade::Release() {
  TScene::Instance().RemoveDrawEntry(this, &TNode::Render);
}

}  // namespace kelvo::scene

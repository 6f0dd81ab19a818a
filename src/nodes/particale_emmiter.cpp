#include "nodes/particale_emmiter.h"

#include <cmath>

#include "nodes/direction_light.h"
#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

namespace {

float ParamOrZero(const char* param) {
  return CommandNumber(param).value_or(0.0f);
}

void SetChannel(TFadeValue& fade, float current, float target, float time) {
  fade.current = current;
  fade.target = target;
  fade.rate = time > 0 ? std::fabs(target - current) / time : 1.0f;
}

}  // namespace

void TNode_ParticaleEmmiter::Init() {
  orderKey = 12;
  TScene::Instance().AddDrawEntry(this, &TNode::Render, 12);
  TScene::Instance().AddToGroup(this, "ParticaleEmmiter");
  CopyText(prt_tex.fileName, kTextureTextCapacity, "particle.jpg");
  CopyText(prt_tex.path, kTextureTextCapacity, "Data/Textures/");
  time = 0;
  spawnTimer = 0;
  power = {fPower, fPower, 1.0f, fPower};
  for (int i = 0; i < 3; ++i) colorFade[i] = {color[i], color[i], 1.0f, color[i]};
  // The 2400-vertex buffer and the default texture come with the device work.
}

void TNode_ParticaleEmmiter::OnPropertiesLoaded() {
  // The texture named by prt_tex is loaded here once the texture library is wired in.
}

void TNode_ParticaleEmmiter::SaveProperties(TSceneWriter& writer) {
  WriteRotationKeys(writer, rotation);
}

void TNode_ParticaleEmmiter::LoadProperties(const tinyxml2::XMLElement* properties) {
  ReadRotationKeys(properties, &rotation);
}

void TNode_ParticaleEmmiter::Update(float dt) {
  TNode::Update(dt);
  if (!TScene::Instance().IsPlaying()) return;
  power.current = fPower;
  power.Step(dt);
  fPower = power.current;
  for (int i = 0; i < 3; ++i) {
    colorFade[i].current = color[i];
    colorFade[i].Step(dt);
    color[i] = colorFade[i].current;
  }
}

void TNode_ParticaleEmmiter::HandleCommand(const char* command, int count,
                                           const TCommandParams& params) {
  power.current = fPower;
  if (power.HandleCommand(command, count, params)) return;
  if (IsCommand(command, "setColor")) {
    if (count < 4) return;
    const float seconds = ParamOrZero(params[3]);
    for (int i = 0; i < 3; ++i) {
      SetChannel(colorFade[i], color[i], ParamOrZero(params[i]) / 255.0f, seconds);
    }
    return;
  }
  TNode::HandleCommand(command, count, params);
}

void TNode_ParticaleEmmiter::FreeAllParticles() {
  for (TParticle& particle : particles) particle.alive = false;
}

void TNode_ParticaleEmmiter::StoreStartState() {
  FreeAllParticles();
  power.current = fPower;
  power.StoreStartState();
  for (int i = 0; i < 3; ++i) {
    colorFade[i].current = color[i];
    colorFade[i].StoreStartState();
    colorFade[i].rate = 1.0f;
  }
}

void TNode_ParticaleEmmiter::RestoreStartState() {
  FreeAllParticles();
  power.RestoreStartState();
  fPower = power.current;
  for (int i = 0; i < 3; ++i) {
    colorFade[i].RestoreStartState();
    color[i] = colorFade[i].current;
  }
}

}  // namespace kelvo::scene

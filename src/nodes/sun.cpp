#include "nodes/sun.h"

#include <cmath>

#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

namespace {

constexpr float kColorScale = 0.003921569f;  // 1/255
constexpr const char* kRotationKeys[3][3] = {
    {"m11", "m12", "m13"}, {"m21", "m22", "m23"}, {"m31", "m32", "m33"}};
constexpr const char* kEditorColorKeys[3] = {"R", "G", "B"};

constexpr TSunFlare kFlares[TNode_Sun::kFlareCount] = {
    {-0.75f, 3, 0.12f, 50, 30, 5}, {-0.25f, 2, 0.17f, 128, 50, 50}, {0.05f, 1, 0.21f, 64, 25, 25},
    {0.5f, 2, 0.17f, 128, 50, 50}, {0.65f, 3, 0.12f, 60, 30, 60},   {0.95f, 1, 0.15f, 50, 20, 35},
};

float Param(const TCommandParams& params, int index) {
  return CommandNumber(params[index]).value_or(0.0f);
}

}  // namespace

void TNode_Sun::Init() {
  TScene& scene = TScene::Instance();
  scene.AddDrawEntry(this, &TNode::Render, kDrawLevel);
  orderKey = kDrawLevel;
  scene.AddToGroup(this, "Sun");
  // The queries, the proxy mesh "arrow.EMD", the screen quad and the flare textures from
  // "Data/Textures/Sun/" are created here once the device work exists.
  for (float& c : editorColor) c = 0.2f;
  Sun_SizeMin = 0.35f;
  Sun_SizeMax = 0.75f;
  nearAngle = 22.0f;
  farAngle = 35.0f;
  sun_color[0] = 230 / 255.0f;
  sun_color[1] = 180 / 255.0f;
  sun_color[2] = 55 / 255.0f;
  sun_color[3] = 1;
  sun_pow = 1.0f;
  for (int i = 0; i < kFlareCount; ++i) flares[i] = kFlares[i];
  flareCount = kFlareCount;
  StoreStartState();  // nothing eases before a command
}

void TNode_Sun::SaveProperties(TSceneWriter& writer) {
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col)
      writer.WriteFloat(kRotationKeys[row][col], rotation.m[row][col]);
  }
  for (int i = 0; i < 3; ++i) writer.WriteFloat(kEditorColorKeys[i], editorColor[i]);
}

void TNode_Sun::LoadProperties(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      ReadFloat(properties, kRotationKeys[row][col], &rotation.m[row][col]);
    }
  }
  for (int i = 0; i < 3; ++i) ReadFloat(properties, kEditorColorKeys[i], &editorColor[i]);
}

void TNode_Sun::Update(float dt) {
  TNode::Update(dt);
  if (!TScene::Instance().IsPlaying()) return;
  for (int i = 0; i < 3; ++i) {
    sun_color[i] = Approach(sun_color[i], colorFade[i].target, colorFade[i].rate, dt);
  }
  sun_pow = Approach(sun_pow, powFade.target, powFade.rate, dt);
}

void TNode_Sun::HandleCommand(const char* command, int count, const TCommandParams& params) {
  if (IsCommand(command, "setColor")) {
    if (count < 4) return;
    const float seconds = Param(params, 3);
    for (int i = 0; i < 3; ++i) {
      TFadeValue& fade = colorFade[i];
      fade.target = Param(params, i) * kColorScale;
      fade.rate = seconds > 0 ? std::fabs(fade.target - sun_color[i]) / seconds : 1.0f;
    }
    return;
  }
  powFade.current = sun_pow;
  if (!powFade.HandleCommand(command, count, params)) TNode::HandleCommand(command, count, params);
}

void TNode_Sun::StoreStartState() {
  for (int i = 0; i < 3; ++i) {
    colorFade[i].current = sun_color[i];
    colorFade[i].StoreStartState();
    colorFade[i].rate = 1;
  }
  powFade.current = sun_pow;
  powFade.StoreStartState();
  powFade.rate = 1;
}

void TNode_Sun::RestoreStartState() {
  for (int i = 0; i < 3; ++i) sun_color[i] = colorFade[i].start;
  sun_pow = powFade.start;
}

}  // namespace kelvo::scene

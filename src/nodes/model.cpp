#include "nodes/model.h"

#include <tinyxml2.h>

#include <cmath>

#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

namespace {

constexpr float kColorScale = 0.003921569f;  // 1/255
constexpr const char* kRotationKeys[3][3] = {
    {"m11", "m12", "m13"}, {"m21", "m22", "m23"}, {"m31", "m32", "m33"}};

TNodeOp ZPassOp() {
  return static_cast<TNodeOp>(&TNode_Model::RenderZPass);
}

float RateFor(float target, float current, float seconds) {
  return seconds > 0 ? std::fabs(target - current) / seconds : 1.0f;
}

float Param(const TCommandParams& params, int index) {
  return CommandNumber(params[index]).value_or(0.0f);
}

}  // namespace

void TNode_Model::Init() {
  TScene& scene = TScene::Instance();
  scene.AddDrawEntry(this, &TNode::Render, kBaseDrawLevel);
  scene.AddDrawEntry(this, ZPassOp(), kGlowSourceLevel);
  scene.AddToGroup(this, "Model");
  R = G = B = 1;
  Alpha = 1;
  AlphaRef = 0.1f;
  drawLevel = 0;
  CopyText(effectName, kEffectCapacity, "Single");
  animGraphName[0] = '\0';
  targetAlpha = Alpha;
  alphaRate = 1;
  // The editor's placeholder mesh until the scene names one; the model library loads it.
  CopyText(fileName, kNameCapacity, "Sphere.EMD");
  CopyText(directory, kNameCapacity, "Data/Editor/Meshes/");
  changeCounter = 2;
}

void TNode_Model::SetDrawLevel(int offset) {
  drawLevel = offset;
  TScene& scene = TScene::Instance();
  scene.RemoveDrawEntry(this, &TNode::Render);
  scene.AddDrawEntry(this, &TNode::Render, kBaseDrawLevel + drawLevel);
}

void TNode_Model::LoadProperties(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      ReadFloat(properties, kRotationKeys[row][col], &rotation.m[row][col]);
    }
  }
  ReadText(properties, "FileName", fileName, kNameCapacity);
  CopyText(directory, kNameCapacity, "Data/Meshes/");
  ReadText(properties, "Path", directory, kNameCapacity);
  // The mesh and its animation graph are loaded here once the model library exists.
  ReadText(properties, "AnimGraphName", animGraphName, kNameCapacity);
  ReadText(properties, "Techique", effectName, kEffectCapacity);
  ReadFloat(properties, "R", &R);
  ReadFloat(properties, "G", &G);
  ReadFloat(properties, "B", &B);
  ReadFloat(properties, "Alpha", &Alpha);
  ReadFloat(properties, "AlphaRef", &AlphaRef);
  int offset = drawLevel;
  ReadInt(properties, "drawLevel", &offset);
  SetDrawLevel(offset);
}

void TNode_Model::SaveProperties(TSceneWriter& writer) {
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col)
      writer.WriteFloat(kRotationKeys[row][col], rotation.m[row][col]);
  }
  writer.WriteText("FileName", fileName);
  writer.WriteText("Path", directory);
  writer.WriteText("AnimGraphName", animGraphName);
  writer.WriteText("Techique", effectName);
  writer.WriteFloat("R", R);
  writer.WriteFloat("G", G);
  writer.WriteFloat("B", B);
  writer.WriteFloat("Alpha", Alpha);
  writer.WriteFloat("AlphaRef", AlphaRef);
  writer.WriteInt("drawLevel", drawLevel);
}

void TNode_Model::Update(float dt) {
  // Placement from the mesh's box and the graph's step arrive with the model work.
  TNode::Update(dt);
  if (!TScene::Instance().IsPlaying()) return;
  Alpha = Approach(Alpha, targetAlpha, alphaRate, dt);
  R = Approach(R, targetR, rateR, dt);
  G = Approach(G, targetG, rateG, dt);
  B = Approach(B, targetB, rateB, dt);
}

void TNode_Model::HandleCommand(const char* command, int count, const TCommandParams& params) {
  const auto fadeTo = [this](float target, float seconds) {
    targetAlpha = target;
    alphaRate = RateFor(target, Alpha, seconds);
  };
  if (IsCommand(command, "appear")) {
    if (count >= 1) fadeTo(1.0f, Param(params, 0));
  } else if (IsCommand(command, "vanish")) {
    if (count >= 1) fadeTo(0.0f, Param(params, 0));
  } else if (IsCommand(command, "setPower")) {
    if (count >= 2) fadeTo(Param(params, 0), Param(params, 1));
  } else if (IsCommand(command, "setColor")) {
    if (count < 4) return;
    const float seconds = Param(params, 3);
    targetR = Param(params, 0) * kColorScale;
    targetG = Param(params, 1) * kColorScale;
    targetB = Param(params, 2) * kColorScale;
    rateR = RateFor(targetR, R, seconds);
    rateG = RateFor(targetG, G, seconds);
    rateB = RateFor(targetB, B, seconds);
  } else if (IsCommand(command, "Link")) {
    // Followed by the animation graph once it exists.
  } else {
    TNode::HandleCommand(command, count, params);
  }
}

void TNode_Model::StoreStartState() {
  startAlpha = targetAlpha = Alpha;
  startR = targetR = R;
  startG = targetG = G;
  startB = targetB = B;
  rateR = rateG = rateB = 1;
}

void TNode_Model::RestoreStartState() {
  Alpha = startAlpha;
  R = startR;
  G = startG;
  B = startB;
  SetShown(true);
}

void TNode_Model::Release() {
  TScene& scene = TScene::Instance();
  scene.RemoveDrawEntry(this, &TNode::Render);
  scene.RemoveDrawEntry(this, ZPassOp());
}

void TNode_Model::DrawWithEffect(const char* /*effectName*/) {
  // Drawing arrives with the model work.
}

}  // namespace kelvo::scene

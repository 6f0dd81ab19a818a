#include "nodes/billboards.h"

#include <tinyxml2.h>

#include <cmath>

#include "scene/commands.h"
#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

namespace {

float ParamOrZero(const char* param) {
  return CommandNumber(param).value_or(0.0f);
}

// "appear" and "vanish" run at one unit per T seconds whatever the distance.
void SetUnitFade(float target, float seconds, float* targetPower, float* rate) {
  *targetPower = target;
  *rate = seconds > 0 ? 1.0f / seconds : 1.0f;
}

}  // namespace

void TNode_BillBoards::Init() {
  TScene::Instance().AddDrawEntry(this, &TNode::Render, 11);
  orderKey = 11;
  // The quad template, the texture and the vertex buffer come with the device work.
  CopyText(TexName, kTexNameCapacity, "particle.jpg");
  bLockYAxis = bUseAlpha = bUseFog = false;
  overallPower = targetPower = powerRate = 1.0f;
  init_overall_power = 1.0f;
  fog_dist = 50.0f;
  fog_begin = 25.0f;
}

void TNode_BillBoards::SaveProperties(TSceneWriter& writer) {
  writer.WriteBool("bLockYAxis", bLockYAxis);
  writer.WriteBool("bUseAlpha", bUseAlpha);
  writer.WriteText("TexName", TexName);
  writer.WriteFloat("init_overall_power", init_overall_power);
  for (const TBillBoard& board : billboards) {
    writer.Open("BillBoard");
    writer.WriteFloat("x", board.x);
    writer.WriteFloat("y", board.y);
    writer.WriteFloat("z", board.z);
    writer.WriteFloat("size", board.size);
    writer.WriteFloat("power", board.power);
    writer.Close("BillBoard");
  }
}

void TNode_BillBoards::LoadProperties(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  ReadBool(properties, "bLockYAxis", &bLockYAxis);
  ReadBool(properties, "bUseAlpha", &bUseAlpha);
  ReadText(properties, "TexName", TexName, kTexNameCapacity);
  ReadFloat(properties, "init_overall_power", &init_overall_power);
  billboards.clear();
  // One record carried from element to element: a missing key keeps the previous value.
  TBillBoard board;
  for (const tinyxml2::XMLElement* element = properties->FirstChildElement("BillBoard");
       element != nullptr; element = element->NextSiblingElement("BillBoard")) {
    ReadFloat(element, "x", &board.x);
    ReadFloat(element, "y", &board.y);
    ReadFloat(element, "z", &board.z);
    ReadFloat(element, "size", &board.size);
    ReadFloat(element, "power", &board.power);
    billboards.push_back(board);
  }
  // The vertex buffer (6 vertices per billboard) and the texture come with the device work.
}

void TNode_BillBoards::Update(float dt) {
  TNode::Update(dt);
  if (TScene::Instance().IsPlaying()) {
    overallPower = Approach(overallPower, targetPower, powerRate, dt);
  }
}

void TNode_BillBoards::HandleCommand(const char* command, int count, const TCommandParams& params) {
  if (IsCommand(command, "appear") || IsCommand(command, "vanish")) {
    const float target = IsCommand(command, "appear") ? 1.0f : 0.0f;
    if (count >= 1) SetUnitFade(target, ParamOrZero(params[0]), &targetPower, &powerRate);
    return;
  }
  if (IsCommand(command, "setPower")) {
    if (count < 2) return;
    const float target = ParamOrZero(params[0]);
    const float seconds = ParamOrZero(params[1]);
    targetPower = target;
    powerRate = seconds > 0 ? std::fabs(target - overallPower) / seconds : 1.0f;
    return;
  }
  TNode::HandleCommand(command, count, params);
}

void TNode_BillBoards::StoreStartState() {
  overallPower = init_overall_power;
  targetPower = init_overall_power;
}

void TNode_BillBoards::RestoreStartState() {
  overallPower = init_overall_power;
  SetShown(true);
}

}  // namespace kelvo::scene

#include "nodes/ocean.h"

#include <cmath>

#include "scene/scene.h"

namespace kelvo::scene {

namespace {

constexpr float kColorScale = 0.003921569f;  // 1/255

enum TEasedIndex {
  kHeight,
  kScale,
  kLambda,
  kDeltaX,
  kDeltaZ,
  kPenaPow,
  kRefPow,
  kWaterR,
  kEnvR = kWaterR + 3,
};

float Param(const TCommandParams& params, int index) {
  return CommandNumber(params[index]).value_or(0.0f);
}

float Wrap(float offset, float period) {
  if (offset < 0) return offset + period;
  if (offset > period) return offset - period;
  return offset;
}

}  // namespace

void TNode_Ocean::Init() {
  TScene::Instance().AddDrawEntry(this, &TNode::Render, 0);
  orderKey = 0;
  // The shader path's cube map; without shader support the device work makes it "none".
  CopyText(cubemap.fileName, kTextureTextCapacity, "cubemap.dds");
  CopyText(cubemap.path, kTextureTextCapacity, "Data/Textures/");
  CopyText(foamtex.fileName, kTextureTextCapacity, "water.ifl");
  CopyText(foamtex.path, kTextureTextCapacity, "Data/Textures/Water2/");
  StoreStartState();  // nothing eases before a command
  // Spectrum, buffers, the mirror targets, textures and the normal-map generator are set
  // up here once the ocean's device work exists.
}

float* TNode_Ocean::EasedField(int index) {
  float* const fields[kEasedCount] = {&scale_height, &oceanScale,  &lambda,       &deltaX,
                                      &deltaZ,       &penaPow,     &refPow,       &wt_color[0],
                                      &wt_color[1],  &wt_color[2], &env_color[0], &env_color[1],
                                      &env_color[2]};
  return fields[index];
}

void TNode_Ocean::EaseTo(int index, float target, float seconds) {
  TEasedValue& value = eased[index];
  value.target = target;
  value.rate = seconds > 0 ? std::fabs(target - *EasedField(index)) / seconds : 1.0f;
}

void TNode_Ocean::Update(float dt) {
  TNode::Update(dt);
  if (TScene::Instance().IsPlaying()) {
    for (int i = 0; i < kEasedCount; ++i) {
      float* field = EasedField(i);
      *field = Approach(*field, eased[i].target, eased[i].rate, dt);
    }
  }
  offX = Wrap(offX + dt * deltaX, kDriftPeriod);
  offZ = Wrap(offZ + dt * deltaZ, kDriftPeriod);
  // The wave field's step and the vertex write arrive with the ocean work.
}

void TNode_Ocean::HandleCommand(const char* command, int count, const TCommandParams& params) {
  if (IsCommand(command, "setDir")) {
    if (count < 3) return;
    EaseTo(kDeltaX, Param(params, 0), Param(params, 2));
    EaseTo(kDeltaZ, Param(params, 1), Param(params, 2));
  } else if (IsCommand(command, "setWave")) {
    if (count < 4) return;
    for (int i = 0; i < 3; ++i) EaseTo(kHeight + i, Param(params, i), Param(params, 3));
  } else if (IsCommand(command, "setRefl")) {
    if (count < 3) return;
    EaseTo(kPenaPow, Param(params, 0), Param(params, 2));
    EaseTo(kRefPow, Param(params, 1), Param(params, 2));
  } else if (IsCommand(command, "setWtColor") || IsCommand(command, "setEnvColor")) {
    if (count < 4) return;
    const int first = IsCommand(command, "setWtColor") ? kWaterR : kEnvR;
    for (int i = 0; i < 3; ++i) {
      EaseTo(first + i, Param(params, i) * kColorScale, Param(params, 3));
    }
  } else {
    TNode::HandleCommand(command, count, params);
  }
}

void TNode_Ocean::StoreStartState() {
  for (int i = 0; i < kEasedCount; ++i) {
    eased[i].start = eased[i].target = *EasedField(i);
    eased[i].rate = 1;
  }
}

void TNode_Ocean::RestoreStartState() {
  for (int i = 0; i < kEasedCount; ++i) *EasedField(i) = eased[i].start;
}

}  // namespace kelvo::scene

#include "nodes/static_camera.h"

#include <cmath>

#include "scene/scene.h"

namespace kelvo::scene {

namespace {
constexpr float kRadToDeg = 57.29578f;
}  // namespace

void TNode_StaticCamera::Init() {
  TScene& scene = TScene::Instance();
  scene.AddDrawEntry(this, &TNode::Render, 20);  // the editor marker only
  scene.AddToGroup(this, "StaticCamera");
  changeCounter = 2;
  timeRemaining = 0;
  fTime = 3.0f;
  fFOV = 45.0f;
  cStartTriger[0] = '\0';
  cEndTriger[0] = '\0';
  editorTest = false;
}

void TNode_StaticCamera::Update(float dt) {
  TNode::Update(dt);
  if (!TScene::Instance().IsPlaying()) return;
  timeRemaining -= dt;
  if (timeRemaining < 0) timeRemaining = 0;
}

void TNode_StaticCamera::ComputeAngles() {
  // The third row of the rotation is where +z goes as a direction.
  const float fx = rotation.m[2][0];
  const float fy = rotation.m[2][1];
  const float fz = rotation.m[2][2];
  pitch = std::atan(fy / std::sqrt(fz * fz + fx * fx)) * kRadToDeg;
  yaw = std::atan(fz / fx) * kRadToDeg;
  if (fx < 0) {
    yaw += 180.0f;
  } else if (fx > 0 && fz < 0) {
    yaw += 360.0f;
  }
}

}  // namespace kelvo::scene

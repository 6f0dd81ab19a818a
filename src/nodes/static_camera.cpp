/*
 * Counts the showing time down while the scene plays and, with the editor's test view on, writes
 * the node's position and freshly computed yaw and pitch into the scene's camera pose on every
 * update.
 */
#include "nodes/static_camera.h"

#include "nodes/camera_run.h"
#include "scene/scene.h"

namespace kelvo::scene {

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
  TScene& scene = TScene::Instance();
  if (scene.IsPlaying()) {
    timeRemaining -= dt;
    // Stops at zero: 0.01 s left and a step of 0.03 s give 0, not -0.02.
    if (timeRemaining < 0) timeRemaining = 0;
  }
  // The editor's test view looks through this camera.
  if (editorTest) {
    ComputeAngles();
    TCameraPose& pose = scene.CameraPose();
    pose.eye = position;
    pose.yaw = yaw;
    pose.pitch = pitch;
  }
}

void TNode_StaticCamera::ComputeAngles() {
  DirectionAngles(rotation, &yaw, &pitch);
}

}  // namespace kelvo::scene

/*
 * Registers a camera track with the scene and saves and loads its view angle, trigger names and
 * spline; the flight itself is driven by RunCamera.
 */
#include "nodes/camera_track.h"

#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

void TNode_CameraTrack::Init() {
  TScene& scene = TScene::Instance();
  scene.AddDrawEntry(this, &TNode::Render, 1);  // editor marker and track display
  scene.AddToGroup(this, "CameraTrack");
  changeCounter = 2;
  FOV = 45.0f;
  cStartTriger[0] = '\0';
  cEndTriger[0] = '\0';
  editorTest = false;
  PlaceFirstTrackPoint(track);
}

void TNode_CameraTrack::SaveProperties(TSceneWriter& writer) {
  writer.WriteFloat("FOV", FOV);
  writer.WriteText("cStartTriger", cStartTriger);
  writer.WriteText("cEndTriger", cEndTriger);
  track.Write(writer);
}

void TNode_CameraTrack::LoadProperties(const tinyxml2::XMLElement* properties) {
  // Without a properties element the node keeps what Init set: a 45 degree view and empty trigger
  // names, which fire nothing.
  if (properties == nullptr) return;
  ReadFloat(properties, "FOV", &FOV);
  ReadText(properties, "cStartTriger", cStartTriger, kTrigerCapacity);
  ReadText(properties, "cEndTriger", cEndTriger, kTrigerCapacity);
  track.Read(properties);
}

}  // namespace kelvo::scene

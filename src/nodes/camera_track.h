#pragma once
// TNode_CameraTrack ("CameraTrack"): a camera that flies along its own spline track. The
// saver controller runs it with a cursor of its own; the node holds the track, the field of
// view and the names of the triggers fired when the camera starts and finishes.

#include "nodes/track.h"
#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_CameraTrack : public TNode {
 public:
  static constexpr int kTrigerCapacity = 128;

  void Init() override;
  // FOV, the two trigger names, then the track.
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;

  TTrackSpline track;
  TTrackCursor savedCursor;
  char markerFile[128] = "camera.EMD";
  char markerDir[128] = "Data/Editor/Meshes/";
  char cStartTriger[kTrigerCapacity] = {};
  char cEndTriger[kTrigerCapacity] = {};
  float FOV = 45.0f;  // degrees
  bool editorTest = false;
};

class TNode_CameraTrack_Desc : public TNodeDescOf<TNode_CameraTrack> {
 public:
  const char* TypeName() const override { return "CameraTrack"; }
  bool DrawsInPlay() const override { return false; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\CameraTrack_GUI.txt";
  }
  const char* Category() const override { return "Cameras"; }
  const char* DisplayName() const override { return "TrackCam"; }
};

}  // namespace kelvo::scene

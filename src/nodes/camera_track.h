#pragma once
// TNode_CameraTrack ("CameraTrack"): a camera on a track.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_CameraTrack : public TNode {
 public:
  void Init() override;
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

#pragma once
// TNode_StaticCamera ("StaticCamera"): a fixed viewpoint shown for fTime seconds; an
// attachment can still carry it. Its own update counts the showing time down while the
// scene plays; the saver controller starts and runs it.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_StaticCamera : public TNode {
 public:
  static constexpr int kTrigerCapacity = 256;

  void Init() override;
  void Update(float dt) override;
  // Yaw and pitch (degrees) of the local +z axis turned by the node's rotation.
  virtual void ComputeAngles();

  float fTime = 3.0f;  // seconds shown
  float fFOV = 45.0f;  // degrees
  char cStartTriger[kTrigerCapacity] = {};
  char cEndTriger[kTrigerCapacity] = {};
  char markerFile[128] = "camera.EMD";
  char markerDir[128] = "Data/Editor/Meshes/";
  float yaw = 0;
  float pitch = 0;
  bool editorTest = false;
  float timeRemaining = 0;

  KELVO_PROPERTY(TValueContainer, TNode_StaticCamera, fTime, "time", "Properties");
  KELVO_PROPERTY(TfTimeValueContainer, TNode_StaticCamera, fFOV, "FOV", "Properties");
  KELVO_PROPERTY(TfFOVValueContainer, TNode_StaticCamera, cStartTriger, "Str_Triger", "Properties");
  KELVO_PROPERTY(TcStartTrigerValueContainer, TNode_StaticCamera, cEndTriger, "End_Triger",
                 "Properties");
};

class TNode_StaticCamera_Desc : public TNodeDescOf<TNode_StaticCamera> {
 public:
  const char* TypeName() const override { return "StaticCamera"; }
  bool DrawsInPlay() const override { return false; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return true; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\StaticCamera_GUI.txt";
  }
  const char* Category() const override { return "Cameras"; }
  const char* DisplayName() const override { return "StaticCamera"; }
  TValueContainer* PropertyContainer() const override { return &container_; }

 private:
  mutable TNode_StaticCamera::TcEndTrigerValueContainer container_;
};

}  // namespace kelvo::scene

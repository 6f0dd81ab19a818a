#pragma once
// TNode_SaverController ("SaverController"): the saver controller that runs the cameras.

#include <vector>

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_SaverController : public TNode {
 public:
  // One camera of the playlist: a camera track (kind 0) or a static camera (kind 1).
  struct TPlaylistEntry {
    int kind = 0;
    TNode* cameraTrack = nullptr;
    TNode* staticCamera = nullptr;
  };

  void Init() override;
  void StoreStartState() override;

  int current = -1;  // running entry; -1 before the first build
  std::vector<TPlaylistEntry> playlist;
  math::Matrix projection;
  bool firstStart = true;  // no cross-fade for the next camera start
  float fade = 0;          // opacity of the fade picture
  int quad = -1;           // screen quad, created with the device work
};

class TNode_SaverController_Desc : public TNodeDescOf<TNode_SaverController> {
 public:
  const char* TypeName() const override { return "SaverController"; }
  const char* RootKind() const override { return "SceneController"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\SaverController_GUI.txt";
  }
  const char* Category() const override { return "Screen Saver"; }
  const char* DisplayName() const override { return "Controller"; }
  // The controller is never cloned.
  TNode* Clone(const TNode& /*source*/) const override { return nullptr; }
};

}  // namespace kelvo::scene

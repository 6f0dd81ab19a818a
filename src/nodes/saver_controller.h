#pragma once
// TNode_SaverController ("SaverController"): the director. While the scene plays it shows
// every camera of the scene in a shuffled order, one at a time, cross-fading for two
// seconds from the last frame of one camera to the next and firing the cameras' start and
// end triggers; each finished cycle reshuffles.

#include <vector>

#include "nodes/camera_run.h"
#include "render/texture_library.h"
#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_SaverController : public TNode {
 public:
  static constexpr int kFadePictureSize = 1024;
  static constexpr int kDrawLevel = 23;

  void Init() override;
  void Render() override;
  void Update(float dt) override;
  void StoreStartState() override;
  void RestoreStartState() override;
  // Starts the current camera, cross-fading from the frame shown last unless it is the
  // first start.
  virtual void StartCamera();

  int current = -1;  // running entry; -1 before the first build
  std::vector<TPlaylistEntry> playlist;
  TTrackCursor cursor;  // for camera tracks
  math::Matrix projection;  // the running camera's lens, for 4:3; fitted as it is applied
  render::TTextureRef fadePicture;
  bool firstStart = true;  // no cross-fade for the next camera start
  float fade = 0;          // opacity of the fade picture
  int quad = -1;           // four screen vertices

 private:
  void BuildPlaylist();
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

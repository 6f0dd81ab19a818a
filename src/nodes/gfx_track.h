#pragma once
// TNode_GFX_Track ("Track" GFX): moves its owner along a track node found by name (exact
// letter case) with a cursor of its own, turns it to the track's orientation plus a yaw,
// and activates trigger nodes at chosen key points and each time the end is passed.

#include <vector>

#include "nodes/track.h"
#include "scene/node.h"

namespace kelvo::scene {

class TNode_GFX_Track : public TNode_GFX {
 public:
  static constexpr int kNameCapacity = 128;

  struct TAction {
    int index = -1;  // key point
    char triger[kNameCapacity] = {};
  };

  void AttachTo(TNode* owner) override;
  void Detach() override;
  // TrackName, TrigerName, one "Action" element per action, Rotate.
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;
  // Scene start: finds the track and puts the traveller at its start.
  void Restart() override;
  void Update(float dt) override;
  // Back to where the owner stood before it travelled.
  void Reset() override;

  bool editorDisplay = false;
  TNode_Track* track = nullptr;
  char TrackName[kNameCapacity] = {};
  int selectedAction = -1;
  std::vector<TAction> actions;
  char TrigerName[kNameCapacity] = {};
  bool running = false;
  TTrackCursor cursor;
  float Rotate = 0;  // degrees about the vertical axis
  float savedPosition[3] = {};
  math::Matrix savedRotation;

 private:
  // Activates the node of that name (letter case ignored), if there is one.
  static void Activate(const char* name);
};

class TNode_GFX_Track_Desc : public TGfxDescOf<TNode_GFX_Track> {
 public:
  TNode_GFX_Track_Desc();
  const char* TypeName() const override { return "Track"; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\GFX_Track_GUI.txt";
  }
};

}  // namespace kelvo::scene

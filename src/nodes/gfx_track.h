#pragma once
// TNode_GFX_Track ("Track" GFX): moves its owner along a track node found by name and
// activates trigger nodes at chosen key points and at the end of the track. Here: its
// settings, the action list and their scene-file form; travelling arrives with the track
// work.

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

  bool editorDisplay = false;
  TNode* track = nullptr;
  char TrackName[kNameCapacity] = {};
  int selectedAction = -1;
  std::vector<TAction> actions;
  char TrigerName[kNameCapacity] = {};
  bool running = false;
  TTrackCursor cursor;
  float Rotate = 0;  // degrees about the vertical axis
  float savedPosition[3] = {};
  math::Matrix savedRotation;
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

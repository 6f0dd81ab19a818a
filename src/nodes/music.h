#pragma once
// TNode_Music ("Music"): the music. An optional start part hands over to a looping part
// when it ends; a loop without a start part fades in over two seconds.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_Music : public TNode {
 public:
  static constexpr int kFileNameCapacity = 128;

  void Init() override;
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;
  void SetActive(bool active) override;
  void StoreStartState() override;
  void RestoreStartState() override;
  void Update(float dt) override;
  void Release() override;

  int startStream = -1;  // indices in the sound system's stream table
  int loopStream = -1;
  float fadeGain = 0;  // multiplies the loop part's volume
  float Volume = 1.0f;
  char Start[kFileNameCapacity] = {};  // may be empty
  char Loop[kFileNameCapacity] = {};
};

class TNode_Music_Desc : public TNodeDescOf<TNode_Music> {
 public:
  const char* TypeName() const override { return "Music"; }
  bool DrawsInPlay() const override { return false; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\Music_GUI.txt"; }
  const char* Category() const override { return "Sound"; }
  const char* DisplayName() const override { return "Music"; }
};

}  // namespace kelvo::scene

#pragma once
// TNode_Sound ("SFX"): a sound effect. A positional one is panned by its direction from the
// camera and faded with distance by the node itself; the library only hears the direction.

#include "scene/node.h"
#include "model/emd_model.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_Sound : public TNode {
 public:
  static constexpr int kFileNameCapacity = 128;

  void Init() override;
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;
  void SetActive(bool active) override;
  void StoreStartState() override;
  void RestoreStartState() override;
  void Update(float dt) override;
  void Render() override;
  void Release() override;
  // 1 up to DistToFall, 0 beyond Distance, linear between.
  float DistanceGain(float distance) const;

  bool SND3D = true;
  float Distance = 30.0f;
  float DistToFall = 10.0f;
  bool Looped = false;
  char SFX[kFileNameCapacity] = {};
  int sample = -1;  // index in the sound system's sample table
  float Volume = 1.0f;
  model::TModelHandle markerMesh;  // "speaker.EMD", drawn only outside play
};

class TNode_Sound_Desc : public TNodeDescOf<TNode_Sound> {
 public:
  const char* TypeName() const override { return "SFX"; }
  bool DrawsInPlay() const override { return false; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\Sound_GUI.txt"; }
  const char* Category() const override { return "Sound"; }
  const char* DisplayName() const override { return "SFX"; }
};

}  // namespace kelvo::scene

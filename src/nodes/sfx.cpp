#include "nodes/sfx.h"

#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

void TNode_Sound::Init() {
  orderKey = 0;
  // Its draw entry only shows the editor marker ("speaker.EMD", loaded with the mesh
  // library); the queue skips it while playing.
  TScene::Instance().AddDrawEntry(this, &TNode::Render, 0);
  changeCounter = 2;
  TScene::Instance().AddToGroup(this, "SFX");
}

float TNode_Sound::DistanceGain(float distance) const {
  if (distance <= DistToFall) return 1.0f;
  if (distance > Distance) return 0.0f;
  return (Distance - distance) / (Distance - DistToFall);
}

void TNode_Sound::SaveProperties(TSceneWriter& writer) {
  writer.WriteText("SFX", SFX);
  writer.WriteBool("SND3D", SND3D);
  writer.WriteBool("Looped", Looped);
  writer.WriteFloat("Distance", Distance);
  writer.WriteFloat("DistToFall", DistToFall);
  writer.WriteFloat("Volume", Volume);
}

void TNode_Sound::LoadProperties(const tinyxml2::XMLElement* properties) {
  ReadText(properties, "SFX", SFX, kFileNameCapacity);
  ReadBool(properties, "SND3D", &SND3D);
  ReadBool(properties, "Looped", &Looped);
  ReadFloat(properties, "Distance", &Distance);
  ReadFloat(properties, "DistToFall", &DistToFall);
  ReadFloat(properties, "Volume", &Volume);
}

void TNode_Sound::Release() {
  TScene::Instance().RemoveFromGroup(this, "SFX");
  TScene::Instance().RemoveDrawEntry(this, &TNode::Render);
}

}  // namespace kelvo::scene

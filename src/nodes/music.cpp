#include "nodes/music.h"

#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

void TNode_Music::Init() {
  orderKey = 0;
  changeCounter = 2;
  Volume = 1.0f;
  activeOnStartUp = true;
  Start[0] = Loop[0] = '\0';
  TScene::Instance().AddToGroup(this, "SFX");
}

void TNode_Music::SaveProperties(TSceneWriter& writer) {
  writer.WriteText("Start", Start);
  writer.WriteText("Loop", Loop);
  writer.WriteFloat("Volume", Volume);
}

void TNode_Music::LoadProperties(const tinyxml2::XMLElement* properties) {
  // The streams are opened here once the sound system is wired in.
  ReadText(properties, "Start", Start, kFileNameCapacity);
  ReadText(properties, "Loop", Loop, kFileNameCapacity);
  ReadFloat(properties, "Volume", &Volume);
}

void TNode_Music::Release() {
  TScene::Instance().RemoveFromGroup(this, "SFX");
}

}  // namespace kelvo::scene

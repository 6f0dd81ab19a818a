#include "nodes/gfx_track.h"

#include <tinyxml2.h>

#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

void TNode_GFX_Track::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
  // Only the editor's display of the track draws.
  TScene::Instance().AddDrawEntry(this, &TNode_GFX::Render, 1);
  TrackName[0] = '\0';
  TrigerName[0] = '\0';
  running = false;
  Rotate = 0;
  track = nullptr;
  selectedAction = -1;
}

void TNode_GFX_Track::Detach() {
  TScene::Instance().RemoveDrawEntry(this, &TNode_GFX::Render);
}

void TNode_GFX_Track::SaveProperties(TSceneWriter& writer) {
  writer.WriteText("TrackName", TrackName);
  writer.WriteText("TrigerName", TrigerName);
  for (const TAction& action : actions) {
    writer.Open("Action");
    writer.WriteText("triger", action.triger);
    writer.WriteInt("index", action.index);
    writer.Close("Action");
  }
  writer.WriteFloat("Rotate", Rotate);
}

void TNode_GFX_Track::LoadProperties(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  ReadText(properties, "TrackName", TrackName, kNameCapacity);
  ReadText(properties, "TrigerName", TrigerName, kNameCapacity);
  for (const tinyxml2::XMLElement* element = properties->FirstChildElement("Action");
       element != nullptr; element = element->NextSiblingElement("Action")) {
    TAction action;
    ReadText(element, "triger", action.triger, kNameCapacity);
    ReadInt(element, "index", &action.index);
    actions.push_back(action);
  }
  ReadFloat(properties, "Rotate", &Rotate);
}

TNode_GFX_Track_Desc::TNode_GFX_Track_Desc() {
  AddAllowedType("Model");
  AddAllowedType("PointLight");
  AddAllowedType("ParticaleEmmiter");
  AddAllowedType("ParticaleBoxEmmiter");
  AddAllowedType("ParticaleModelEmmiter");
  AddAllowedType("ParticaleModelBoxEmmiter");
  AddAllowedType("SFX");
  AddAllowedType("BillBoards");
}

}  // namespace kelvo::scene

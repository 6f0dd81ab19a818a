#include "nodes/skybox.h"

#include <tinyxml2.h>

#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

void TNode_SkyBox::Init() {
  TScene& scene = TScene::Instance();
  scene.AddDrawEntry(this, &TNode::Render, kDrawLevel);
  orderKey = kDrawLevel;
  scene.AddToGroup(this, "SkyBox");
  power = 1.0f;
  for (auto& side : sideNames) CopyText(side, kSideNameCapacity, "Not Loaded");
  StoreStartState();  // nothing eases before a command
  // The cube's vertex buffer is filled here once the device work exists.
}

void TNode_SkyBox::SaveProperties(TSceneWriter& writer) {
  for (const auto& side : sideNames) writer.WriteText("Side", side);
}

void TNode_SkyBox::LoadProperties(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  int side = 0;
  for (const tinyxml2::XMLElement* element = properties->FirstChildElement("Side");
       element != nullptr && side < kSideCount; element = element->NextSiblingElement("Side")) {
    // Each side's texture comes from "Data\Textures\SkyBox\" once the texture library exists.
    const char* name = element->Attribute("val");
    if (name != nullptr) CopyText(sideNames[side], kSideNameCapacity, name);
    ++side;
  }
}

void TNode_SkyBox::Update(float dt) {
  TNode::Update(dt);
  if (!TScene::Instance().IsPlaying()) return;
  powerFade.current = power;
  powerFade.Step(dt);
  power = powerFade.current;
}

void TNode_SkyBox::HandleCommand(const char* command, int count, const TCommandParams& params) {
  powerFade.current = power;
  if (!powerFade.HandleCommand(command, count, params)) {
    TNode::HandleCommand(command, count, params);
  }
}

void TNode_SkyBox::StoreStartState() {
  powerFade.current = power;
  powerFade.StoreStartState();
  powerFade.rate = 1;
}

void TNode_SkyBox::RestoreStartState() {
  power = powerFade.start;
}

}  // namespace kelvo::scene

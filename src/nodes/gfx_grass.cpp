#include "nodes/gfx_grass.h"

#include <tinyxml2.h>

#include <utility>

#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

void TNode_GFX_TerraGrass::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
  TScene::Instance().AddDrawEntry(this, &TNode_GFX::Render, 11);
  time = 0;
}

void TNode_GFX_TerraGrass::Detach() {
  TScene::Instance().RemoveDrawEntry(this, &TNode_GFX::Render);
}

void TNode_GFX_TerraGrass::Update(float dt) {
  time += dt;
}

int TNode_GFX_TerraGrass::BladesAt(const TLayer& layer, int sampleIndex) {
  if (sampleIndex < 0 || sampleIndex >= static_cast<int>(layer.intencity.size())) return 0;
  return layer.intencity[static_cast<size_t>(sampleIndex)];
}

void TNode_GFX_TerraGrass::SaveProperties(TSceneWriter& writer) {
  for (const TLayer& layer : layers) {
    writer.Open("Grass");
    writer.WriteText("TexName", layer.texName);
    writer.WriteFloat("MinHgt", layer.minHgt);
    writer.WriteFloat("MaxHgt", layer.maxHgt);
    writer.WriteFloat("MinWd", layer.minWd);
    writer.WriteFloat("MaxWd", layer.maxWd);
    for (int count : layer.intencity) writer.WriteInt("Intencity", count);
    writer.Close("Grass");
  }
}

void TNode_GFX_TerraGrass::LoadProperties(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  for (const tinyxml2::XMLElement* element = properties->FirstChildElement("Grass");
       element != nullptr; element = element->NextSiblingElement("Grass")) {
    TLayer layer;
    ReadText(element, "TexName", layer.texName, kTexNameCapacity);
    ReadFloat(element, "MinHgt", &layer.minHgt);
    ReadFloat(element, "MaxHgt", &layer.maxHgt);
    ReadFloat(element, "MinWd", &layer.minWd);
    ReadFloat(element, "MaxWd", &layer.maxWd);
    for (const tinyxml2::XMLElement* count = element->FirstChildElement("Intencity");
         count != nullptr; count = count->NextSiblingElement("Intencity")) {
      int blades = 0;
      const char* text = count->Attribute("val");
      if (text != nullptr) blades = ParseInt(text);
      layer.intencity.push_back(blades);
    }
    layers.push_back(std::move(layer));
  }
  // The blades' vertex buffers are generated here with the device work.
}

TNode_GFX_TerraGrass_Desc::TNode_GFX_TerraGrass_Desc() {
  AddAllowedType("Terrain");
}

}  // namespace kelvo::scene

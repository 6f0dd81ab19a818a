#include "nodes/gfx_decals.h"

#include <tinyxml2.h>

#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

void TNode_GFX_TerraDecal::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
  TScene::Instance().AddDrawEntry(this, &TNode_GFX::Render, 11);
}

void TNode_GFX_TerraDecal::Detach() {
  TScene::Instance().RemoveDrawEntry(this, &TNode_GFX::Render);
  // The decals' textures are released here once the texture library is wired in.
  decals.clear();
}

void TNode_GFX_TerraDecal::SaveProperties(TSceneWriter& writer) {
  for (const TDecal& decal : decals) {
    writer.Open("Decal");
    writer.WriteFloat("x", decal.x);
    writer.WriteFloat("z", decal.z);
    writer.WriteFloat("dx", decal.dx);
    writer.WriteFloat("dz", decal.dz);
    writer.WriteFloat("angle", decal.angle);
    writer.WriteFloat("alpha", decal.alpha);
    writer.WriteText("TexName", decal.texName);
    writer.Close("Decal");
  }
}

void TNode_GFX_TerraDecal::LoadProperties(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  for (const tinyxml2::XMLElement* element = properties->FirstChildElement("Decal");
       element != nullptr; element = element->NextSiblingElement("Decal")) {
    TDecal decal;
    ReadFloat(element, "x", &decal.x);
    ReadFloat(element, "z", &decal.z);
    ReadFloat(element, "dx", &decal.dx);
    ReadFloat(element, "dz", &decal.dz);
    ReadFloat(element, "angle", &decal.angle);
    ReadFloat(element, "alpha", &decal.alpha);
    ReadText(element, "TexName", decal.texName, kTexNameCapacity);
    decals.push_back(decal);
  }
  rebuildCounter = 2;
}

TNode_GFX_TerraDecal_Desc::TNode_GFX_TerraDecal_Desc() {
  AddAllowedType("Terrain");
}

}  // namespace kelvo::scene

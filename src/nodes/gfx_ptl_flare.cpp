#include "nodes/gfx_ptl_flare.h"

#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

void TNode_GFX_PL_Flare::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
  size = 3.0f;
  // Occlusion queries, the sprite's vertex buffer, the default texture and the proxy
  // sphere come with the device work.
  TScene::Instance().AddDrawEntry(this, &TNode_GFX::Render, 12);
}

void TNode_GFX_PL_Flare::Detach() {
  TScene::Instance().RemoveDrawEntry(this, &TNode_GFX::Render);
}

void TNode_GFX_PL_Flare::SaveProperties(TSceneWriter& writer) {
  writer.WriteText("TexName", texName);
  writer.WriteFloat("Size", size);
}

void TNode_GFX_PL_Flare::LoadProperties(const tinyxml2::XMLElement* properties) {
  ReadText(properties, "TexName", texName, kTexNameCapacity);
  ReadFloat(properties, "Size", &size);
}

TNode_GFX_PL_Flare_Desc::TNode_GFX_PL_Flare_Desc() {
  AddAllowedType("PointLight");
}

}  // namespace kelvo::scene

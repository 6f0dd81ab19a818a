#include "nodes/gfx_global_shadow.h"

#include "scene/scene.h"

namespace kelvo::scene {

void TNode_GFX_GlobalTerraShadow::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
  TScene::Instance().AddDrawEntry(this, &TNode_GFX::Render, 1);
  // The two 1024 x 1024 render textures, the depth surface and the grid's vertex buffer
  // come with the device work.
}

void TNode_GFX_GlobalTerraShadow::Detach() {
  TScene::Instance().RemoveDrawEntry(this, &TNode_GFX::Render);
}

TNode_GFX_GlobalTerra_Desc::TNode_GFX_GlobalTerra_Desc() {
  AddAllowedType("Terrain");
}

}  // namespace kelvo::scene

#include "nodes/gfx_dynamic_lighting.h"

#include "scene/scene.h"

namespace kelvo::scene {

void TNode_GFX_PerPixelLighting::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
  TScene::Instance().AddDrawEntry(this, &TNode_GFX::Render, 10);
  if (owner != nullptr) owner->drawnByGfx = true;
}

void TNode_GFX_PerPixelLighting::Detach() {
  TScene::Instance().RemoveDrawEntry(this, &TNode_GFX::Render);
  if (owner_ != nullptr) owner_->drawnByGfx = false;
}

TNode_GFX_PerPixelLighting_Desc::TNode_GFX_PerPixelLighting_Desc() {
  AddAllowedType("Model");
}

}  // namespace kelvo::scene

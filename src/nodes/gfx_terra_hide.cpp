/*
 * Sets the owner's drawnByGfx flag on attach and clears it on detach; without an owner no flag
 * changes.
 */
#include "nodes/gfx_terra_hide.h"

namespace kelvo::scene {

void TNode_GFX_TerraHide::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
  if (owner != nullptr) owner->drawnByGfx = true;
}

void TNode_GFX_TerraHide::Detach() {
  if (owner_ != nullptr) owner_->drawnByGfx = false;
}

TNode_GFX_TerraHide_Desc::TNode_GFX_TerraHide_Desc() {
  AddAllowedType("Terrain");
}

}  // namespace kelvo::scene

#include "nodes/gfx_terra_hide.h"

namespace kelvo::scene {

void TNode_GFX_TerraHide::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
}

TNode_GFX_TerraHide_Desc::TNode_GFX_TerraHide_Desc() {
  AddAllowedType("Terrain");
}

}  // namespace kelvo::scene

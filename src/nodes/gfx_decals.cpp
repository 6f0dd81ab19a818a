#include "nodes/gfx_decals.h"

namespace kelvo::scene {

void TNode_GFX_TerraDecal::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
}

TNode_GFX_TerraDecal_Desc::TNode_GFX_TerraDecal_Desc() {
  AddAllowedType("Terrain");
}

}  // namespace kelvo::scene

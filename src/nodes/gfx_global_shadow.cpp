#include "nodes/gfx_global_shadow.h"

namespace kelvo::scene {

void TNode_GFX_GlobalTerraShadow::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
}

TNode_GFX_GlobalTerra_Desc::TNode_GFX_GlobalTerra_Desc() {
  AddAllowedType("Terrain");
}

}  // namespace kelvo::scene

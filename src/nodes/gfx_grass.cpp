#include "nodes/gfx_grass.h"

namespace kelvo::scene {

void TNode_GFX_TerraGrass::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
}

TNode_GFX_TerraGrass_Desc::TNode_GFX_TerraGrass_Desc() {
  AddAllowedType("Terrain");
}

}  // namespace kelvo::scene

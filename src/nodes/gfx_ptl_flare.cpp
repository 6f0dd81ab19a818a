#include "nodes/gfx_ptl_flare.h"

namespace kelvo::scene {

void TNode_GFX_PL_Flare::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
}

TNode_GFX_PL_Flare_Desc::TNode_GFX_PL_Flare_Desc() {
  AddAllowedType("PointLight");
}

}  // namespace kelvo::scene

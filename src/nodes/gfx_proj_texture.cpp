#include "nodes/gfx_proj_texture.h"

namespace kelvo::scene {

void TNode_GFX_OceanProj::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
}

TNode_GFX_OceanProj_Desc::TNode_GFX_OceanProj_Desc() {
  AddAllowedType("Ocean");
}

}  // namespace kelvo::scene

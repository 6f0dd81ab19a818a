#include "nodes/gfx_dynamic_lighting.h"

namespace kelvo::scene {

void TNode_GFX_PerPixelLighting::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
}

TNode_GFX_PerPixelLighting_Desc::TNode_GFX_PerPixelLighting_Desc() {
  AddAllowedType("Model");
}

}  // namespace kelvo::scene

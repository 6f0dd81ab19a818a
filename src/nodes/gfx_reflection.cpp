#include "nodes/gfx_reflection.h"

namespace kelvo::scene {

void TNode_GFX_Reflection::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
}

TNode_GFX_Reflection_Desc::TNode_GFX_Reflection_Desc() {
  AddAllowedType("Model");
  AddAllowedType("Terrain");
  AddAllowedType("ParticaleEmmiter");
  AddAllowedType("ParticaleBoxEmmiter");
  AddAllowedType("ParticaleModelEmmiter");
  AddAllowedType("ParticaleModelBoxEmmiter");
  AddAllowedType("BillBoards");
}

}  // namespace kelvo::scene

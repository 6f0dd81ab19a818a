#include "nodes/gfx_attach.h"

namespace kelvo::scene {

void TNode_GFX_Attach::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
}

TNode_GFX_Attach_Desc::TNode_GFX_Attach_Desc() {
  AddAllowedType("Model");
  AddAllowedType("PointLight");
  AddAllowedType("ParticaleEmmiter");
  AddAllowedType("ParticaleBoxEmmiter");
  AddAllowedType("ParticaleModelEmmiter");
  AddAllowedType("ParticaleModelBoxEmmiter");
  AddAllowedType("SFX");
  AddAllowedType("BillBoards");
  AddAllowedType("StaticCamera");
}

}  // namespace kelvo::scene

#include "nodes/gfx_track.h"

namespace kelvo::scene {

void TNode_GFX_Track::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
}

TNode_GFX_Track_Desc::TNode_GFX_Track_Desc() {
  AddAllowedType("Model");
  AddAllowedType("PointLight");
  AddAllowedType("ParticaleEmmiter");
  AddAllowedType("ParticaleBoxEmmiter");
  AddAllowedType("ParticaleModelEmmiter");
  AddAllowedType("ParticaleModelBoxEmmiter");
  AddAllowedType("SFX");
  AddAllowedType("BillBoards");
}

}  // namespace kelvo::scene

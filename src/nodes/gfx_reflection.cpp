/*
 * Keeps the owner in the reflected-geometry group from attach to detach, which is the whole effect
 * of this GFX; without an owner both calls leave the group alone.
 */
#include "nodes/gfx_reflection.h"

#include "scene/scene.h"

namespace kelvo::scene {

void TNode_GFX_Reflection::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
  if (owner != nullptr) TScene::Instance().AddToGroup(owner, kReflectedGeometryGroup);
}

void TNode_GFX_Reflection::Detach() {
  if (owner_ != nullptr) TScene::Instance().RemoveFromGroup(owner_, kReflectedGeometryGroup);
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

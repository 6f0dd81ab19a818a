#include "nodes/gfx_attach.h"

#include "scene/scene_values.h"

namespace kelvo::scene {

void TNode_GFX_Attach::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
  // The owner no longer follows the editor's gizmo.
  if (owner != nullptr) owner->free = false;
  AttachName[0] = '\0';
  target = nullptr;
  LocatorIndex = -1;
  Offset = math::MatrixIdentity();
  targetIsModel = false;
  AttachSize = true;
}

void TNode_GFX_Attach::Detach() {
  if (owner_ != nullptr) owner_->free = true;
}

void TNode_GFX_Attach::SaveProperties(TSceneWriter& writer) {
  writer.WriteText("AttachName", AttachName);
  writer.WriteInt("LocatorIndex", LocatorIndex);
  writer.WriteMatrix("Offset", Offset);
  writer.WriteBool("AttachSize", AttachSize);
}

void TNode_GFX_Attach::LoadProperties(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  ReadText(properties, "AttachName", AttachName, kNameCapacity);
  ReadInt(properties, "LocatorIndex", &LocatorIndex);
  ReadMatrix(properties, "Offset", &Offset);
  ReadBool(properties, "AttachSize", &AttachSize);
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

void TNode_GFX_Attach_Desc::CopySettings(const TNode_GFX& source, TNode_GFX& dest) const {
  const auto* from = dynamic_cast<const TNode_GFX_Attach*>(&source);
  auto* to = dynamic_cast<TNode_GFX_Attach*>(&dest);
  if (from == nullptr || to == nullptr) return;
  to->Offset = from->Offset;
  to->target = from->target;
  CopyText(to->AttachName, TNode_GFX_Attach::kNameCapacity, from->AttachName);
  to->LocatorIndex = from->LocatorIndex;
  to->targetIsModel = from->targetIsModel;
  to->AttachSize = from->AttachSize;
  for (int i = 0; i < 3; ++i) to->sizeRatio[i] = from->sizeRatio[i];
}

}  // namespace kelvo::scene

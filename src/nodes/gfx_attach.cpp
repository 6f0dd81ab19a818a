/*
 * Keeps one node placed relative to another. Each Update builds the target's matrix, applies the
 * stored Offset in front of it and writes the result back to the owner as position, rotation and,
 * if wanted, scale. The size ratio saved at the end of one update is what the next one compares
 * against to notice a change of size. AttachTo clears the link, so loaded or copied settings have
 * to come after it.
 */
#include "nodes/gfx_attach.h"

#include <strings.h>

#include <cstring>

#include "model/anim_graph.h"
#include "model/emd_model.h"
#include "nodes/model.h"
#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

namespace {

// Searched in this order and the first match wins, so a model hides a camera of the same name.
constexpr const char* kTargetGroups[] = {"Model", "CameraTrack", "StaticCamera"};

float Ratio(float a, float b) {
  // A zero divisor gives the neutral factor 1, so a flat axis cannot put infinities into the
  // offset or scale.
  return b != 0 ? a / b : 1.0f;
}

}  // namespace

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
  // Without a property element the values set by AttachTo stay.
  if (properties == nullptr) return;
  ReadText(properties, "AttachName", AttachName, kNameCapacity);
  ReadInt(properties, "LocatorIndex", &LocatorIndex);
  ReadMatrix(properties, "Offset", &Offset);
  ReadBool(properties, "AttachSize", &AttachSize);
}

// If nothing matches, target stays null and the next Update searches again.
void TNode_GFX_Attach::FindTarget() {
  TScene& scene = TScene::Instance();
  for (const char* groupName : kTargetGroups) {
    const TNodeGroup* group = scene.FindGroup(groupName);
    if (group == nullptr) continue;
    for (TNode* node : group->nodes) {
      // Rules out the owner and also any node whose name equals the owner's apart from case. The
      // match with AttachName itself is case sensitive.
      if (node == owner_ || strcasecmp(node->GetName(), owner_->GetName()) == 0) continue;
      if (std::strcmp(node->GetName(), AttachName) != 0) continue;
      target = node;
      const TNode_Desc* desc = node->GetDesc();
      targetIsModel = desc != nullptr && std::strcmp(desc->TypeName(), "Model") == 0;
      // The sizes at the moment of linking become the reference, so the first rescale in Update
      // starts from a factor of 1 unless a scale is zero.
      StoreSizeRatio();
      return;
    }
  }
}

// Owner size over target size per axis: 2 against 4 stores 0.5. Both pointers must be set.
void TNode_GFX_Attach::StoreSizeRatio() {
  sizeRatio[0] = Ratio(owner_->scale.x, target->scale.x);
  sizeRatio[1] = Ratio(owner_->scale.y, target->scale.y);
  sizeRatio[2] = Ratio(owner_->scale.z, target->scale.z);
}

void TNode_GFX_Attach::TargetMatrix(math::Matrix* out) const {
  math::Matrix m = target->rotation;
  m.m[3][0] += target->position.x;
  m.m[3][1] += target->position.y;
  m.m[3][2] += target->position.z;
  *out = m;
  // The plain matrix is already in out, so this return and the one for a missing mesh still leave
  // a usable result.
  if (!targetIsModel || LocatorIndex == -1) return;
  auto* node = dynamic_cast<TNode_Model*>(target);
  model::TEMDModel* mesh = node != nullptr ? node->GetModel() : nullptr;
  if (mesh == nullptr) return;
  // The mesh needs this node's animation and placement before it can answer for a locator. Its
  // size is a single number, taken from the x scale.
  mesh->BindAnimation(node->Graph());
  mesh->SetSize(target->scale.x);
  mesh->SetRotation(target->rotation);
  mesh->SetPosition(target->position.x, target->position.y, target->position.z);
  mesh->LocatorMatrix(LocatorIndex, out);
  // Unbinds the graph again so that the mesh does not keep this node's animation.
  mesh->BindAnimation(nullptr);
}

void TNode_GFX_Attach::Update(float /*dt*/) {
  if (owner_ == nullptr) return;
  if (target == nullptr && AttachName[0] != '\0') FindTarget();
  if (target == nullptr) return;
  // Stretches the offset with the target. With owner 2, target 4 and ratio 0.5 the factor is 4 / 2
  // * 0.5 = 1; when the target grows to 8 it is 8 / 2 * 0.5 = 2, and the owner's scale below
  // becomes 0.5 * 8 = 4.
  if (AttachSize) {
    Offset.m[3][0] *= Ratio(target->scale.x, owner_->scale.x) * sizeRatio[0];
    Offset.m[3][1] *= Ratio(target->scale.y, owner_->scale.y) * sizeRatio[1];
    Offset.m[3][2] *= Ratio(target->scale.z, owner_->scale.z) * sizeRatio[2];
  }
  math::Matrix m;
  TargetMatrix(&m);
  // Offset comes first, so it is read in the target's own axes and turns with it.
  math::Matrix placed = Offset * m;
  owner_->position = {placed.m[3][0], placed.m[3][1], placed.m[3][2]};
  // Position is held separately, so the rotation matrix must not carry a translation as well.
  placed.m[3][0] = placed.m[3][1] = placed.m[3][2] = 0;
  owner_->rotation = placed;
  if (AttachSize) {
    owner_->scale = {sizeRatio[0] * target->scale.x, sizeRatio[1] * target->scale.y,
                     sizeRatio[2] * target->scale.z};
  }
  // Marks the owner as changed, then updates it with zero time so that it takes up the new
  // placement without advancing.
  owner_->changeCounter = 1;
  owner_->Update(0);
  StoreSizeRatio();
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

// The ratio is copied along with Offset because the next Update reads the two together. Does
// nothing unless both sides are of this GFX type.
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

/*
 * Gives nodes and effects their shared base behaviour: bounded text copies, transform edits and
 * effect cloning. Each transform edit sets changeCounter to 2 and the base Update counts it down,
 * so it stays above zero until two updates have run; an override that skips the base Update stops
 * the countdown.
 */
#include "scene/node.h"

#include <cstring>

namespace kelvo::scene {

namespace {
constexpr float kDegToRad = 0.017453292f;
constexpr float kMinScale = 0.01f;
}  // namespace

void CopyText(char* dest, int capacity, const char* text) {
  if (dest == nullptr || capacity <= 0) return;
  if (text == nullptr) text = "";
  const size_t length = strnlen(text, static_cast<size_t>(capacity - 1));
  std::memcpy(dest, text, length);
  dest[length] = '\0';
}

void TNode::SaveProperties(TSceneWriter& /*writer*/) {}

void TNode::LoadProperties(const tinyxml2::XMLElement* /*properties*/) {}

void TNode::RenderGfx() {
  for (TNode_GFX* effect : gfx) effect->Render();
}

void TNode::Update(float /*dt*/) {
  if (changeCounter > 0) --changeCounter;
}

void TNode::SetPosition(float x, float y, float z) {
  position = {x, y, z};
  changeCounter = 2;
}

void TNode::MoveBy(float dx, float dy, float dz) {
  position.x += dx;
  // dy counts downwards: from y 5, a dy of 2 gives 3.
  position.y -= dy;
  position.z += dz;
  changeCounter = 2;
}

void TNode::RotateBy(float ax, float ay, float az) {
  // Matrix products do not commute, so changing the x, y, z order would change the resulting
  // rotation.
  rotation = rotation * math::MatrixRotationX(ax * kDegToRad);
  rotation = rotation * math::MatrixRotationY(ay * kDegToRad);
  rotation = rotation * math::MatrixRotationZ(az * kDegToRad);
  changeCounter = 2;
}

void TNode::ScaleBy(float a, float b, float c) {
  // Only the first non-zero argument counts and the result is uniform: scale (2, 3, 4) with (0,
  // 0.5, 1) becomes 2.5 on all axes.
  float s = scale.x;
  if (a != 0) {
    s += a;
  } else if (b != 0) {
    s += b;
  } else if (c != 0) {
    s += c;
  }
  if ((a != 0 || b != 0 || c != 0) && s < kMinScale) s = kMinScale;
  scale = {s, s, s};
  changeCounter = 2;
}

const char* TNode_GFX_Desc::AllowedTypeAt(int index) const {
  if (index < 0 || index >= allowedCount_) return "";
  return allowed_[index];
}

void TNode_GFX_Desc::AddAllowedType(const char* typeName) {
  if (allowedCount_ >= kMaxAllowed) return;
  CopyText(allowed_[allowedCount_], kAllowedNameCapacity, typeName);
  ++allowedCount_;
}

TNode_GFX* TNode_GFX_Desc::Clone(const TNode_GFX& source) const {
  TNode_GFX* copy = Create();
  if (copy == nullptr) return nullptr;
  // The owner is set first, so a CopySettings override can already use it.
  copy->AttachTo(source.Owner());
  CopySettings(source, *copy);
  return copy;
}

}  // namespace kelvo::scene

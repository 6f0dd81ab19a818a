/*
 * Keeps directional lights as scene nodes and collects them into the fixed-size set that lit
 * effects read. Init puts each light in the group "DirectionLight", and GatherDirectionLights
 * walks that group, taking each direction from the node's rotation. The rotation is stored as nine
 * separate keys by two helpers that other nodes can share.
 */
#include "nodes/direction_light.h"

#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

namespace {
// Keys count from 1 while the matrix counts from 0, so "m23" is m[1][2]. Reading and writing share
// this table, which keeps saved scenes loadable.
constexpr const char* kRotationKeys[3][3] = {
    {"m11", "m12", "m13"}, {"m21", "m22", "m23"}, {"m31", "m32", "m33"}};
}  // namespace

void ReadRotationKeys(const tinyxml2::XMLElement* properties, math::Matrix* rotation) {
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      ReadFloat(properties, kRotationKeys[row][col], &rotation->m[row][col]);
    }
  }
}

void WriteRotationKeys(TSceneWriter& writer, const math::Matrix& rotation) {
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col)
      writer.WriteFloat(kRotationKeys[row][col], rotation.m[row][col]);
  }
}

void TNode_DirectionLight::Init() {
  orderKey = 0;
  position = {0, 0, 0};
  // Its draw entry only shows the editor symbol; the queue skips it while playing.
  TScene::Instance().AddDrawEntry(this, &TNode::Render, 0);
  TScene::Instance().AddToGroup(this, "DirectionLight");
}

// An unrotated light shines straight down, (0, -1, 0). The result has length 1 only while the
// rotation has no scale in it.
math::Vec3 TNode_DirectionLight::Direction() const {
  return {-rotation.m[1][0], -rotation.m[1][1], -rotation.m[1][2]};
}

TDirectionLightSet GatherDirectionLights() {
  TDirectionLightSet set;
  const TNodeGroup* group = TScene::Instance().FindGroup("DirectionLight");
  // With no group the set stays all zeros with a count of 0.
  if (group == nullptr) return set;
  for (const TNode* node : group->nodes) {
    if (set.count == kMaxLitDirections) break;
    const auto* light = dynamic_cast<const TNode_DirectionLight*>(node);
    // A group member of another type is passed over without using up a slot, so the filled entries
    // stay contiguous from 0.
    if (light == nullptr) continue;
    const math::Vec3 d = light->Direction();
    set.dir[set.count] = {d.x, d.y, d.z, 0};
    set.color[set.count] = {light->R, light->G, light->B, 0};
    ++set.count;
  }
  return set;
}

void TNode_DirectionLight::SaveProperties(TSceneWriter& writer) {
  WriteRotationKeys(writer, rotation);
  writer.WriteFloat("R", R);
  writer.WriteFloat("G", G);
  writer.WriteFloat("B", B);
}

void TNode_DirectionLight::LoadProperties(const tinyxml2::XMLElement* properties) {
  ReadRotationKeys(properties, &rotation);
  ReadFloat(properties, "R", &R);
  ReadFloat(properties, "G", &G);
  ReadFloat(properties, "B", &B);
}

}  // namespace kelvo::scene

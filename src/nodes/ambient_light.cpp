/*
 * Registers an ambient light node with the scene under the group "AmbientLight" and saves and
 * loads its colour; FirstAmbientLight finds the node again through the same group name, so the two
 * strings must match.
 */
#include "nodes/ambient_light.h"

#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

void TNode_AmbientLight::Init() {
  orderKey = 0;
  // Its draw entry only shows the editor symbol; the queue skips it while playing.
  TScene::Instance().AddDrawEntry(this, &TNode::Render, 0);
  TScene::Instance().AddToGroup(this, "AmbientLight");
}

const TNode_AmbientLight* FirstAmbientLight() {
  const TNodeGroup* group = TScene::Instance().FindGroup("AmbientLight");
  if (group == nullptr) return nullptr;
  for (const TNode* node : group->nodes) {
    // The cast passes over group members of another type, so the result is the first real light.
    if (const auto* light = dynamic_cast<const TNode_AmbientLight*>(node)) return light;
  }
  return nullptr;
}

void TNode_AmbientLight::SaveProperties(TSceneWriter& writer) {
  writer.WriteFloat("R", R);
  writer.WriteFloat("G", G);
  writer.WriteFloat("B", B);
}

void TNode_AmbientLight::LoadProperties(const tinyxml2::XMLElement* properties) {
  ReadFloat(properties, "R", &R);
  ReadFloat(properties, "G", &G);
  ReadFloat(properties, "B", &B);
}

}  // namespace kelvo::scene

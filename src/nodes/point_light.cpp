#include "nodes/point_light.h"

#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

void TNode_PointLight::Init() {
  orderKey = 0;
  // Its draw entry only shows the editor symbol; the queue skips it while playing.
  TScene::Instance().AddDrawEntry(this, &TNode::Render, 0);
  TScene::Instance().AddToGroup(this, "PointLight");
}

void TNode_PointLight::SaveProperties(TSceneWriter& writer) {
  writer.WriteFloat("Radius", Radius);
  writer.WriteFloat("R", R);
  writer.WriteFloat("G", G);
  writer.WriteFloat("B", B);
}

void TNode_PointLight::LoadProperties(const tinyxml2::XMLElement* properties) {
  ReadFloat(properties, "Radius", &Radius);
  ReadFloat(properties, "R", &R);
  ReadFloat(properties, "G", &G);
  ReadFloat(properties, "B", &B);
}

}  // namespace kelvo::scene

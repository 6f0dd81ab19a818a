#include "nodes/gfx_proj_texture.h"

#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

void TNode_GFX_OceanProj::AttachTo(TNode* owner) {
  TScene& scene = TScene::Instance();
  scene.AddDrawEntry(this, &TNode_GFX::Render, 11);
  TNode_GFX::AttachTo(owner);
  CopyText(first_layer_name, kTextCapacity, "cannon_plat.tga");
  CopyText(first_layer_path, kTextCapacity, "Data/Textures/Decals/");
  CopyText(second_layer_name, kTextCapacity, "water.ifl");
  CopyText(second_layer_path, kTextCapacity, "Data/Textures/Water2/");
  use_secondLayer = false;
  size = 5.0f;
  // Without "x" and "z" in the file the projection stays where the camera was.
  x = scene.CameraPose().eye.x;
  z = scene.CameraPose().eye.z;
  angle = 0;
  sec_layer_tile = 1.0f;
  // Both layers' textures are loaded here once the texture library exists.
}

void TNode_GFX_OceanProj::Detach() {
  TScene::Instance().RemoveDrawEntry(this, &TNode_GFX::Render);
}

void TNode_GFX_OceanProj::LoadProperties(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  ReadText(properties, "first_layer_name", first_layer_name, kTextCapacity);
  ReadText(properties, "first_layer_path", first_layer_path, kTextCapacity);
  ReadText(properties, "second_layer_name", second_layer_name, kTextCapacity);
  ReadText(properties, "second_layer_path", second_layer_path, kTextCapacity);
  ReadBool(properties, "use_secondLayer", &use_secondLayer);
  ReadFloat(properties, "x", &x);
  ReadFloat(properties, "z", &z);
  ReadFloat(properties, "size", &size);
  ReadFloat(properties, "angle", &angle);
  ReadFloat(properties, "sec_layer_tile", &sec_layer_tile);
}

void TNode_GFX_OceanProj::SaveProperties(TSceneWriter& writer) {
  writer.WriteText("first_layer_name", first_layer_name);
  writer.WriteText("first_layer_path", first_layer_path);
  writer.WriteText("second_layer_name", second_layer_name);
  writer.WriteText("second_layer_path", second_layer_path);
  writer.WriteBool("use_secondLayer", use_secondLayer);
  writer.WriteFloat("x", x);
  writer.WriteFloat("z", z);
  writer.WriteFloat("size", size);
  writer.WriteFloat("angle", angle);
  writer.WriteFloat("sec_layer_tile", sec_layer_tile);
}

TNode_GFX_OceanProj_Desc::TNode_GFX_OceanProj_Desc() {
  AddAllowedType("Ocean");
}

}  // namespace kelvo::scene

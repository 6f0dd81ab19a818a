#include "nodes/clock3d.h"

#include "scene/scene.h"

namespace kelvo::scene {

void TNode_Clock3D::Init() {
  orderKey = -14;
  position = {0, 0, 0};
  scale = {0, 0, 0};
  HA_Object[0] = MA_Object[0] = SA_Object[0] = '\0';
  fHA_offset = fMA_offset = fSA_offset = 0;
  hands[0] = hands[1] = hands[2] = nullptr;
  changeCounter = 2;
}

void TNode_Clock3D::OnPropertiesLoaded() {
  const TScene& scene = TScene::Instance();
  hands[0] = scene.FindNodeByName(HA_Object);
  hands[1] = scene.FindNodeByName(MA_Object);
  hands[2] = scene.FindNodeByName(SA_Object);
}

}  // namespace kelvo::scene

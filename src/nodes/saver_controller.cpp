#include "nodes/saver_controller.h"

#include "scene/scene.h"

namespace kelvo::scene {

void TNode_SaverController::Init() {
  orderKey = 23;
  TScene::Instance().AddDrawEntry(this, &TNode::Render, 23);
  scale = {1, 1, 1};
  position = {0, 0, 0};
  // The fade picture (a 1024 x 1024 render texture) and the screen quad come with the
  // device work.
  firstStart = true;
  fade = 0;
}

void TNode_SaverController::StoreStartState() {
  firstStart = true;
  current = -1;
  fade = 0;
}

}  // namespace kelvo::scene

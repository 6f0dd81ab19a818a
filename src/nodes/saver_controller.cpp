#include "nodes/saver_controller.h"

namespace kelvo::scene {

void TNode_SaverController::Init() {}

}  // namespace kelvo::scene

#include "nodes/static_camera.h"

namespace kelvo::scene {

void TNode_StaticCamera::Init() {}

}  // namespace kelvo::scene

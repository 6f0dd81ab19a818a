#include "nodes/skybox.h"

namespace kelvo::scene {

void TNode_SkyBox::Init() {}

}  // namespace kelvo::scene

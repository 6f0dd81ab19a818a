#include "nodes/back2d.h"

namespace kelvo::scene {

void TNode_Back2D::Init() {}

}  // namespace kelvo::scene

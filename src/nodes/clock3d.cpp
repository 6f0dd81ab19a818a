#include "nodes/clock3d.h"

namespace kelvo::scene {

void TNode_Clock3D::Init() {}

}  // namespace kelvo::scene

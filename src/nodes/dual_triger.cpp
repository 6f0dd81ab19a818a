#include "nodes/dual_triger.h"

namespace kelvo::scene {

void TNode_DualTriger::Init() {}

}  // namespace kelvo::scene

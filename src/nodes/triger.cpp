#include "nodes/triger.h"

namespace kelvo::scene {

void TNode_Triger::Init() {}

}  // namespace kelvo::scene

#include "nodes/ocean.h"

namespace kelvo::scene {

void TNode_Ocean::Init() {}

}  // namespace kelvo::scene

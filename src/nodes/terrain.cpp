#include "nodes/terrain.h"

namespace kelvo::scene {

void TNode_Terra::Init() {}

}  // namespace kelvo::scene

#include "nodes/sun.h"

namespace kelvo::scene {

void TNode_Sun::Init() {}

}  // namespace kelvo::scene

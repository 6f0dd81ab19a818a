#include "nodes/fade.h"

namespace kelvo::scene {

void TNode_Fade::Init() {}

}  // namespace kelvo::scene

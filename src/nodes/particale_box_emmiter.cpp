#include "nodes/particale_box_emmiter.h"

namespace kelvo::scene {

void TNode_ParticaleBoxEmmiter::Init() {}

}  // namespace kelvo::scene

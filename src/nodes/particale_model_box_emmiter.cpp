#include "nodes/particale_model_box_emmiter.h"

namespace kelvo::scene {

void TNode_ParticaleModelBoxEmmiter::Init() {}

}  // namespace kelvo::scene

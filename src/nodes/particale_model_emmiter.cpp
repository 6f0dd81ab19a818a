#include "nodes/particale_model_emmiter.h"

namespace kelvo::scene {

void TNode_ParticaleModelEmmiter::Init() {}

}  // namespace kelvo::scene

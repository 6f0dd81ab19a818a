#include "nodes/particale_emmiter.h"

namespace kelvo::scene {

void TNode_ParticaleEmmiter::Init() {}

}  // namespace kelvo::scene

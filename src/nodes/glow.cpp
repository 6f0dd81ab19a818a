#include "nodes/glow.h"

namespace kelvo::scene {

void TNode_PostEff_Glow::Init() {}

}  // namespace kelvo::scene

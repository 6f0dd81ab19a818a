#include "nodes/sfx.h"

namespace kelvo::scene {

void TNode_Sound::Init() {}

}  // namespace kelvo::scene

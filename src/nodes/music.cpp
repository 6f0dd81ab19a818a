#include "nodes/music.h"

namespace kelvo::scene {

void TNode_Music::Init() {}

}  // namespace kelvo::scene

#include "nodes/track.h"

namespace kelvo::scene {

void TNode_Track::Init() {}

}  // namespace kelvo::scene

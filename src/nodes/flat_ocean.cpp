#include "nodes/flat_ocean.h"

namespace kelvo::scene {

void TNode_FlatOcean::Init() {}

}  // namespace kelvo::scene

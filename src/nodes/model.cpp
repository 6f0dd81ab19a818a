#include "nodes/model.h"

namespace kelvo::scene {

void TNode_Model::Init() {}

}  // namespace kelvo::scene

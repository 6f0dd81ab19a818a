#include "nodes/billboards.h"

namespace kelvo::scene {

void TNode_BillBoards::Init() {}

}  // namespace kelvo::scene

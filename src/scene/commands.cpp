#include "scene/node.h"

namespace kelvo::scene {

// The generic commands; filled in with the command dispatch.
void TNode::HandleCommand(const char* /*command*/, int /*count*/,
                          const TCommandParams& /*params*/) {}

}  // namespace kelvo::scene

#include "nodes/ambient_light.h"

namespace kelvo::scene {

void TNode_AmbientLight::Init() {}

}  // namespace kelvo::scene

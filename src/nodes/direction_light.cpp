#include "nodes/direction_light.h"

namespace kelvo::scene {

void TNode_DirectionLight::Init() {}

}  // namespace kelvo::scene

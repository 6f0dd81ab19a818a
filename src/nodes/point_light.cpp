#include "nodes/point_light.h"

namespace kelvo::scene {

void TNode_PointLight::Init() {}

}  // namespace kelvo::scene

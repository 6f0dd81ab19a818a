#include "nodes/camera_track.h"

namespace kelvo::scene {

void TNode_CameraTrack::Init() {}

}  // namespace kelvo::scene

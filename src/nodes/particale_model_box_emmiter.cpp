#include "nodes/particale_model_box_emmiter.h"

// The box emitter shares the point model emitter's data, defaults and scene-file keys; its
// spawn position differs and it starts warm.

namespace kelvo::scene {

void TNode_ParticaleModelBoxEmmiter::StoreStartState() {
  TNode_ParticaleModelEmmiter::StoreStartState();
  if (IsActive()) Update(3.0f);
}

}  // namespace kelvo::scene

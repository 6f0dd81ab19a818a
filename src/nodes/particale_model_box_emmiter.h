#pragma once
// TNode_ParticaleModelBoxEmmiter ("ParticaleModelBoxEmmiter"): a mesh-particle emitter filling a
// box.

#include "nodes/particale_model_emmiter.h"
#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

// The point model emitter's keys; "sx", "sy", "sz" give the spawn box.
class TNode_ParticaleModelBoxEmmiter : public TNode_ParticaleModelEmmiter {
 public:
  // Starts with particles in flight: an active emitter runs three seconds at once.
  void StoreStartState() override;

 protected:
  bool SpawnsInBox() const override { return true; }
};

class TNode_ParticaleModelBoxEmmiter_Desc : public TNodeDescOf<TNode_ParticaleModelBoxEmmiter> {
 public:
  const char* TypeName() const override { return "ParticaleModelBoxEmmiter"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return true; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\ParticaleModelBoxEmmiter_GUI.txt";
  }
  const char* Category() const override { return "Particals"; }
  const char* DisplayName() const override { return "EMD Box"; }
};

}  // namespace kelvo::scene

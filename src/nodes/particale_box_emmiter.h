/*
 * Gives the point emitter a volume by overriding a single hook. The base class passes the answer
 * through Ranges() to the pool, which then shifts each new particle by a random part of the node's
 * scale; fades, commands and drawing stay inherited.
 */
#pragma once
// TNode_ParticaleBoxEmmiter ("ParticaleBoxEmmiter"): a particle emitter filling a box.

#include "nodes/particale_emmiter.h"
#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

// The point emitter's properties; "sx", "sy", "sz" give the spawn box.
class TNode_ParticaleBoxEmmiter : public TNode_ParticaleEmmiter {
 protected:
  bool SpawnsInBox() const override { return true; }
};

class TNode_ParticaleBoxEmmiter_Desc : public TNodeDescOf<TNode_ParticaleBoxEmmiter> {
 public:
  const char* TypeName() const override { return "ParticaleBoxEmmiter"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return true; }
  // Scale is offered here because it is the size of the spawn box.
  bool HasScale() const override { return true; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\ParticaleBoxEmmiter_GUI.txt";
  }
  const char* Category() const override { return "Particals"; }
  const char* DisplayName() const override { return "Box"; }
  TValueContainer* PropertyContainer() const override { return &container_; }

 private:
  // Last link of the inherited property chain, so it brings in the base emitter's properties too.
  mutable TNode_ParticaleBoxEmmiter::TfMaxRotSpeedValueContainer container_;
};

}  // namespace kelvo::scene

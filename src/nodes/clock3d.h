#pragma once
// TNode_Clock3D ("Clock3D"): turns three other nodes (the hands, normally models) to show
// the time of day, in whole degrees: the first like a minute hand, the second like an hour
// hand, the third five degrees a second.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_Clock3D : public TNode {
 public:
  void Init() override;
  void OnPropertiesLoaded() override;
  void Update(float dt) override;
  // Puts a hand at the clock, turned about x by the angle (degrees), offset along y.
  virtual void SetHand(TNode* hand, int angle, float offset);
  // The three angles for a time of day.
  static void HandAngles(int hour, int minute, int second, int angles[3]);

  char HA_Object[kNodeTextCapacity] = {};
  float fHA_offset = 0;
  char MA_Object[kNodeTextCapacity] = {};
  float fMA_offset = 0;
  char SA_Object[kNodeTextCapacity] = {};
  float fSA_offset = 0;
  TNode* hands[3] = {nullptr, nullptr, nullptr};  // found by the three names

  KELVO_PROPERTY(TValueContainer, TNode_Clock3D, HA_Object, "HA_Object", "Hour Arrow");
  KELVO_PROPERTY(THA_ObjectValueContainer, TNode_Clock3D, fHA_offset, "HA_ZOffset", "Hour Arrow");
  KELVO_PROPERTY(TfHA_offsetValueContainer, TNode_Clock3D, MA_Object, "MA_Object", "Minute Arrow");
  KELVO_PROPERTY(TMA_ObjectValueContainer, TNode_Clock3D, fMA_offset, "MA_ZOffset", "Minute Arrow");
  KELVO_PROPERTY(TfMA_offsetValueContainer, TNode_Clock3D, SA_Object, "SA_Object", "Second Arrow");
  KELVO_PROPERTY(TSA_ObjectValueContainer, TNode_Clock3D, fSA_offset, "SA_ZOffset", "Second Arrow");
};

class TNode_Clock3D_Desc : public TNodeDescOf<TNode_Clock3D> {
 public:
  const char* TypeName() const override { return "Clock3D"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return true; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\Clock3D_GUI.txt";
  }
  const char* Category() const override { return "Screen Saver"; }
  const char* DisplayName() const override { return "Clock3D"; }
  TValueContainer* PropertyContainer() const override { return &container_; }

 private:
  mutable TNode_Clock3D::TfSA_offsetValueContainer container_;
};

}  // namespace kelvo::scene

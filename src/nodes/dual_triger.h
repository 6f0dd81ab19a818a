#pragma once
// TNode_DualTriger ("DualTriger"): while active it walks its target list step by step,
// sending cmd1 and, after delay2, cmd2 to each target in turn with delay1 before every step;
// with SendBothCmd (and two or more targets) one step sends cmd1 to a target and cmd2 to
// the next. After the last target it starts over (CycleWork) or deactivates itself.

#include <vector>

#include "scene/commands.h"
#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_DualTriger : public TNode {
 public:
  static constexpr int kTextCapacity = 256;

  struct TTarget {
    char name[kCommandTargetCapacity] = {};  // node name or tree path
  };

  void Init() override;
  void SaveProperties(TSceneWriter& writer) override;
  // Any number of "command" elements (one Node child each), then SendBothCmd.
  void LoadProperties(const tinyxml2::XMLElement* properties) override;
  void Update(float dt) override;
  // Without CycleWork, activation starts the list from the beginning.
  void SetActive(bool active) override;
  void StoreStartState() override;
  // One step of the sequence.
  virtual void Fire();
  virtual void EditorListChanged() {}

  char cmd1_name[kTextCapacity] = {};
  char cmd1_p1[kTextCapacity] = {};
  char cmd1_p2[kTextCapacity] = {};
  char cmd1_p3[kTextCapacity] = {};
  char cmd1_p4[kTextCapacity] = {};
  char cmd1_p5[kTextCapacity] = {};
  char cmd2_name[kTextCapacity] = {};
  char cmd2_p1[kTextCapacity] = {};
  char cmd2_p2[kTextCapacity] = {};
  char cmd2_p3[kTextCapacity] = {};
  char cmd2_p4[kTextCapacity] = {};
  char cmd2_p5[kTextCapacity] = {};
  float delay1 = 1.0f;  // seconds before the first command of each step
  float delay2 = 1.0f;  // seconds between the first and the second command
  bool bCycle = true;   // "CycleWork": start over after the last target
  // The parameters as delivered, cut to 31 characters at scene start.
  TCommandParams cmd1Params = {};
  TCommandParams cmd2Params = {};
  std::vector<TTarget> targets;  // in scene-file order
  int editorSelection = -1;
  float timer = 0;  // countdown to the next send
  int targetIndex = 0;
  int phase = 0;  // 0: cmd1 is next for the current target, 1: cmd2
  bool sendBothCmd = true;

  KELVO_PROPERTY(TValueContainer, TNode_DualTriger, cmd1_name, "cmd1_name", "Command 1");
  KELVO_PROPERTY(Tcmd1_nameValueContainer, TNode_DualTriger, cmd1_p1, "cmd1_p1", "Command 1");
  KELVO_PROPERTY(Tcmd1_p1ValueContainer, TNode_DualTriger, cmd1_p2, "cmd1_p2", "Command 1");
  KELVO_PROPERTY(Tcmd1_p2ValueContainer, TNode_DualTriger, cmd1_p3, "cmd1_p3", "Command 1");
  KELVO_PROPERTY(Tcmd1_p3ValueContainer, TNode_DualTriger, cmd1_p4, "cmd1_p4", "Command 1");
  KELVO_PROPERTY(Tcmd1_p4ValueContainer, TNode_DualTriger, cmd1_p5, "cmd1_p5", "Command 1");
  KELVO_PROPERTY(Tcmd1_p5ValueContainer, TNode_DualTriger, cmd2_name, "cmd2_name", "Command 2");
  KELVO_PROPERTY(Tcmd2_nameValueContainer, TNode_DualTriger, cmd2_p1, "cmd2_p1", "Command 2");
  KELVO_PROPERTY(Tcmd2_p1ValueContainer, TNode_DualTriger, cmd2_p2, "cmd2_p2", "Command 2");
  KELVO_PROPERTY(Tcmd2_p2ValueContainer, TNode_DualTriger, cmd2_p3, "cmd2_p3", "Command 2");
  KELVO_PROPERTY(Tcmd2_p3ValueContainer, TNode_DualTriger, cmd2_p4, "cmd2_p4", "Command 2");
  KELVO_PROPERTY(Tcmd2_p4ValueContainer, TNode_DualTriger, cmd2_p5, "cmd2_p5", "Command 2");
  KELVO_PROPERTY(Tcmd2_p5ValueContainer, TNode_DualTriger, delay1, "delay1", "Delay");
  KELVO_PROPERTY(Tdelay1ValueContainer, TNode_DualTriger, delay2, "delay2", "Delay");
  KELVO_PROPERTY(Tdelay2ValueContainer, TNode_DualTriger, bCycle, "CycleWork", "Work");

 private:
  void Send(const TTarget& target, const char* command, const TCommandParams& params) const;
};

class TNode_DualTriger_Desc : public TNodeDescOf<TNode_DualTriger> {
 public:
  const char* TypeName() const override { return "DualTriger"; }
  bool DrawsInPlay() const override { return false; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\DualTriger_GUI.txt";
  }
  const char* Category() const override { return "Logic"; }
  const char* DisplayName() const override { return "DualTriger"; }
  TValueContainer* PropertyContainer() const override { return &container_; }

 private:
  mutable TNode_DualTriger::TbCycleValueContainer container_;
};

}  // namespace kelvo::scene

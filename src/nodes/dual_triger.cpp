/*
 * Sends two commands to a list of targets on a timer. StoreStartState prepares the shortened
 * parameters and rewinds the sequence; Update then counts the timer down while the node is active
 * and the scene plays, and calls Fire for each step. Fire sends, advances phase or targetIndex,
 * and sets the timer for the next step.
 */
#include "nodes/dual_triger.h"

#include <tinyxml2.h>

#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

namespace {

void CutParams(TCommandParams& dest, const char* p1, const char* p2, const char* p3, const char* p4,
               const char* p5) {
  const char* const source[kCommandParamCount] = {p1, p2, p3, p4, p5};
  for (int i = 0; i < kCommandParamCount; ++i) CopyText(dest[i], kCommandTextCapacity, source[i]);
}

}  // namespace

void TNode_DualTriger::Init() {
  orderKey = 0;
  changeCounter = 2;
  activeOnStartUp = true;
  TScene::Instance().AddToGroup(this, "Triger");
}

void TNode_DualTriger::SaveProperties(TSceneWriter& writer) {
  for (const TTarget& target : targets) {
    writer.Open("command");
    writer.WriteText("Node", target.name);
    writer.Close("command");
  }
  writer.WriteBool("SendBothCmd", sendBothCmd);
}

void TNode_DualTriger::LoadProperties(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  // Loading replaces the list rather than adding to it, so a second load does not double the
  // targets.
  targets.clear();
  for (const tinyxml2::XMLElement* element = properties->FirstChildElement("command");
       element != nullptr; element = element->NextSiblingElement("command")) {
    TTarget target;
    ReadText(element, "Node", target.name, kCommandTargetCapacity);
    targets.push_back(target);
  }
  ReadBool(properties, "SendBothCmd", &sendBothCmd);
}

void TNode_DualTriger::StoreStartState() {
  timer = delay1;
  targetIndex = 0;
  phase = 0;
  // Fire sends these copies, so a change to the cmd1_p or cmd2_p texts has no effect until the
  // next StoreStartState.
  CutParams(cmd1Params, cmd1_p1, cmd1_p2, cmd1_p3, cmd1_p4, cmd1_p5);
  CutParams(cmd2Params, cmd2_p1, cmd2_p2, cmd2_p3, cmd2_p4, cmd2_p5);
}

void TNode_DualTriger::SetActive(bool active) {
  TNode::SetActive(active);
  // With CycleWork the sequence goes on where it stopped.
  if (active && !bCycle) {
    timer = delay1;
    targetIndex = 0;
    phase = 0;
  }
}

void TNode_DualTriger::Update(float dt) {
  TNode::Update(dt);
  if (!IsActive() || !TScene::Instance().IsPlaying()) return;
  timer -= dt;
  if (timer < 0) {
    // Time past zero is dropped, so one Update fires at most one step however long the frame was.
    timer = 0;
    Fire();
  }
}

void TNode_DualTriger::Send(const TTarget& target, const char* command,
                            const TCommandParams& params) const {
  SendCommand(target.name, command, kCommandParamCount, params);
}

void TNode_DualTriger::Fire() {
  const int count = static_cast<int>(targets.size());
  if (count == 0) return;
  // The list may have become shorter since the last step, because loading does not reset
  // targetIndex.
  if (targetIndex < 0 || targetIndex >= count) targetIndex = 0;
  const auto at = [this](int index) -> const TTarget& {
    return targets[static_cast<size_t>(index)];
  };

  // With targets A, B and C the steps send cmd1 and cmd2 to A and B, then B and C, then C and A. A
  // single target has no neighbour and takes the two-phase path below.
  if (sendBothCmd && count >= 2) {
    Send(at(targetIndex), cmd1_name, cmd1Params);
    Send(at(targetIndex + 1 < count ? targetIndex + 1 : 0), cmd2_name, cmd2Params);
  } else {
    const bool first = phase == 0;
    Send(at(targetIndex), first ? cmd1_name : cmd2_name, first ? cmd1Params : cmd2Params);
    phase = first ? 1 : 0;
    // After cmd1 the same target is still due cmd2, so targetIndex must not advance yet.
    if (phase == 1) {
      timer = delay2;
      return;
    }
  }
  timer = delay1;
  if (++targetIndex >= count) {
    targetIndex = 0;
    // targetIndex is already back at 0, and the next activation also resets the timer and phase.
    if (!bCycle) SetActive(false);
  }
}

}  // namespace kelvo::scene

/*
 * Turns a countdown into commands sent to other nodes, and keeps the delay and the commands in the
 * scene file. SetActive loads the countdown from timeToSend, Update spends it while the scene
 * plays, and Fire hands the records to SendCommand. Saving and loading use the same element names,
 * so a key changed on one side must change on the other.
 */
#include "nodes/triger.h"

#include <tinyxml2.h>

#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

namespace {

constexpr const char* kParamKeys[kCommandParamCount] = {"p1", "p2", "p3", "p4", "p5"};

// Missing children leave the record's texts empty.
TCommandRecord ReadRecord(const tinyxml2::XMLElement* element) {
  TCommandRecord record;
  ReadText(element, "Node", record.target, kCommandTargetCapacity);
  ReadText(element, "command", record.command, kCommandTextCapacity);
  for (int i = 0; i < kCommandParamCount; ++i) {
    ReadText(element, kParamKeys[i], record.params[i], kCommandTextCapacity);
  }
  return record;
}

void WriteRecord(TSceneWriter& writer, const TCommandRecord& record) {
  writer.Open("command");
  writer.WriteText("Node", record.target);
  writer.WriteText("command", record.command);
  for (int i = 0; i < kCommandParamCount; ++i) writer.WriteText(kParamKeys[i], record.params[i]);
  writer.Close("command");
}

void Send(const TCommandRecord& record) {
  SendCommand(record.target, record.command, kCommandParamCount, record.params);
}

}  // namespace

void TNode_Triger::Init() {
  orderKey = 0;
  changeCounter = 2;
  activeOnStartUp = true;
  TScene::Instance().AddToGroup(this, "Triger");
}

void TNode_Triger::SaveProperties(TSceneWriter& writer) {
  writer.WriteFloat("TimeToSend", timeToSend);
  for (const TCommandRecord& record : commands) WriteRecord(writer, record);
  writer.WriteBool("IsRND", isRnd);
}

void TNode_Triger::LoadProperties(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  ReadFloat(properties, "TimeToSend", &timeToSend);
  // Emptied first, so a second load replaces the list instead of appending to it.
  commands.clear();
  for (const tinyxml2::XMLElement* element = properties->FirstChildElement("command");
       element != nullptr; element = element->NextSiblingElement("command")) {
    commands.push_back(ReadRecord(element));
  }
  ReadBool(properties, "IsRND", &isRnd);
}

void TNode_Triger::SetActive(bool active) {
  TNode::SetActive(active);
  // Activating a trigger that is already counting starts it again from the full time.
  if (active) remaining = timeToSend;
}

void TNode_Triger::Update(float dt) {
  TNode::Update(dt);
  if (!IsActive() || !TScene::Instance().IsPlaying()) return;
  remaining -= dt;
  // Zero itself does not fire: with timeToSend 1 and dt 0.5, remaining goes 0.5, 0, -0.5 and the
  // third update sends.
  if (remaining < 0) {
    remaining = 0;
    SetActive(false);
    Fire();
  }
}

void TNode_Triger::Fire() {
  // An empty list falls through to the loop, which sends nothing, so the random pick never gets a
  // count of zero.
  if (isRnd && !commands.empty()) {
    const int index = RandomPickIndex(Random(), static_cast<int>(commands.size()));
    Send(commands[static_cast<size_t>(index)]);
    return;
  }
  for (const TCommandRecord& record : commands) Send(record);
}

}  // namespace kelvo::scene

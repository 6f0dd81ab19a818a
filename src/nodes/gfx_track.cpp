/*
 * Moves its owner along a track node and activates other nodes as it passes given keys. Restart
 * finds the track by name and remembers the owner's position, Update advances the cursor and
 * writes its pose into the owner, and Reset puts the position back. Update and Reset do nothing
 * until a Restart has found a usable track.
 */
#include "nodes/gfx_track.h"

#include <tinyxml2.h>

#include <cstring>

#include "platform/math/matrix.h"
#include "platform/math/quaternion.h"
#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {
namespace {

constexpr float kDegToRad = 0.017453292f;

}  // namespace

void TNode_GFX_Track::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
  // Only the editor's display of the track draws.
  TScene::Instance().AddDrawEntry(this, &TNode_GFX::Render, 1);
  // The names and the rotation are cleared here, so properties have to be loaded after attaching.
  TrackName[0] = '\0';
  TrigerName[0] = '\0';
  running = false;
  Rotate = 0;
  track = nullptr;
  selectedAction = -1;
}

void TNode_GFX_Track::Detach() {
  TScene::Instance().RemoveDrawEntry(this, &TNode_GFX::Render);
}

void TNode_GFX_Track::SaveProperties(TSceneWriter& writer) {
  writer.WriteText("TrackName", TrackName);
  writer.WriteText("TrigerName", TrigerName);
  for (const TAction& action : actions) {
    writer.Open("Action");
    writer.WriteText("triger", action.triger);
    writer.WriteInt("index", action.index);
    writer.Close("Action");
  }
  writer.WriteFloat("Rotate", Rotate);
}

void TNode_GFX_Track::LoadProperties(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  ReadText(properties, "TrackName", TrackName, kNameCapacity);
  ReadText(properties, "TrigerName", TrigerName, kNameCapacity);
  for (const tinyxml2::XMLElement* element = properties->FirstChildElement("Action");
       element != nullptr; element = element->NextSiblingElement("Action")) {
    TAction action;
    ReadText(element, "triger", action.triger, kNameCapacity);
    ReadInt(element, "index", &action.index);
    actions.push_back(action);
  }
  ReadFloat(properties, "Rotate", &Rotate);
}

void TNode_GFX_Track::Restart() {
  // Cleared first, so a failed search leaves Update with nothing to follow.
  track = nullptr;
  const TNodeGroup* tracks = TScene::Instance().FindGroup("Track");
  if (tracks == nullptr || owner_ == nullptr) return;
  for (TNode* node : tracks->nodes) {
    if (std::strcmp(node->GetName(), TrackName) != 0) continue;
    auto* found = dynamic_cast<TNode_Track*>(node);
    // The first node with the right name settles it: if it is not a track or has fewer than two
    // points, the search ends without a start.
    if (found == nullptr || found->track.pointCount < 2) return;
    track = found;
    running = true;
    track->StartTraveller(cursor);
    // Only the position is saved, so Reset leaves the owner's last rotation in place.
    savedPosition[0] = owner_->position.x;
    savedPosition[1] = owner_->position.y;
    savedPosition[2] = owner_->position.z;
    return;
  }
}

void TNode_GFX_Track::Update(float dt) {
  if (!running || track == nullptr || owner_ == nullptr) return;
  TScene& scene = TScene::Instance();
  // An inactive owner stays where it is while the scene plays.
  if (owner_->IsActive() || !scene.IsPlaying()) {
    track->AdvanceTraveller(cursor, dt);
    if (cursor.wrapped) Activate(TrigerName);
    // Here -1 means that no key was entered in this step. Several actions may name the same key,
    // and all of them run.
    if (cursor.enteredKey != -1) {
      for (const TAction& action : actions) {
        if (action.index == cursor.enteredKey) Activate(action.triger);
      }
    }
  }
  owner_->position = {cursor.x, cursor.y, cursor.z};
  // The turn about the vertical axis is 90 degrees more than Rotate: a setting of 0 turns by 90,
  // and -90 gives no turn.
  const math::Quaternion turn =
      math::QuaternionRotationAxis({0, 1, 0}, (Rotate + 90) * kDegToRad);
  const math::Quaternion q =
      math::QuaternionMultiply({cursor.qx, cursor.qy, cursor.qz, cursor.qw}, turn);
  owner_->rotation = math::MatrixRotationQuaternion(q);
  // The owner is marked as changed and its Update runs with no time passing, after both position
  // and rotation are set.
  owner_->changeCounter = 1;
  owner_->Update(0);
}

void TNode_GFX_Track::Reset() {
  if (!running || owner_ == nullptr) return;
  running = false;
  owner_->position = {savedPosition[0], savedPosition[1], savedPosition[2]};
  owner_->changeCounter = 1;
  owner_->Update(0);
}

// An empty name means no trigger, and a name that matches no node is ignored.
void TNode_GFX_Track::Activate(const char* name) {
  if (name == nullptr || name[0] == '\0') return;
  if (TNode* node = TScene::Instance().FindNodeByName(name)) node->SetActive(true);
}

TNode_GFX_Track_Desc::TNode_GFX_Track_Desc() {
  AddAllowedType("Model");
  AddAllowedType("PointLight");
  AddAllowedType("ParticaleEmmiter");
  AddAllowedType("ParticaleBoxEmmiter");
  AddAllowedType("ParticaleModelEmmiter");
  AddAllowedType("ParticaleModelBoxEmmiter");
  AddAllowedType("SFX");
  AddAllowedType("BillBoards");
}

}  // namespace kelvo::scene

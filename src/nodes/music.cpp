/*
 * Plays an optional start stream followed by a looping one. LoadProperties opens the streams,
 * StoreStartState sets their opening volumes, SetActive starts playback, and Update keeps the
 * loop's volume current. Whether Start is empty decides both which stream plays first and whether
 * the loop fades in.
 */
#include "nodes/music.h"

#include <algorithm>

#include "audio/sound_system.h"
#include "nodes/sound_level.h"
#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {
namespace {

using sound::TSoundSystem;

// Runs on the audio side when the start part has played out.
void StartPartEnded(audio::Handle, audio::Handle, uint32_t, void* user) {
  // The user pointer is the node given in SetActive, so the node must still exist when the start
  // part ends.
  TSoundSystem::Instance().PlayStream(static_cast<TNode_Music*>(user)->loopStream, true);
}

}  // namespace

void TNode_Music::Init() {
  orderKey = 0;
  changeCounter = 2;
  Volume = 1.0f;
  activeOnStartUp = true;
  Start[0] = Loop[0] = '\0';
  TScene::Instance().AddToGroup(this, "SFX");
}

void TNode_Music::SaveProperties(TSceneWriter& writer) {
  writer.WriteText("Start", Start);
  writer.WriteText("Loop", Loop);
  writer.WriteFloat("Volume", Volume);
}

void TNode_Music::LoadProperties(const tinyxml2::XMLElement* properties) {
  TSoundSystem& sound = TSoundSystem::Instance();
  ReadText(properties, "Start", Start, kFileNameCapacity);
  // An empty name opens nothing and leaves the index as it was, which is -1 on a new node.
  if (Start[0] != '\0') startStream = sound.LoadStream(Start, 0);
  ReadText(properties, "Loop", Loop, kFileNameCapacity);
  if (Loop[0] != '\0') loopStream = sound.LoadStream(Loop, sound::kSampleLoop);
  ReadFloat(properties, "Volume", &Volume);
}

void TNode_Music::StoreStartState() {
  TSoundSystem& sound = TSoundSystem::Instance();
  if (Start[0] != '\0') {
    // With a start part the loop takes over at full volume, so the gain begins at its upper limit
    // and Update has nothing left to raise.
    fadeGain = 1.0f;
    sound.SetStreamAttributes(startStream, -1, VolumePercent(Volume), -1);
    sound.SetStreamAttributes(loopStream, -1, VolumePercent(Volume), -1);
  } else {
    fadeGain = 0.0f;
    sound.SetStreamAttributes(loopStream, -1, 0, -1);
  }
}

void TNode_Music::SetActive(bool active) {
  TNode::SetActive(active);
  if (!IsActive()) return;  // the music plays on
  TSoundSystem& sound = TSoundSystem::Instance();
  if (Start[0] != '\0') {
    sound.PlayStream(startStream, false);
    sound.SetStreamEndCallback(startStream, StartPartEnded, this);
  } else {
    sound.PlayStream(loopStream, true);
  }
}

void TNode_Music::Update(float dt) {
  TNode::Update(dt);
  if (!TScene::Instance().IsPlaying()) return;
  // Half a unit per second: a step of 0.1 s adds 0.05, and the cap holds the gain at 1 from then
  // on.
  if (dt > 0) fadeGain = std::min(1.0f, fadeGain + dt * 0.5f);
  TSoundSystem::Instance().SetStreamAttributes(loopStream, -1, VolumePercent(Volume * fadeGain),
                                               -1);
}

void TNode_Music::RestoreStartState() {
  TSoundSystem& sound = TSoundSystem::Instance();
  // Either part may be the one playing, so both are stopped.
  sound.StopStream(startStream);
  sound.StopStream(loopStream);
}

void TNode_Music::Release() {
  TScene::Instance().RemoveFromGroup(this, "SFX");
}

}  // namespace kelvo::scene

/*
 * Plays one sound file for a node, either flat or placed in space. StoreStartState loads the
 * sample, SetActive starts and stops it, and RestoreStartState stops and frees it; they share the
 * sample index. For a placed sound, Update recomputes direction and volume from the camera's view
 * during play. Outside play, Render draws a speaker mesh at the node.
 */
#include "nodes/sfx.h"

#include "audio/sound_system.h"
#include "nodes/sound_level.h"
#include "render/render_device.h"
#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

void TNode_Sound::Init() {
  orderKey = 0;
  // Its draw entry only shows the editor marker ("speaker.EMD", loaded with the mesh
  // library); the queue skips it while playing.
  TScene::Instance().AddDrawEntry(this, &TNode::Render, 0);
  changeCounter = 2;
  TScene::Instance().AddToGroup(this, "SFX");
  markerMesh = model::TEMDLibrary::Instance().Load("speaker.EMD", "Data/Editor/Meshes/");
}

// With the defaults 10 and 30, a distance of 20 gives 0.5. If both limits are equal, the first two
// tests catch every ordinary distance and the division by zero is not reached.
float TNode_Sound::DistanceGain(float distance) const {
  if (distance <= DistToFall) return 1.0f;
  if (distance > Distance) return 0.0f;
  return (Distance - distance) / (Distance - DistToFall);
}

void TNode_Sound::SaveProperties(TSceneWriter& writer) {
  writer.WriteText("SFX", SFX);
  writer.WriteBool("SND3D", SND3D);
  writer.WriteBool("Looped", Looped);
  writer.WriteFloat("Distance", Distance);
  writer.WriteFloat("DistToFall", DistToFall);
  writer.WriteFloat("Volume", Volume);
}

void TNode_Sound::LoadProperties(const tinyxml2::XMLElement* properties) {
  ReadText(properties, "SFX", SFX, kFileNameCapacity);
  ReadBool(properties, "SND3D", &SND3D);
  ReadBool(properties, "Looped", &Looped);
  ReadFloat(properties, "Distance", &Distance);
  ReadFloat(properties, "DistToFall", &DistToFall);
  ReadFloat(properties, "Volume", &Volume);
}

void TNode_Sound::StoreStartState() {
  using sound::TSoundSystem;
  TSoundSystem& sound = TSoundSystem::Instance();
  if (SFX[0] == '\0') return;  // no file: a silent node
  // A placed sound starts at volume 0, so it is not heard at a wrong level before Update has
  // measured the distance. A flat one gets its volume here, and Update leaves it alone.
  if (SND3D) {
    sample = sound.LoadSample(SFX, sound::kSample3D);
    sound.SetSampleDefaults(sample, -1, 0, -1);  // each frame sets the real volume
  } else {
    sample = sound.LoadSample(SFX, 0);
    sound.SetSampleDefaults(sample, -1, VolumePercent(Volume), -1);
  }
}

void TNode_Sound::SetActive(bool active) {
  TNode::SetActive(active);
  if (active) {
    sound::TSoundSystem::Instance().PlaySample(sample, Looped);
  } else {
    sound::TSoundSystem::Instance().StopSample(sample);
  }
}

void TNode_Sound::Update(float dt) {
  TNode::Update(dt);
  if (!TScene::Instance().IsPlaying() || !SND3D) return;
  // In view space the camera is the origin, so the length of p is the distance to it.
  const math::Vec3 p = math::Vec3TransformCoord(position, render::TRenderDevice::Instance().GetView());
  const float dist = math::Length(p);
  sound::TSoundSystem& sound = sound::TSoundSystem::Instance();
  // Only a unit direction is sent, since distance is handled by the volume below. At distance 0
  // there is no direction, and the division is skipped.
  if (dist > 0) sound.SetSample3DPosition(sample, p.x / dist, p.y / dist, p.z / dist, 0, 0, 0);
  sound.SetSample3DRange(sample, 100, 100, -1, -1, 0);
  // At a gain of 0.5 and a Volume of 0.8, VolumePercent receives 0.4.
  sound.SetSampleChannelVolume(sample, -1, VolumePercent(DistanceGain(dist) * Volume), -1);
}

void TNode_Sound::RestoreStartState() {
  sound::TSoundSystem& sound = sound::TSoundSystem::Instance();
  sound.StopSample(sample);
  sound.FreeSample(sample);
}

void TNode_Sound::Render() {
  if (TScene::Instance().IsPlaying()) return;
  model::TEMDModel* mesh = model::TEMDLibrary::Instance().Get(markerMesh);
  if (mesh == nullptr) return;
  mesh->SetSize(1.0f);
  mesh->SetRotation(rotation);
  mesh->SetPosition(position.x, position.y, position.z);
  mesh->UpdateWorld();
  mesh->DrawPlain();
}

// Undoes the two registrations made in Init; group name and method must match the ones used there.
void TNode_Sound::Release() {
  TScene::Instance().RemoveFromGroup(this, "SFX");
  TScene::Instance().RemoveDrawEntry(this, &TNode::Render);
}

}  // namespace kelvo::scene

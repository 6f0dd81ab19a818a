#include "nodes/particale_model_emmiter.h"

#include "nodes/direction_light.h"
#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

void TNode_ParticaleModelEmmiter::Init() {
  orderKey = 12;
  TScene::Instance().AddDrawEntry(this, &TNode::Render, 12);
  TScene::Instance().AddToGroup(this, "ParticaleEmmiter");
  time = 0;
  spawnTimer = 0;
}

void TNode_ParticaleModelEmmiter::SaveProperties(TSceneWriter& writer) {
  WriteRotationKeys(writer, rotation);
  writer.WriteFloat("TimeToSpawn", fTimeToSpawn);
  writer.WriteInt("NumPerSpawn", iNumPerSpawn);
  writer.WriteFloat("SpawnMinConus", fSpawnMinConus);
  writer.WriteFloat("SpawnMaxConus", fSpawnMaxConus);
  writer.WriteFloat("InitSize", fInitSize);
  writer.WriteFloat("FinalSize", fFinalSize);
  writer.WriteFloat("MinSpeed", fMinSpeed);
  writer.WriteFloat("MaxSpeed", fMaxSpeed);
  writer.WriteFloat("MinTimeLife", fMinTimeLife);
  writer.WriteFloat("MaxTimeLife", fMaxTimeLife);
  writer.WriteFloat("Gravity", fGravity);
  writer.WriteText("ModelName", ModelName);
}

void TNode_ParticaleModelEmmiter::LoadProperties(const tinyxml2::XMLElement* properties) {
  ReadRotationKeys(properties, &rotation);
  ReadFloat(properties, "TimeToSpawn", &fTimeToSpawn);
  ReadInt(properties, "NumPerSpawn", &iNumPerSpawn);
  ReadFloat(properties, "SpawnMinConus", &fSpawnMinConus);
  ReadFloat(properties, "SpawnMaxConus", &fSpawnMaxConus);
  ReadFloat(properties, "InitSize", &fInitSize);
  ReadFloat(properties, "FinalSize", &fFinalSize);
  ReadFloat(properties, "MinSpeed", &fMinSpeed);
  ReadFloat(properties, "MaxSpeed", &fMaxSpeed);
  ReadFloat(properties, "MinTimeLife", &fMinTimeLife);
  ReadFloat(properties, "MaxTimeLife", &fMaxTimeLife);
  ReadFloat(properties, "Gravity", &fGravity);
  ReadText(properties, "ModelName", ModelName, kModelNameCapacity);
}

void TNode_ParticaleModelEmmiter::FreeAllParticles() {
  for (TParticle& particle : particles) particle.alive = false;
}

void TNode_ParticaleModelEmmiter::StoreStartState() {
  FreeAllParticles();
}

void TNode_ParticaleModelEmmiter::RestoreStartState() {
  FreeAllParticles();
}

}  // namespace kelvo::scene

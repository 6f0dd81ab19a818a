/*
 * Runs a particle pool and draws one shared model node at the place of each live particle. Update
 * passes the emitter and its spawn ranges to the pool, and Render then reads the pool's particles,
 * looking the model up by name on every call. Without a model it draws spheres instead. Since the
 * model belongs to the scene, Render borrows its alpha and position and puts both back. The pool
 * is emptied both when the start state is stored and when it is restored.
 */
#include "nodes/particale_model_emmiter.h"

#include <cstring>

#include "nodes/direction_light.h"
#include "nodes/model.h"
#include "render/render_device.h"
#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

// With a life of 2, ages 0.5, 1 and 2 give 127.5, 255 and 0. The negated test also turns a NaN
// life into 0, along with zero and negative ones, so the divisions never see them.
float ModelParticleFade(const TParticle& particle) {
  const float half = particle.life * 0.5f;
  if (!(half > 0)) return 0.0f;
  if (particle.age < half) return 255.0f * particle.age / half;
  return 255.0f * (particle.life - particle.age) / half;
}

void TNode_ParticaleModelEmmiter::Init() {
  orderKey = 12;
  TScene::Instance().AddDrawEntry(this, &TNode::Render, 12);
  TScene::Instance().AddToGroup(this, "ParticaleEmmiter");
  pool.time = 0;
  pool.spawnTimer = 0;
}

// These keys must stay identical to the ones in LoadProperties. The live particles are not saved.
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

// SpawnsInBox is virtual, so a box emitter gets its own ranges here without overriding Update.
TSpawnRanges TNode_ParticaleModelEmmiter::Ranges() const {
  return CommonSpawnRanges(*this, SpawnsInBox());
}

void TNode_ParticaleModelEmmiter::Update(float dt) {
  TNode::Update(dt);
  pool.Update(*this, Ranges(), dt);
}

TNode_Model* TNode_ParticaleModelEmmiter::FindModel() const {
  const TNodeGroup* models = TScene::Instance().FindGroup("Model");
  if (models == nullptr) return nullptr;
  for (TNode* node : models->nodes) {
    // The first node with this exact, case-sensitive name ends the search, even if the cast then
    // yields null.
    if (std::strcmp(node->GetName(), ModelName) == 0) return dynamic_cast<TNode_Model*>(node);
  }
  return nullptr;
}

void TNode_ParticaleModelEmmiter::Render() {
  TNode_Model* model = FindModel();
  if (model == nullptr) {
    render::TRenderDevice& d = render::TRenderDevice::Instance();
    for (const TParticle& p : pool.particles) {
      if (!p.alive) continue;
      const float h = ModelParticleFade(p);
      // An age beyond the life makes the fade negative; it becomes 0 here, because converting a
      // negative float to unsigned is undefined.
      const uint32_t alpha = h > 0 && h < 256 ? static_cast<uint32_t>(h) : 0;
      d.DrawSphere(p.position, 0.2f, alpha << 24 | 0x00FFFF00u);
    }
    return;
  }
  const math::Vec3 place = model->position;
  const float alpha = model->Alpha;
  for (const TParticle& p : pool.particles) {
    if (!p.alive) continue;
    // The fade multiplies the model's own alpha: 127.5 with an alpha of 0.8 gives 0.4. The saved
    // value is used, since model->Alpha already holds the previous particle's result.
    model->Alpha = ModelParticleFade(p) * alpha * (1.0f / 255.0f);
    model->SetPosition(p.position.x, p.position.y, p.position.z);
    model->Update(0);
    model->Render();
  }
  model->Alpha = alpha;
  model->SetPosition(place.x, place.y, place.z);
}

// The box emitter calls this before its warm-up run, so the clearing must not move after that run
// or its particles would be lost.
void TNode_ParticaleModelEmmiter::StoreStartState() {
  pool.FreeAll();
}

void TNode_ParticaleModelEmmiter::RestoreStartState() {
  pool.FreeAll();
}

}  // namespace kelvo::scene

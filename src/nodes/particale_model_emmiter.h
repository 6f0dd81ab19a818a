#pragma once
// TNode_ParticaleModelEmmiter ("ParticaleModelEmmiter"): a mesh-particle emitter at a point.

#include "nodes/particale_emmiter.h"
#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_Model;

class TNode_ParticaleModelEmmiter : public TNode {
 public:
  static constexpr int kModelNameCapacity = 129;  // 128 characters and the terminator

  void Init() override;
  // The orientation as "m11" .. "m33", then the emitter's own keys.
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;
  void Update(float dt) override;
  // The model node named by ModelName at every particle, or yellow spheres without one.
  void Render() override;
  void StoreStartState() override;
  void RestoreStartState() override;

  // The first member of the group "Model" named ModelName, or null.
  TNode_Model* FindModel() const;
  TSpawnRanges Ranges() const;

  float fTimeToSpawn = 0.75f;
  int iNumPerSpawn = 5;
  float fSpawnMinConus = 0.0f;
  float fSpawnMaxConus = 180.0f;
  float fInitSize = 0.55f;  // saved, not used in drawing
  float fFinalSize = 0.75f;
  float fMinSpeed = 2.0f;
  float fMaxSpeed = 3.0f;
  float fMinTimeLife = 0.75f;
  float fMaxTimeLife = 1.25f;
  float fGravity = 0.0f;
  char ModelName[kModelNameCapacity] = {};  // a model node drawn at every particle

  TParticlePool pool;

 protected:
  virtual bool SpawnsInBox() const { return false; }
};

// A model particle's opacity as a byte scale: in over the first half of its life, out over
// the second.
float ModelParticleFade(const TParticle& particle);

class TNode_ParticaleModelEmmiter_Desc : public TNodeDescOf<TNode_ParticaleModelEmmiter> {
 public:
  const char* TypeName() const override { return "ParticaleModelEmmiter"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\ParticaleModelEmmiter_GUI.txt";
  }
  const char* Category() const override { return "Particals"; }
  const char* DisplayName() const override { return "EMD Point"; }
};

}  // namespace kelvo::scene

#pragma once
// TNode_ParticaleEmmiter ("ParticaleEmmiter"): a particle emitter at a point.

#include "scene/commands.h"
#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

// One particle; the model emitters leave `spin` unused.
struct TParticle {
  math::Vec3 position{0, 0, 0};
  float speed = 0;
  math::Vec3 direction{0, 0, 0};
  bool alive = false;
  float age = 0;
  float life = 0;
  float size = 0;
  float initSize = 0;
  float finalSize = 0;
  float spin = 0;
};

constexpr int kParticlePoolSize = 400;

class TNode_ParticaleEmmiter : public TNode {
 public:
  void Init() override;
  void OnPropertiesLoaded() override;
  // The orientation as "m11" .. "m33".
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;
  void Update(float dt) override;
  // "appear", "vanish", "setPower" on the power and "setColor" on red, green, blue.
  void HandleCommand(const char* command, int count, const TCommandParams& params) override;
  void StoreStartState() override;
  void RestoreStartState() override;

  TTextureField prt_tex;
  float color[4] = {1, 1, 1, 1};
  float fPower = 1.0f;
  bool bUseAlpha = false;
  bool bUseFog = false;
  float fog_dist = 50.0f;
  float fog_begin = 25.0f;
  float fGravity = 0.0f;
  float fTimeToSpawn = 0.75f;
  int iNumPerSpawn = 5;
  float fSpawnMinConus = 0.0f;
  float fSpawnMaxConus = 180.0f;
  float fWhenBlend = 1.0f;
  float fInitSize = 0.55f;
  float fFinalSize = 0.75f;
  float fMinSpeed = 2.0f;
  float fMaxSpeed = 3.0f;
  float fMinTimeLife = 0.75f;
  float fMaxTimeLife = 1.25f;
  float fMinRotSpeed = 0.0f;
  float fMaxRotSpeed = 0.0f;

  TParticle particles[kParticlePoolSize];
  float spawnTimer = 0;
  float time = 0;  // the emitter's own clock, never reset
  int drawnCount = 0;
  // Start value, target and rate of the power and of red, green, blue.
  TFadeValue power;
  TFadeValue colorFade[3];

  KELVO_PROPERTY(TValueContainer, TNode_ParticaleEmmiter, prt_tex, "TexName", "Properties");
  KELVO_PROPERTY(Tprt_texValueContainer, TNode_ParticaleEmmiter, color, "Color", "Properties");
  KELVO_PROPERTY(TcolorValueContainer, TNode_ParticaleEmmiter, fPower, "Power", "Properties");
  KELVO_PROPERTY(TfPowerValueContainer, TNode_ParticaleEmmiter, bUseAlpha, "UseAlpha",
                 "Properties");
  KELVO_PROPERTY(TbUseAlphaValueContainer, TNode_ParticaleEmmiter, bUseFog, "UseFog", "Properties");
  KELVO_PROPERTY(TbUseFogValueContainer, TNode_ParticaleEmmiter, fog_dist, "fog_distance",
                 "Properties");
  KELVO_PROPERTY(Tfog_distValueContainer, TNode_ParticaleEmmiter, fog_begin, "fog_begin",
                 "Properties");
  KELVO_PROPERTY(Tfog_beginValueContainer, TNode_ParticaleEmmiter, fGravity, "Gravity",
                 "Properties");
  KELVO_PROPERTY(TfGravityValueContainer, TNode_ParticaleEmmiter, fTimeToSpawn, "TimeToSpawn",
                 "Properties");
  KELVO_PROPERTY(TfTimeToSpawnValueContainer, TNode_ParticaleEmmiter, iNumPerSpawn, "NumPerSpawn",
                 "Properties");
  KELVO_PROPERTY(TiNumPerSpawnValueContainer, TNode_ParticaleEmmiter, fSpawnMinConus,
                 "SpawnMinConus", "Properties");
  KELVO_PROPERTY(TfSpawnMinConusValueContainer, TNode_ParticaleEmmiter, fSpawnMaxConus,
                 "SpawnMaxConus", "Properties");
  KELVO_PROPERTY(TfSpawnMaxConusValueContainer, TNode_ParticaleEmmiter, fWhenBlend, "WhenBlend",
                 "Properties");
  KELVO_PROPERTY(TfWhenBlendValueContainer, TNode_ParticaleEmmiter, fInitSize, "InitSize",
                 "Properties");
  KELVO_PROPERTY(TfInitSizeValueContainer, TNode_ParticaleEmmiter, fFinalSize, "FinalSize",
                 "Properties");
  KELVO_PROPERTY(TfFinalSizeValueContainer, TNode_ParticaleEmmiter, fMinSpeed, "MinSpeed",
                 "Properties");
  KELVO_PROPERTY(TfMinSpeedValueContainer, TNode_ParticaleEmmiter, fMaxSpeed, "MaxSpeed",
                 "Properties");
  KELVO_PROPERTY(TfMaxSpeedValueContainer, TNode_ParticaleEmmiter, fMinTimeLife, "MinTimeLife",
                 "Properties");
  KELVO_PROPERTY(TfMinTimeLifeValueContainer, TNode_ParticaleEmmiter, fMaxTimeLife, "MaxTimeLife",
                 "Properties");
  KELVO_PROPERTY(TfMaxTimeLifeValueContainer, TNode_ParticaleEmmiter, fMinRotSpeed, "MinRotSpeed",
                 "Properties");
  KELVO_PROPERTY(TfMinRotSpeedValueContainer, TNode_ParticaleEmmiter, fMaxRotSpeed, "MaxRotSpeed",
                 "Properties");

 protected:
  void FreeAllParticles();
};

class TNode_ParticaleEmmiter_Desc : public TNodeDescOf<TNode_ParticaleEmmiter> {
 public:
  const char* TypeName() const override { return "ParticaleEmmiter"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\ParticaleEmmiter_GUI.txt";
  }
  const char* Category() const override { return "Particals"; }
  const char* DisplayName() const override { return "Point"; }
  TValueContainer* PropertyContainer() const override { return &container_; }

 private:
  mutable TNode_ParticaleEmmiter::TfMaxRotSpeedValueContainer container_;
};

}  // namespace kelvo::scene

#pragma once
// TNode_ParticaleEmmiter ("ParticaleEmmiter"): a particle emitter at a point.

#include <cstdint>

#include "nodes/particale_sprite_reach.h"
#include "platform/math/matrix.h"
#include "render/texture_library.h"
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
constexpr int kSpriteVerticesPerParticle = 6;

// One sprite corner in the pool's LayoutLit3: the template corner, the particle's centre in
// the normal slot, colour, texture coordinate, then spin and half size as the second set.
struct TParticleVertex {
  math::Vec3 corner;
  math::Vec3 centre;
  uint32_t colour;
  float u, v;
  float spin, halfSize;
};
static_assert(sizeof(TParticleVertex) == 44);

// What spawning and moving need from an emitter's properties.
struct TSpawnRanges {
  float timeToSpawn = 0.75f;
  int numPerSpawn = 5;
  float minConus = 0.0f;
  float maxConus = 180.0f;
  float initSize = 0.55f;
  float finalSize = 0.75f;
  float minSpeed = 2.0f;
  float maxSpeed = 3.0f;
  float minLife = 0.75f;
  float maxLife = 1.25f;
  float gravity = 0.0f;
  bool box = false;   // spawn anywhere in a box of the node's scale around its position
  bool spin = false;  // sprites draw a spin speed as the last random number
  float minRot = 0.0f;
  float maxRot = 0.0f;
};

// The ranges every emitter type keeps under the same member names.
template <class Emitter>
TSpawnRanges CommonSpawnRanges(const Emitter& e, bool box) {
  TSpawnRanges r;
  r.timeToSpawn = e.fTimeToSpawn;
  r.numPerSpawn = e.iNumPerSpawn;
  r.minConus = e.fSpawnMinConus;
  r.maxConus = e.fSpawnMaxConus;
  r.initSize = e.fInitSize;
  r.finalSize = e.fFinalSize;
  r.minSpeed = e.fMinSpeed;
  r.maxSpeed = e.fMaxSpeed;
  r.minLife = e.fMinTimeLife;
  r.maxLife = e.fMaxTimeLife;
  r.gravity = e.fGravity;
  r.box = box;
  return r;
}

// The pool, the spawn timer and the clock all four emitters share. Nothing is allocated
// after construction.
class TParticlePool {
 public:
  // Advances the clock, runs the batches that fell due (the later ones of a long frame
  // move by the spawn interval, so batches stay spread out) and moves the rest of dt.
  void Update(const TNode& node, const TSpawnRanges& ranges, float dt);
  // One particle in the first free slot; the box offset and the spin are drawn here.
  // False when nothing was spawned: the node is inactive while playing, or the pool is full.
  bool Spawn(const TNode& node, const TSpawnRanges& ranges, math::Vec3 position,
             math::Vec3 direction, float speed, float initSize, float finalSize, float life);
  void Move(float step, float gravity);
  void FreeAll();
  int LiveCount() const;

  TParticle particles[kParticlePoolSize];
  float spawnTimer = 0;
  float time = 0;  // the emitter's own clock, never reset

 private:
  // Stops early once a spawn fails: the rest of the batch could not spawn either.
  void SpawnBatch(const TNode& node, const TSpawnRanges& ranges);
  void WarnOnce(const TNode& node, const char* what, float value);

  int firstFree_ = 0;  // no slot below this one is free
  bool warned_ = false;
};

// The fade of a particle as a byte scale 0..255 for a blend fraction (1: in over the
// first half of the life, out over the second).
float ParticleFade(const TParticle& particle, float whenBlend);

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
  // One triangle list through "Particals" with the technique UseFog and UseAlpha select.
  void Render() override;

  // What drawing thin sprites needs: how far the texture reaches inside its square, and
  // how many pixels a unit at view depth 1 covers across and high.
  struct TThinSprites {
    const TSpriteReach* reach = nullptr;
    float pixelsPerUnitX = 0;
    float pixelsPerUnitY = 0;
  };
  // Six vertices per live particle that does not sit at view depth 0; returns how many
  // particles were written. Also sets each particle's current size. With thin, particles
  // that add nothing to the picture (faded out, or fogged away) are left out and the
  // others drawn as the part of their square their texture can show at their size.
  int WriteSprites(TParticleVertex* out, const math::Matrix& view,
                   const TThinSprites* thin = nullptr);
  // "ParticaleBlend", "ParticaleAlpha", "ParticaleBlendFogged" or "ParticaleAlphaFogged".
  const char* Technique() const;
  TSpawnRanges Ranges() const;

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

  TParticlePool pool;
  render::TTextureRef texture;
  int vertexBuffer = -1;  // 6 LayoutLit3 vertices per pool slot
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
  virtual bool SpawnsInBox() const { return false; }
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

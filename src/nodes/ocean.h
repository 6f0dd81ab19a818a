#pragma once
// TNode_Ocean ("Ocean"): the animated sea drawn in 14 x 14 patches around the camera. Every
// frame its FFT wave field moves one patch's vertices; with shaders the water is lit by the
// ripple normal map, a sky cube map, foam and a mirror image of the reflected geometry
// drawn just before it; without them the patches show the foam alone.

#include <array>
#include <memory>
#include <vector>

#include "ocean/normal_map_gen.h"
#include "ocean/patch_lod.h"
#include "ocean/wave_field.h"
#include "render/texture_library.h"
#include "scene/commands.h"
#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

// Start value, target and rate (units per second) of a value that commands ease.
struct TEasedValue {
  float start = 0;
  float target = 0;
  float rate = 1;
};

class TNode_Ocean : public TNode {
 public:
  static constexpr int kEasedCount = 13;
  static constexpr float kDriftPeriod = 128.0f;

  void Init() override;
  void OnPropertiesLoaded() override;
  void Update(float dt) override;
  void Render() override;
  // "setDir", "setWave", "setRefl", "setWtColor", "setEnvColor"; the rest to the base.
  void HandleCommand(const char* command, int count, const TCommandParams& params) override;
  void StoreStartState() override;
  void RestoreStartState() override;
  // The reflected geometry into the mirror texture (shader path).
  void RenderMirror();
  // Whether the patch whose corner the matrix moves to can be seen.
  bool PatchVisible(const math::Matrix& local) const;

  // Patches, from the camera's cell: 14 x 14 starting 896 units before it.
  static constexpr int kPatchesPerSide = 14;
  static constexpr float kPatchSize = 128.0f;
  // Beyond these distances from the eye (to the patch's nearest point, in world units at
  // scale 1) a patch is drawn at the next coarser level.
  static constexpr float kLodDistance[ocean::kLodLevels - 1] = {512.0f, 704.0f, 896.0f};

  // How the last frame drew one patch: which index buffer and how many triangles.
  struct TPatchDraw {
    bool drawn = false;
    int indexBuffer = -1;
    int triangles = 0;
    const std::vector<uint16_t>* indices = nullptr;  // what the index buffer holds
  };
  // The whole grid's indices, as WriteIndices lays them out.
  const std::vector<uint16_t>& FullIndices() const { return fullIndices_; }
  // The patch of the last frame whose corner, before drift and scale, is at (x, z) on the
  // patch lattice; null when the frame drew no such patch.
  const TPatchDraw* DrawnPatch(float x, float z) const;
  // Whether the sea has drawn its patches yet (DrawnPatch tells nothing before).
  bool HasDrawn() const { return hasDrawn_; }
  // The level a patch is drawn at whose nearest point is `distance` away.
  static int LodLevelAt(float distance);
  // Whether fog hides a patch wholly: every point of it at least `nearestViewZ` deep.
  bool FoggedAway(float nearestViewZ) const;

  TTextureField cubemap;
  TTextureField foamtex;
  float wt_color[4] = {11 / 255.0f, 26 / 255.0f, 25 / 255.0f, 1};
  float env_color[4] = {107 / 255.0f, 134 / 255.0f, 159 / 255.0f, 1};
  float scale_height = 0.25f;
  // "scale": uniform scale of every patch (named apart from the node's own scale).
  float oceanScale = 1.0f;
  float lambda = 0.4f;
  float deltaX = -3.0f;
  float deltaZ = 0.0f;
  float fOffsetY = 0.0f;
  float refPow = 1.0f;
  float penaPow = 0.15f;
  bool bUseFog = false;
  float fog_color[4] = {1, 1, 1, 1};
  float fog_dist = 50.0f;
  float fog_begin = 25.0f;

  float offX = 0;  // drift, kept in [0, 128]
  float offZ = 0;
  float spectrumAmplitude = 0.00035f;
  float wind[2] = {0.0f, 7.0f};
  int vertexBuffer = -1;
  int indexBuffer = -1;
  bool shaderPath = false;  // the device has vertex shader 2.0
  ocean::TOceanWaveField waves;
  std::shared_ptr<ocean::TNormalMapGen> normalMap;  // shader path only
  render::TTextureRef foam;
  render::TTextureRef cube;
  render::TTextureRef mirror;
  render::TTextureRef mirrorDepth;
  // The patch's extent after the last step, in patch units (x, y, z): patches wholly
  // outside the view are not drawn.
  math::Vec3 patchMin{0, 0, 0};
  math::Vec3 patchMax{kPatchSize, 0, kPatchSize};
  // In the order of the update: scale_height, scale, lambda, deltaX, deltaZ, penaPow,
  // refPow, wt_color r, g, b, env_color r, g, b.
  TEasedValue eased[kEasedCount];

  KELVO_PROPERTY(TValueContainer, TNode_Ocean, cubemap, "Cubemap", "Texture");
  KELVO_PROPERTY(TcubemapValueContainer, TNode_Ocean, foamtex, "foam", "Texture");
  KELVO_PROPERTY(TfoamtexValueContainer, TNode_Ocean, wt_color, "Water_color", "Color");
  KELVO_PROPERTY(Twt_colorValueContainer, TNode_Ocean, env_color, "Env_color", "Color");
  KELVO_PROPERTY(Tenv_colorValueContainer, TNode_Ocean, scale_height, "Height", "Waves");
  class TscaleValueContainer : public TPropertyLink<Tscale_heightValueContainer, TNode_Ocean, float,
                                                    &TNode_Ocean::oceanScale> {
   public:
    void Declare() override { DeclareOwn("scale", "Waves"); }
    void BindFrom(int& counter) override { BindOwn(counter); }
  };
  KELVO_PROPERTY(TscaleValueContainer, TNode_Ocean, lambda, "Chopy", "Waves");
  KELVO_PROPERTY(TlambdaValueContainer, TNode_Ocean, deltaX, "deltaX", "Waves");
  KELVO_PROPERTY(TdeltaXValueContainer, TNode_Ocean, deltaZ, "deltaZ", "Waves");
  KELVO_PROPERTY(TdeltaZValueContainer, TNode_Ocean, fOffsetY, "OffsetY", "Waves");
  KELVO_PROPERTY(TfOffsetYValueContainer, TNode_Ocean, refPow, "refPow", "Properties");
  KELVO_PROPERTY(TrefPowValueContainer, TNode_Ocean, penaPow, "penaPow", "Properties");
  KELVO_PROPERTY(TpenaPowValueContainer, TNode_Ocean, bUseFog, "UseFog", "Fog");
  KELVO_PROPERTY(TbUseFogValueContainer, TNode_Ocean, fog_color, "fog_color", "Fog");
  KELVO_PROPERTY(Tfog_colorValueContainer, TNode_Ocean, fog_dist, "fog_distance", "Fog");
  KELVO_PROPERTY(Tfog_distValueContainer, TNode_Ocean, fog_begin, "fog_begin", "Fog");

 private:
  float* EasedField(int index);
  // The index buffer of a level with its edges' levels (made on first use).
  const TPatchDraw& LodMesh(int level, const int edgeLevel[4]);
  std::array<TPatchDraw, ocean::kLodKeys> lodMeshes_{};
  std::array<std::vector<uint16_t>, ocean::kLodKeys> lodIndices_{};
  std::vector<uint16_t> fullIndices_;
  std::array<TPatchDraw, kPatchesPerSide * kPatchesPerSide> drawn_{};
  bool hasDrawn_ = false;
  float drawnX_ = 0;  // the last frame's first patch corner, before drift and scale
  float drawnZ_ = 0;
  void EaseTo(int index, float target, float seconds);
};

class TNode_Ocean_Desc : public TNodeDescOf<TNode_Ocean> {
 public:
  const char* TypeName() const override { return "Ocean"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\Ocean_GUI.txt"; }
  const char* Category() const override { return "Enviroment"; }
  const char* DisplayName() const override { return "Ocean"; }
  TValueContainer* PropertyContainer() const override { return &container_; }

 private:
  mutable TNode_Ocean::Tfog_beginValueContainer container_;
};

}  // namespace kelvo::scene

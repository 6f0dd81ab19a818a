#pragma once
// EMD meshes: TEMDModel is one loaded ".EMD" file (materials, bones, locators, objects with
// their GPU buffers) plus the placement and draw settings the node drawing it sets before
// each draw; TEMDLibrary is the process-wide cache that loads each (file, folder) once and
// hands out by-value handles.
//
// Loading (emd_model.cpp, emd_library.cpp) parses the file from memory, checking every
// count against the data; placement, skinning, vertex animation and drawing live in
// emd_model_draw.cpp. Nothing here owns an animation controller: nodes bind theirs for the
// length of a draw.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/archive.h"
#include "platform/math/matrix.h"
#include "platform/math/vector.h"
#include "render/effect_library.h"
#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"

namespace kelvo::model {

class TAnimation;

inline constexpr uint16_t kEmdVersion0300 = 0x0300;
inline constexpr uint16_t kEmdVersion0303 = 0x0303;
inline constexpr uint16_t kEmdVersion0305 = 0x0305;
inline constexpr uint16_t kEmdVersion0306 = 0x0306;
inline constexpr int kMaxObjects = 9950;
inline constexpr int kMaxMaterialTextures = 8;
// The skinned vertex of LayoutSkinned and its fixed-function code (XYZB5 | LASTBETA_UBYTE4
// | NORMAL | DIFFUSE | TEX2).
inline constexpr uint32_t kSkinnedFvf = 0x125E;

#pragma pack(push, 1)
struct TEMDGpuVertex {
  float x = 0, y = 0, z = 0;
  float weights[4] = {0, 0, 0, 0};
  uint32_t indices = 0;  // four bone indices, the first in the lowest byte
  float nx = 0, ny = 0, nz = 0;
  uint32_t colour = 0xFFFFFFFFu;
  float u0 = 0, v0 = 0;
  float u1 = 0, v1 = 0;
};
#pragma pack(pop)
static_assert(sizeof(TEMDGpuVertex) == 64);

struct TEMDTextureSlot {
  char file_name[128] = "none";
  char directory[128] = "";
  render::TTextureRef texture;  // index -1 when none
};

struct TEMDMaterial {
  int32_t texture_count = 0;
  std::array<TEMDTextureSlot, kMaxMaterialTextures> slots{};
  int32_t tile_u = 1;
  int32_t tile_v = 1;
};

// Bones and locators share one record. Bone: a = bind matrix, b = its inverse. Locator:
// a = model-space matrix, b = a × inverse(bind of its bone) (identity without a bone).
struct TEMDBone {
  char name[128] = "";
  int32_t index = -1;  // parent bone (bones) or owning bone (locators)
  math::Matrix a;
  math::Matrix b;
  math::Matrix c;
};
using TEMDLocator = TEMDBone;

struct TEMDInfluence {
  int32_t bone = 0;
  float weight = 0;
};

struct TEMDNormal {
  math::Vec3 normal;
  math::Vec3 unused1;
  math::Vec3 unused2;
  std::vector<TEMDInfluence> influences;  // as read; nothing uses them
};

// One distinct (normal, UV0, UV1) combination of a source vertex: one GPU vertex.
struct TEMDCorner {
  int32_t normal = -1;
  int32_t uv0 = -1;
  int32_t uv1 = -1;
};

struct TEMDUv {
  float u = 0;
  float v = 0;
};

struct TEMDVertex {
  math::Vec3 position;
  std::vector<TEMDInfluence> influences;
  std::vector<TEMDNormal> normals;
  std::vector<std::vector<TEMDUv>> uv_channels;
  std::vector<TEMDCorner> corners;
};

using TIndexTriple = std::array<int32_t, 3>;

struct TEMDSubset {
  int32_t triangle_count = 0;
  std::vector<TIndexTriple> vertex_indices;
  std::vector<TIndexTriple> normal_indices;
  std::vector<std::vector<TIndexTriple>> uv_indices;  // per UV set
  int index_buffer = -1;
  std::vector<TIndexTriple> corner_indices;  // per triangle, into each vertex's corners
  uint8_t blend_pass = 1;
  int32_t material = -1;
};

struct TEMDObject {
  char name[64] = "";
  std::vector<TEMDVertex> vertices;
  std::vector<TEMDSubset> subsets;
  int32_t gpu_vertex_count = 0;
  std::vector<int32_t> first_gpu_vertex;  // per source vertex
  int vertex_buffer = -1;
  float radius = 0;
  math::Vec3 box_max;
  math::Vec3 box_min;
  math::Vec3 centre;
};

// The GPU vertex of one corner of a source vertex: its first four influences (w0 = 1 when it
// has none), the corner's normal and UVs ((0, 0) for -1). Loading writes these in vertex order.
TEMDGpuVertex MakeGpuVertex(const TEMDVertex& vertex, const TEMDCorner& corner);

class TEMDModel {
 public:
  // Buffers come from the pool and textures from the library given (the process-wide ones
  // by default); both must outlive the model.
  explicit TEMDModel(render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance(),
                     render::TTextureLibrary& textures = render::TTextureLibrary::Instance());
  ~TEMDModel();
  TEMDModel(const TEMDModel&) = delete;
  TEMDModel& operator=(const TEMDModel&) = delete;

  // ---- loading (emd_model.cpp) ------------------------------------------------------------
  // Parses the file from data (or reads the file at path when data is null); path also
  // gives the folder textures are looked up in first. False for a file that is missing,
  // has the wrong magic or version, or is cut short or inconsistent (one log line says
  // which); the model is then empty.
  bool Load(const char* path, const std::vector<uint8_t>* data);

  // ---- placement, animation and drawing (emd_model_draw.cpp) ----------------------------
  void SetScale(float sx, float sy, float sz);
  void SetSize(float size);
  void SetRotation(const math::Matrix& rotation);
  void SetPosition(float x, float y, float z);
  void UpdateWorld();
  void BindAnimation(TAnimation* controller);
  // Evaluates the bound controller into the palette (and "Bones" of the effect when given)
  // and rewrites vertex-animated buffers; technique may get "_Anim" appended.
  void Animate(std::string& technique, const render::TEffectRef* effect);
  void Draw(const render::TEffectRef& effect, const char* technique);
  void DrawPlain();
  // Does nothing for index -1 or an index outside the locators.
  void LocatorMatrix(int index, math::Matrix* out);
  // The device and effect library draws go to; the process-wide ones while null.
  void SetRenderer(render::TRenderDevice* device, render::TEffectLibrary* effects);
  // The effects' "Bones" holds this many matrices; surplus bones draw unskinned.
  static constexpr int kEffectBones = 55;

  // ---- data -------------------------------------------------------------------------------
  int32_t object_count() const { return static_cast<int32_t>(objects.size()); }
  uint16_t material_count() const { return static_cast<uint16_t>(materials.size()); }
  int32_t bone_count() const { return static_cast<int32_t>(bones.size()); }
  int32_t locator_count() const { return static_cast<int32_t>(locators.size()); }

  uint16_t version = 0;
  std::string directory;  // for textures: up to and including the last separator
  std::vector<TEMDObject> objects;
  std::vector<TEMDMaterial> materials;
  std::vector<TEMDBone> bones;
  std::vector<TEMDLocator> locators;

  TAnimation* controller = nullptr;
  std::vector<math::Matrix> palette;  // one per bone

  math::Vec3 position{0, 0, 0};
  math::Matrix rotation;
  math::Matrix scale_matrix;
  math::Matrix world;
  math::Vec3 scale{1, 1, 1};
  math::Vec3 box_max{0, 0, 0};
  math::Vec3 box_min{0, 0, 0};
  math::Vec3 half_max{0, 0, 0};  // half extents, scaled
  math::Vec3 half_min{0, 0, 0};
  float radius_ratio = 1;
  int32_t alpha_ref = 0;
  bool textures_on = true;
  bool blend = false;
  bool blend_with_alpha_ref = false;
  bool bone_surplus_logged = false;  // one log line per model
  render::TRenderDevice* draw_device = nullptr;
  render::TEffectLibrary* draw_effects = nullptr;

  render::TVertexBufferPool& pool() { return pool_; }
  render::TTextureLibrary& textures() { return textures_; }

 private:
  render::TVertexBufferPool& pool_;
  render::TTextureLibrary& textures_;
};

// A node's by-value reference to a cached model.
struct TModelHandle {
  char file_name[128] = "";
  char directory[128] = "";
  int32_t slot = -1;
};

class TEMDLibrary {
 public:
  using MessageBoxHook = std::function<void(const char* text, const char* caption)>;

  static TEMDLibrary& Instance();

  TEMDLibrary(render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance(),
              render::TTextureLibrary& textures = render::TTextureLibrary::Instance());
  ~TEMDLibrary();
  TEMDLibrary(const TEMDLibrary&) = delete;
  TEMDLibrary& operator=(const TEMDLibrary&) = delete;

  // Files come from the archive while the switch is on (LoadArchive(455) unless set).
  void SetUseArchive(bool on) { use_archive_ = on; }
  void SetArchive(const TArchiveBlock& block);
  void SetWindow(void* window) { window_ = window; }
  void SetQuiet(bool quiet) { quiet_ = quiet; }
  // The warning of a failed load; by default "<caption>: <text>" on stderr.
  void SetMessageBoxHook(MessageBoxHook hook) { message_box_ = std::move(hook); }

  TModelHandle Load(const char* file_name, const char* directory);
  // Null for a slot out of range or not loaded.
  TEMDModel* Get(const TModelHandle& handle);
  int32_t slot_count() const { return static_cast<int32_t>(slots_.size()); }
  // Frees every model's buffers (before the device goes) and forgets the slots.
  void Release();

 private:
  struct Slot {
    std::unique_ptr<TEMDModel> model;
    char file_name[128] = "";
    char directory[128] = "";
    bool loaded = false;
  };

  render::TVertexBufferPool& pool_;
  render::TTextureLibrary& textures_;
  std::vector<Slot> slots_;
  bool use_archive_ = false;
  bool archive_set_ = false;
  TArchiveBlock archive_;
  bool quiet_ = false;
  void* window_ = nullptr;
  MessageBoxHook message_box_;
};

}  // namespace kelvo::model

/*
 * Simulates one patch of waves and draws it many times as a grid around the camera. Update eases
 * the settings, drifts the grid, steps the waves, rewrites the vertex buffer and measures the
 * patch; Render places copies of that patch and skips those outside the view. shaderPath, fixed in
 * Init, chooses between a plain textured surface and an effect with mirror, cube map and normal
 * map. Commands do not change settings directly but give them a target and rate through EaseTo.
 */
#include "nodes/ocean.h"

#include <algorithm>
#include <cmath>

#include "nodes/water_mirror.h"
#include "platform/math/matrix.h"
#include "render/effect_library.h"
#include "render/render_device.h"
#include "render/vertex_buffer_pool.h"
#include "scene/camera_pose.h"
#include "scene/scene.h"

namespace kelvo::scene {

namespace {

constexpr float kColorScale = 0.003921569f;  // 1/255

// These number the entries of EasedField and must keep its order. Each colour takes three places,
// so water is 7 to 9 and environment 10 to 12.
enum TEasedIndex {
  kHeight,
  kScale,
  kLambda,
  kDeltaX,
  kDeltaZ,
  kPenaPow,
  kRefPow,
  kWaterR,
  kEnvR = kWaterR + 3,
};

float Param(const TCommandParams& params, int index) {
  return CommandNumber(params[index]).value_or(0.0f);
}

// Moves the offset by one period at most, so it relies on a single step being shorter than that.
// An offset of period + 1 becomes 1.
float Wrap(float offset, float period) {
  if (offset < 0) return offset + period;
  if (offset > period) return offset - period;
  return offset;
}

// The patch matrix: `scale` on the diagonal, the patch corner moved by `scale` too.
math::Matrix PatchMatrix(float scale, float x, float y, float z) {
  math::Matrix m = math::MatrixScaling(scale, scale, scale);
  // The height is left unscaled, so changing the ocean's scale spreads the patches without raising
  // or lowering the water. With scale 2, x = 64 lands at 128 while y stays as given.
  m.m[3][0] = x * scale;
  m.m[3][1] = y;
  m.m[3][2] = z * scale;
  return m;
}

// The fourth component of the colour is ignored and 1 is sent in its place.
math::Vec4 Rgb(const float colour[4]) {
  return {colour[0], colour[1], colour[2], 1.0f};
}

}  // namespace

void TNode_Ocean::Init() {
  TScene::Instance().AddDrawEntry(this, &TNode::Render, 0);
  orderKey = 0;
  // The shader path's cube map; without shader support the device work makes it "none".
  CopyText(cubemap.fileName, kTextureTextCapacity, "cubemap.dds");
  CopyText(cubemap.path, kTextureTextCapacity, "Data/Textures/");
  CopyText(foamtex.fileName, kTextureTextCapacity, "water.ifl");
  CopyText(foamtex.path, kTextureTextCapacity, "Data/Textures/Water2/");
  StoreStartState();  // nothing eases before a command

  // The amplitude and wind must be in place before the spectrum is built from them.
  waves.A = spectrumAmplitude;
  waves.windX = wind[0];
  waves.windZ = wind[1];
  waves.InitSpectrum(Random);

  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  pool.CreateVertexBuffer(vertexBuffer, pool.LayoutLit, ocean::kWaveVertices);
  pool.CreateIndexBuffer(indexBuffer, ocean::kWaveIndices);
  // The triangle layout does not change, so the indices are written once here, while the vertices
  // are rewritten in Update.
  ocean::TOceanWaveField::WriteIndices(pool.LockIndexBuffer(indexBuffer));
  pool.UnlockIndexBuffer(indexBuffer);

  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  // The depth surface has the same size as the colour target because the two are used together for
  // the mirror.
  mirrorDepth = textures.CreateRenderTexture(512, 512, render::kKindDepthSurface,
                                             gfx::Format::D24S8, true);
  mirror = textures.CreateRenderTexture(512, 512, render::kKindRenderTarget,
                                        gfx::Format::A8R8G8B8, false);
  foam = textures.LoadTexture(foamtex.fileName, foamtex.path);
  // Decided once and used again for the vertex contents, the textures and the drawing, so these
  // must agree on it.
  shaderPath = render::TRenderDevice::Instance().VertexShaderAtLeast(2, 0);
  if (shaderPath) {
    cube = textures.LoadTexture(cubemap.fileName, cubemap.path);
    normalMap = std::make_shared<ocean::TNormalMapGen>(Random);
  } else {
    CopyText(cubemap.fileName, kTextureTextCapacity, "none");
    CopyText(cubemap.path, kTextureTextCapacity, "");
  }
}

// The properties may name other files than the defaults loaded by Init, so the textures are
// fetched again. The cube map is of use only to the shader path.
void TNode_Ocean::OnPropertiesLoaded() {
  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  foam = textures.LoadTexture(foamtex.fileName, foamtex.path);
  if (shaderPath) cube = textures.LoadTexture(cubemap.fileName, cubemap.path);
}

// Returns a pointer to the live field, so that easing, saving and restoring can share one loop.
// The index must be from 0 to kEasedCount - 1; it is not checked.
float* TNode_Ocean::EasedField(int index) {
  float* const fields[kEasedCount] = {&scale_height, &oceanScale,  &lambda,       &deltaX,
                                      &deltaZ,       &penaPow,     &refPow,       &wt_color[0],
                                      &wt_color[1],  &wt_color[2], &env_color[0], &env_color[1],
                                      &env_color[2]};
  return fields[index];
}

void TNode_Ocean::EaseTo(int index, float target, float seconds) {
  TEasedValue& value = eased[index];
  value.target = target;
  // The rate is measured from the value at this moment: going from 1 to 3 in 4 seconds gives 0.5
  // per second. With no positive time the rate is 1.
  value.rate = seconds > 0 ? std::fabs(target - *EasedField(index)) / seconds : 1.0f;
}

void TNode_Ocean::Update(float dt) {
  TNode::Update(dt);
  if (normalMap) {
    normalMap->Advance(dt);
    normalMap->Regenerate();
  }
  if (TScene::Instance().IsPlaying()) {
    for (int i = 0; i < kEasedCount; ++i) {
      float* field = EasedField(i);
      *field = Approach(*field, eased[i].target, eased[i].rate, dt);
    }
  }
  // The drift comes after the easing, so it already uses this step's deltaX and deltaZ.
  offX = Wrap(offX + dt * deltaX, kDriftPeriod);
  offZ = Wrap(offZ + dt * deltaZ, kDriftPeriod);
  // A drift that is not a number would stay one for good.
  if (!std::isfinite(offX)) offX = 0;
  // Comparisons with such a value are false, so Wrap would hand it back unchanged on each step.
  if (!std::isfinite(offZ)) offZ = 0;

  // The wave field has its own copies of these two, so the eased values must be handed over before
  // Step and WriteVertices.
  waves.lambda = lambda;
  waves.scale_height = scale_height;
  waves.Step(dt);
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  if (void* vertices = pool.LockVertexBuffer(vertexBuffer)) {
    waves.WriteVertices(vertices, shaderPath);
    pool.UnlockVertexBuffer(vertexBuffer);
  }
  // The extent of what was written (heights scaled as the vertices are).
  const double s = std::isfinite(scale_height) ? scale_height : 0.0;
  // The x and z limits start at the opposite edges so that the vertices pull them into place.
  // Height starts at 0 on both sides, so the box includes the still water level even if the waves
  // are all above or below it.
  patchMin = {kPatchSize, 0, kPatchSize};
  patchMax = {0, 0, 0};
  for (const ocean::TOceanWaveField::TTriple& v : waves.V()) {
    const float x = static_cast<float>(v.x);
    const float y = static_cast<float>(v.height * s);
    const float z = static_cast<float>(v.z);
    patchMin = {std::min(patchMin.x, x), std::min(patchMin.y, y), std::min(patchMin.z, z)};
    patchMax = {std::max(patchMax.x, x), std::max(patchMax.y, y), std::max(patchMax.z, z)};
  }
}

// Tests the measured box of the current waves after moving it by the patch matrix. Bits 0, 1 and 2
// of the counter pick the x, y and z side of each corner.
bool TNode_Ocean::PatchVisible(const math::Matrix& local) const {
  math::Vec3 corners[8];
  for (int i = 0; i < 8; ++i) {
    const math::Vec3 p{(i & 1) ? patchMax.x : patchMin.x, (i & 2) ? patchMax.y : patchMin.y,
                       (i & 4) ? patchMax.z : patchMin.z};
    corners[i] = math::Vec3TransformCoord(p, local);
  }
  return render::TRenderDevice::Instance().BoxInFrustum(corners);
}

void TNode_Ocean::RenderMirror() {
  RenderWaterMirror(mirror, mirrorDepth, {fOffsetY, fOffsetY, 0x00000000u, false});
}

void TNode_Ocean::Render() {
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  if (d.device() == nullptr) return;
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  const math::Vec3 eye = TScene::Instance().CameraPose().eye;
  // The grid follows the eye in whole patch steps. Following it exactly would drag the waves along
  // with the camera.
  const float snapX = SnapToCell(eye.x, kPatchSize) - 64;
  const float snapZ = SnapToCell(eye.z, kPatchSize) - 64;
  // Taken before the mirror is rendered, so the water is drawn with the view that was current on
  // entry.
  const math::Matrix view = d.GetView();
  const math::Matrix viewProjection = view * d.GetProjection();
  // Centres the grid: with 8 patches a side, the first would start 4 patches below zero.
  constexpr float kFirst = -kPatchesPerSide / 2 * kPatchSize;
  // Every patch that can be seen, from its matrix: set up by `prepare`, then drawn.
  const auto drawPatches = [&](const auto& prepare) {
    for (int a = 0; a < kPatchesPerSide; ++a) {
      for (int b = 0; b < kPatchesPerSide; ++b) {
        const float x = kFirst + a * kPatchSize;
        const float z = kFirst + b * kPatchSize;
        const math::Matrix local =
            PatchMatrix(oceanScale, x + offX + snapX, fOffsetY, z + snapZ + offZ);
        // Culling comes before prepare, so a hidden patch costs no matrix or effect changes.
        if (!PatchVisible(local)) continue;
        prepare(local);
        d.DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, ocean::kWaveVertices, 0,
                               ocean::kWaveIndices / 3);
      }
    }
  };

  // Without shaders only the foam texture is used, and the patch matrix goes to the device as its
  // world. The world is reset afterwards, and the mirror is not rendered at all.
  if (!shaderPath) {
    textures.SetTexture(0, foam);
    pool.BindVertexBuffer(0, vertexBuffer);
    pool.BindIndexBuffer(indexBuffer);
    drawPatches([&](const math::Matrix& local) { d.SetWorld(local); });
    d.SetWorld(math::MatrixIdentity());
    return;
  }

  // The mirror picture must be finished before the effect begins, since it is read from stage 2
  // below.
  RenderMirror();
  render::TEffectLibrary& fx = render::TEffectLibrary::Instance();
  const render::TEffectRef effect = fx.FindEffect("Ocean");
  // These two are starting values; the loop replaces them for each visible patch.
  fx.SetMatrix(effect, "view_proj_matrix", viewProjection);
  fx.SetMatrix(effect, "loc_matrix", math::MatrixIdentity());
  fx.SetVector(effect, "view_position", {eye.x, eye.y, eye.z, 1});
  fx.SetVector(effect, "sun_vec", {0.936117f, 0.087156f, 0.340719f, 0});
  fx.SetVector(effect, "waterColor", Rgb(wt_color));
  fx.SetVector(effect, "waterColor2", Rgb(env_color));
  fx.SetFloat(effect, "refPow", refPow);
  fx.SetFloat(effect, "penaPow", penaPow);
  fx.SetVector(effect, "fog_color", Rgb(fog_color));
  fx.SetFloat(effect, "fog_dist", fog_dist);
  fx.SetFloat(effect, "fog_begin", fog_begin);
  fx.Begin(effect, bUseFog ? "OceanFogged" : "Ocean");
  pool.BindVertexBuffer(0, vertexBuffer);
  pool.BindIndexBuffer(indexBuffer);
  textures.SetTexture(0, normalMap ? normalMap->NormalMap() : render::TTextureRef{});
  textures.SetTexture(1, cube);
  textures.SetTexture(2, mirror);
  textures.SetTexture(3, foam);
  while (fx.BeginPass(effect)) {
    drawPatches([&](const math::Matrix& local) {
      fx.SetMatrix(effect, "view_proj_matrix", local * viewProjection);
      fx.SetMatrix(effect, "loc_matrix", local);
      fx.SetMatrix(effect, "mView", view);
      // The matrices change while a pass is open, so they must be committed before the draw or the
      // patch would use the previous patch's place.
      fx.CommitChanges(effect);
    });
    fx.EndPass(effect);
  }
  fx.End(effect);
  // Clears the stages so that the mirror is not still bound as a texture when it is next rendered
  // into.
  for (int stage = 0; stage < 4; ++stage) textures.SetTexture(stage, render::TTextureRef{});
}

// The last parameter is the time in seconds. A known command with too few parameters is ignored
// and not passed to the base class.
void TNode_Ocean::HandleCommand(const char* command, int count, const TCommandParams& params) {
  if (IsCommand(command, "setDir")) {
    if (count < 3) return;
    EaseTo(kDeltaX, Param(params, 0), Param(params, 2));
    EaseTo(kDeltaZ, Param(params, 1), Param(params, 2));
  } else if (IsCommand(command, "setWave")) {
    if (count < 4) return;
    // Relies on height, scale and lambda being neighbours in TEasedIndex, in the order of the
    // parameters.
    for (int i = 0; i < 3; ++i) EaseTo(kHeight + i, Param(params, i), Param(params, 3));
  } else if (IsCommand(command, "setRefl")) {
    if (count < 3) return;
    EaseTo(kPenaPow, Param(params, 0), Param(params, 2));
    EaseTo(kRefPow, Param(params, 1), Param(params, 2));
  } else if (IsCommand(command, "setWtColor") || IsCommand(command, "setEnvColor")) {
    if (count < 4) return;
    const int first = IsCommand(command, "setWtColor") ? kWaterR : kEnvR;
    for (int i = 0; i < 3; ++i) {
      // Command colours run from 0 to 255, so 255 gives about 1. The colour's three entries follow
      // one another from first.
      EaseTo(first + i, Param(params, i) * kColorScale, Param(params, 3));
    }
  } else {
    TNode::HandleCommand(command, count, params);
  }
}

// Setting the target to the current value stops Update from moving anything until a command comes.
// Init calls this too, so start is valid from the beginning.
void TNode_Ocean::StoreStartState() {
  for (int i = 0; i < kEasedCount; ++i) {
    eased[i].start = eased[i].target = *EasedField(i);
    eased[i].rate = 1;
  }
}

// Puts back only the eased settings; the drift offsets and the waves carry on from where they are.
void TNode_Ocean::RestoreStartState() {
  for (int i = 0; i < kEasedCount; ++i) *EasedField(i) = eased[i].start;
}

}  // namespace kelvo::scene

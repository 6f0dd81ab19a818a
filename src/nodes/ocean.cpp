/*
 * Draws a sea by repeating one animated wave patch over a square grid that follows the camera.
 * Init creates the buffers and textures and decides between the shader and the plain path, which
 * the later calls rely on. Update eases the commanded values, steps the waves, writes the one
 * vertex buffer and measures its extent. Render uses that extent to choose, patch by patch,
 * whether it is seen, how coarse it is and whether fog covers it, and then draws them all from
 * that same buffer.
 */
#include "nodes/ocean.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "nodes/water_mirror.h"
#include "platform/math/matrix.h"
#include "render/effect_library.h"
#include "render/render_device.h"
#include "render/shortcuts.h"
#include "render/vertex_buffer_pool.h"
#include "scene/camera_pose.h"
#include "scene/scene.h"

namespace kelvo::scene {

namespace {

constexpr float kColorScale = 0.003921569f;  // 1/255

// Indices into `eased` and into the table in EasedField, so the order of the two must match. Each
// colour takes three places: water is 7 to 9 and environment 10 to 12, which makes up kEasedCount,
// 13.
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

// A parameter that does not read as a number counts as 0. Callers check the parameter count first,
// since the index is not checked here.
float Param(const TCommandParams& params, int index) {
  return CommandNumber(params[index]).value_or(0.0f);
}

// Shifts by at most one period: with a period of 128, -3 becomes 125 and 130 becomes 2, while 128
// itself stays.
float Wrap(float offset, float period) {
  if (offset < 0) return offset + period;
  if (offset > period) return offset - period;
  return offset;
}

// The patch matrix: `scale` on the diagonal, the patch corner moved by `scale` too.
math::Matrix PatchMatrix(float scale, float x, float y, float z) {
  math::Matrix m = math::MatrixScaling(scale, scale, scale);
  // The corner is scaled with the patch so that neighbours still meet: at scale 2 a patch is 256
  // wide and the corner at 128 moves to 256. The height y stays in world units.
  m.m[3][0] = x * scale;
  m.m[3][1] = y;
  m.m[3][2] = z * scale;
  return m;
}

// The fourth component of the field is ignored; the shader gets 1 there.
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

  // Amplitude and wind are set before the spectrum is made. Update does not copy them again,
  // unlike lambda and scale_height.
  waves.A = spectrumAmplitude;
  waves.windX = wind[0];
  waves.windZ = wind[1];
  waves.InitSpectrum(Random);

  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  pool.CreateVertexBuffer(vertexBuffer, pool.LayoutLit, ocean::kWaveVertices);
  pool.CreateIndexBuffer(indexBuffer, ocean::kWaveIndices);
  // This copy stays in memory because the patch records point to it; it is filled even when the
  // index buffer cannot be locked.
  fullIndices_.assign(ocean::kWaveIndices, 0);
  ocean::TOceanWaveField::WriteIndices(fullIndices_.data());
  if (uint16_t* out = pool.LockIndexBuffer(indexBuffer)) {
    std::copy(fullIndices_.begin(), fullIndices_.end(), out);
    pool.UnlockIndexBuffer(indexBuffer);
  }

  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  mirrorDepth =
      textures.CreateRenderTexture(512, 512, render::kKindDepthSurface, gfx::Format::D24S8, true);
  mirror = textures.CreateRenderTexture(512, 512, render::kKindRenderTarget, gfx::Format::A8R8G8B8,
                                        false);
  foam = textures.LoadTexture(foamtex.fileName, foamtex.path);
  shaderPath = render::TRenderDevice::Instance().VertexShaderAtLeast(2, 0);
  if (shaderPath) {
    cube = textures.LoadTexture(cubemap.fileName, cubemap.path);
    normalMap = std::make_shared<ocean::TNormalMapGen>(Random);
  } else {
    CopyText(cubemap.fileName, kTextureTextCapacity, "none");
    CopyText(cubemap.path, kTextureTextCapacity, "");
  }
}

// Loads again with the file names the properties brought in, in place of the defaults from Init.
// It reads shaderPath, so Init has to run first.
void TNode_Ocean::OnPropertiesLoaded() {
  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  foam = textures.LoadTexture(foamtex.fileName, foamtex.path);
  if (shaderPath) cube = textures.LoadTexture(cubemap.fileName, cubemap.path);
}

// The index must lie in 0 to kEasedCount - 1; it is not checked.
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
  // The rate is fixed once, from the value at the time of the command: deltaX going from -3 to 5
  // in 4 seconds gets 8 / 4 = 2 units per second. A time of zero or less does not jump but eases
  // at 1 unit per second.
  value.rate = seconds > 0 ? std::fabs(target - *EasedField(index)) / seconds : 1.0f;
}

void TNode_Ocean::Update(float dt) {
  TNode::Update(dt);
  if (normalMap) {
    normalMap->Advance(dt);
    normalMap->Regenerate();
  }
  // Only the commanded values wait for play; ripples, drift and waves move in every update.
  if (TScene::Instance().IsPlaying()) {
    for (int i = 0; i < kEasedCount; ++i) {
      float* field = EasedField(i);
      *field = Approach(*field, eased[i].target, eased[i].rate, dt);
    }
  }
  // The drift period equals the patch size, so a wrap moves the grid by exactly one patch and the
  // identical patches fall on each other's places without a visible jump.
  offX = Wrap(offX + dt * deltaX, kDriftPeriod);
  offZ = Wrap(offZ + dt * deltaZ, kDriftPeriod);
  // A drift that is not a number would stay one for good.
  if (!std::isfinite(offX)) offX = 0;
  if (!std::isfinite(offZ)) offZ = 0;

  // Handed over after the easing and before the step, so that this frame's waves already use the
  // new values.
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
  // Starts with the minimum at the far side and the maximum at 0, so x and z come from the
  // vertices and may reach outside 0 to 128 where the waves push them sideways. Height starts at 0
  // both ways, so the box always contains the level y = 0.
  patchMin = {kPatchSize, 0, kPatchSize};
  patchMax = {0, 0, 0};
  for (const ocean::TOceanWaveField::TTriple& v : waves.V()) {
    const float x = static_cast<float>(v.x);
    const float y = static_cast<float>(v.height * s);
    const float z = static_cast<float>(v.z);
    // The order of the arguments matters: std::min and std::max return the first one when the
    // second is not a number, so a broken vertex leaves the extent as it was.
    patchMin = {std::min(patchMin.x, x), std::min(patchMin.y, y), std::min(patchMin.z, z)};
    patchMax = {std::max(patchMax.x, x), std::max(patchMax.y, y), std::max(patchMax.z, z)};
  }
}

bool TNode_Ocean::PatchVisible(const math::Matrix& local) const {
  math::Vec3 corners[8];
  // The three low bits of i choose maximum or minimum for x, y and z: i = 5 is maximum x, minimum
  // y, maximum z.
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

int TNode_Ocean::LodLevelAt(float distance) {
  // A distance equal to a limit keeps the finer level: 512 gives 0, 600 gives 1, 800 gives 2. A
  // distance that is not a number gives 0, the full mesh.
  int level = 0;
  while (level < ocean::kLodLevels - 1 && distance > kLodDistance[level]) ++level;
  return level;
}

bool TNode_Ocean::FoggedAway(float nearestViewZ) const {
  // The shader's fog is (z - begin) / (end - begin), clamped: from `end` on it is exactly
  // the fog colour, but only when the fog runs forward and the span is not empty. The margin
  // covers the rounding of the depth the rasteriser interpolates.
  if (!bUseFog || !shaderPath || !std::isfinite(fog_dist) || !std::isfinite(fog_begin) ||
      fog_dist <= fog_begin) {
    return false;
  }
  // With the default fog_dist of 50 the margin is 1.05, so a patch counts as hidden from a depth
  // of 51.05 on.
  const float margin = 1.0f + 1e-3f * std::fabs(fog_dist);
  return nearestViewZ >= fog_dist + margin;
}

const TNode_Ocean::TPatchDraw& TNode_Ocean::LodMesh(int level, const int edgeLevel[4]) {
  TPatchDraw& mesh = lodMeshes_[static_cast<size_t>(ocean::LodKey(level, edgeLevel))];
  // A buffer index of 0 or more marks a mesh already made; each combination of levels is built
  // once and then reused.
  if (mesh.indexBuffer >= 0) return mesh;
  const int key = ocean::LodKey(level, edgeLevel);
  std::vector<uint16_t>& indices = lodIndices_[static_cast<size_t>(key)];
  indices = ocean::LodIndices(level, edgeLevel);
  // The pointer goes to an element of a member array, not to a local vector, so it stays valid
  // after this call.
  mesh.indices = &indices;
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  pool.CreateIndexBuffer(mesh.indexBuffer, static_cast<uint32_t>(indices.size()));
  if (uint16_t* out = pool.LockIndexBuffer(mesh.indexBuffer)) {
    std::copy(indices.begin(), indices.end(), out);
    pool.UnlockIndexBuffer(mesh.indexBuffer);
  }
  mesh.triangles = static_cast<int>(indices.size() / 3);
  return mesh;
}

const TNode_Ocean::TPatchDraw* TNode_Ocean::DrawnPatch(float x, float z) const {
  // Undoes the layout of Render: with drawnX_ at -960, an x of -832 gives a = 1. Rounding absorbs
  // small float errors in the position.
  const float a = std::round((x - drawnX_) / kPatchSize);
  const float b = std::round((z - drawnZ_) / kPatchSize);
  // Written as a negated range test so that a position that is not a number also ends in null,
  // before the casts to size_t.
  if (!(a >= 0 && a < kPatchesPerSide && b >= 0 && b < kPatchesPerSide)) return nullptr;
  const TPatchDraw& patch =
      drawn_[static_cast<size_t>(a) * kPatchesPerSide + static_cast<size_t>(b)];
  return patch.drawn ? &patch : nullptr;
}

void TNode_Ocean::Render() {
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  if (d.device() == nullptr) return;
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  const math::Vec3 eye = TScene::Instance().CameraPose().eye;
  const float snapX = SnapToCell(eye.x, kPatchSize) - 64;
  const float snapZ = SnapToCell(eye.z, kPatchSize) - 64;
  const math::Matrix view = d.GetView();
  const math::Matrix viewProjection = view * d.GetProjection();
  // -14 / 2 * 128 = -896. The division is between integers, so an odd patch count would be cut
  // towards zero and leave the grid off centre.
  constexpr float kFirst = -kPatchesPerSide / 2 * kPatchSize;
  constexpr int kSide = kPatchesPerSide;
  // Set only past the device check, so it stays false until a frame really reaches the patches.
  hasDrawn_ = true;
  drawnX_ = kFirst + snapX;
  drawnZ_ = kFirst + snapZ;

  // Each patch's matrix, whether it is seen, how near it comes and how deep it lies.
  struct TCell {
    math::Matrix local;
    bool visible = false;
    bool fogged = false;
    int level = 0;
  };
  std::array<TCell, kSide * kSide> cells;
  const bool lod = render::ShortcutOn(render::TShortcut::kOceanLod);
  // A water effect of the user's without the plain fog technique draws every patch fully.
  const bool fogCull =
      render::ShortcutOn(render::TShortcut::kOceanFogCull) && shaderPath &&
      render::TEffectLibrary::Instance().HasTechnique(
          render::TEffectLibrary::Instance().FindEffect("Ocean"), "OceanFogColour");
  const float gridScale = std::isfinite(oceanScale) ? std::fabs(oceanScale) : 1.0f;
  // The distances hold for a 45 degree lens; a longer one shows the far sea larger, as if
  // it were nearer by the ratio of the lenses.
  constexpr float kLensAt45 = 2.41421356f;  // 1 / tan(22.5 degrees)
  const float lens = std::fabs(d.GetProjection().m[1][1]);
  // Wider lenses keep the factor 1 and so never coarsen the sea earlier. A lens twice as long
  // gives 2: a patch 1200 away is then judged as if at 600 and gets level 1.
  const float nearer = std::isfinite(lens) && lens > kLensAt45 ? lens / kLensAt45 : 1.0f;
  // This first pass works out the level of unseen patches too, because the second pass reads the
  // levels of all four neighbours.
  for (int a = 0; a < kSide; ++a) {
    for (int b = 0; b < kSide; ++b) {
      TCell& cell = cells[static_cast<size_t>(a * kSide + b)];
      const float x = kFirst + a * kPatchSize;
      const float z = kFirst + b * kPatchSize;
      cell.local = PatchMatrix(oceanScale, x + offX + snapX, fOffsetY, z + snapZ + offZ);
      cell.visible = PatchVisible(cell.local);
      math::Vec3 lo{0, 0, 0};
      math::Vec3 hi{0, 0, 0};
      float nearestViewZ = 0;
      for (int i = 0; i < 8; ++i) {
        const math::Vec3 p{(i & 1) ? patchMax.x : patchMin.x, (i & 2) ? patchMax.y : patchMin.y,
                           (i & 4) ? patchMax.z : patchMin.z};
        const math::Vec3 w = math::Vec3TransformCoord(p, cell.local);
        const float viewZ = math::Vec3TransformCoord(w, view).z;
        lo = i == 0 ? w : math::Vec3{std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
        hi = i == 0 ? w : math::Vec3{std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
        // Depth changes linearly across the box, so its smallest value lies at one of the corners.
        // The first corner seeds the result, or the initial 0 would count as a point.
        nearestViewZ = i == 0 ? viewZ : std::min(nearestViewZ, viewZ);
      }
      cell.fogged = fogCull && FoggedAway(nearestViewZ);
      if (lod) {
        // The nearest point of the patch's box, as the grid's own scale sees it.
        const float dx = std::max({lo.x - eye.x, 0.0f, eye.x - hi.x});
        // An axis on which the eye lies within the box adds 0: for a box from -2 to 3, an eye at
        // 10 gives 7 and an eye at 1 gives 0. An eye inside the box therefore gets distance 0 and
        // the finest level.
        const float dy = std::max({lo.y - eye.y, 0.0f, eye.y - hi.y});
        const float dz = std::max({lo.z - eye.z, 0.0f, eye.z - hi.z});
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Dividing by the scale brings the distance back to the units of kLodDistance: 1200 at
        // scale 2 counts as 600. A scale of 0 takes level 0 instead of dividing by it.
        cell.level = LodLevelAt(gridScale > 0 ? distance / (nearer * gridScale) : 0.0f);
      }
    }
  }
  // The index buffer each visible patch is drawn with: its level, and where a neighbour is
  // coarser, that neighbour's level along the edge they share.
  for (int a = 0; a < kSide; ++a) {
    for (int b = 0; b < kSide; ++b) {
      const TCell& cell = cells[static_cast<size_t>(a * kSide + b)];
      TPatchDraw& draw = drawn_[static_cast<size_t>(a * kSide + b)];
      // The records outlive the frame, so last frame's entry is cleared first; an unseen patch
      // keeps `drawn` false and DrawnPatch returns null for it.
      draw = {};
      if (!cell.visible) continue;
      draw.drawn = true;
      if (!lod) {
        draw.indexBuffer = indexBuffer;
        draw.triangles = ocean::kWaveIndices / 3;
        draw.indices = &fullIndices_;
        continue;
      }
      // Beyond the rim of the grid there is no neighbour to join, so the patch's own level stands
      // in.
      const auto levelOf = [&](int na, int nb) {
        if (na < 0 || na >= kSide || nb < 0 || nb >= kSide) return cell.level;
        return cells[static_cast<size_t>(na * kSide + nb)].level;
      };
      // Patch a runs along x, b along z.
      const int edges[4] = {levelOf(a - 1, b), levelOf(a + 1, b), levelOf(a, b - 1),
                            levelOf(a, b + 1)};
      const bool plain =
          cell.level == 0 && edges[0] == 0 && edges[1] == 0 && edges[2] == 0 && edges[3] == 0;
      if (plain) {
        draw.indexBuffer = indexBuffer;
        draw.triangles = ocean::kWaveIndices / 3;
        draw.indices = &fullIndices_;
      } else {
        const TPatchDraw& mesh = LodMesh(cell.level, edges);
        // Copied field by field: the cached mesh never has `drawn` set, so assigning it whole
        // would clear the flag just set above.
        draw.indexBuffer = mesh.indexBuffer;
        draw.triangles = mesh.triangles;
        draw.indices = mesh.indices;
      }
    }
  }
  // Every patch that can be seen (those fog hides wholly apart, or only those), from its
  // matrix: set up by `prepare`, then drawn.
  const auto drawPatches = [&](bool fogged, const auto& prepare) {
    for (size_t n = 0; n < cells.size(); ++n) {
      const TPatchDraw& draw = drawn_[n];
      if (!draw.drawn || cells[n].fogged != fogged) continue;
      prepare(cells[n].local);
      // The vertex buffer is shared by all patches, but the index buffer can differ from one patch
      // to the next, so it is bound for each draw.
      pool.BindIndexBuffer(draw.indexBuffer);
      d.DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, ocean::kWaveVertices, 0,
                             static_cast<uint32_t>(draw.triangles));
    }
  };

  if (!shaderPath) {
    textures.SetTexture(0, foam);
    pool.BindVertexBuffer(0, vertexBuffer);
    // Passing false reaches every visible patch here, since no cell is marked fogged without the
    // shader path.
    drawPatches(false, [&](const math::Matrix& local) { d.SetWorld(local); });
    // Puts the world matrix back so that later draws do not inherit the last patch's place.
    d.SetWorld(math::MatrixIdentity());
    return;
  }

  // Comes before the effect, textures and vertex buffer are set up, because it draws geometry of
  // its own and fills the texture bound at stage 2 below. The view and projection were read
  // earlier, ahead of it.
  RenderMirror();
  render::TEffectLibrary& fx = render::TEffectLibrary::Instance();
  const render::TEffectRef effect = fx.FindEffect("Ocean");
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
  pool.BindVertexBuffer(0, vertexBuffer);
  textures.SetTexture(0, normalMap ? normalMap->NormalMap() : render::TTextureRef{});
  textures.SetTexture(1, cube);
  textures.SetTexture(2, mirror);
  textures.SetTexture(3, foam);
  const auto drawWith = [&](const char* technique, bool fogged) {
    fx.Begin(effect, technique);
    while (fx.BeginPass(effect)) {
      drawPatches(fogged, [&](const math::Matrix& local) {
        // Replaces the matrix set before the pass with one for this patch: local to world first,
        // then view and projection.
        fx.SetMatrix(effect, "view_proj_matrix", local * viewProjection);
        fx.SetMatrix(effect, "loc_matrix", local);
        fx.SetMatrix(effect, "mView", view);
        // The matrices change while a pass is open, so they have to be committed before the patch
        // is drawn.
        fx.CommitChanges(effect);
      });
      fx.EndPass(effect);
    }
    fx.End(effect);
  };
  drawWith(bUseFog ? "OceanFogged" : "Ocean", false);
  // Wholly in the fog the water is the fog colour and nothing else: no texture is read.
  if (std::any_of(cells.begin(), cells.end(), [](const TCell& c) { return c.fogged; })) {
    // The test above also counts fogged patches outside the view, so this pass may open and draw
    // nothing.
    drawWith("OceanFogColour", true);
  }
  // Frees the stages, above all the mirror's, which the next frame renders into again and which
  // must not still be bound as a texture then.
  for (int stage = 0; stage < 4; ++stage) textures.SetTexture(stage, render::TTextureRef{});
}

void TNode_Ocean::HandleCommand(const char* command, int count, const TCommandParams& params) {
  if (IsCommand(command, "setDir")) {
    // With too few parameters the command is dropped and not passed to the base; the other
    // commands here do the same. The last parameter used is the time in seconds.
    if (count < 3) return;
    EaseTo(kDeltaX, Param(params, 0), Param(params, 2));
    EaseTo(kDeltaZ, Param(params, 1), Param(params, 2));
  } else if (IsCommand(command, "setWave")) {
    if (count < 4) return;
    // Relies on height, scale and lambda being the first three indices, in the order of the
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
      // Colours arrive as 0 to 255 and are stored as 0 to 1: 51 becomes 0.2.
      EaseTo(first + i, Param(params, i) * kColorScale, Param(params, 3));
    }
  } else {
    TNode::HandleCommand(command, count, params);
  }
}

void TNode_Ocean::StoreStartState() {
  for (int i = 0; i < kEasedCount; ++i) {
    // Start and target both take the present value, which also ends an easing still under way.
    eased[i].start = eased[i].target = *EasedField(i);
    eased[i].rate = 1;
  }
}

void TNode_Ocean::RestoreStartState() {
  // Only the eased fields go back; the drift and the state of the waves carry on from where they
  // are.
  for (int i = 0; i < kEasedCount; ++i) *EasedField(i) = eased[i].start;
}

}  // namespace kelvo::scene

/*
 * Covers a wide sea with repeated draws of one small vertex grid, moved from place to place only
 * by its matrix. Init chooses between a shader path and a fixed path and stores the choice, and
 * FillGrid, Update and Render all branch on it, so it has to be set before the grid is filled. On
 * the shader path Update moves the ripple normal map on, then Render fills the mirror texture and
 * draws the tiles with an effect that samples both. On the fixed path Update adds nothing to the
 * base class and Render binds a single texture.
 */
#include "nodes/flat_ocean.h"

#include "nodes/water_mirror.h"
#include "ocean/wave_field.h"
#include "platform/math/matrix.h"
#include "render/effect_library.h"
#include "render/render_device.h"
#include "render/vertex_buffer_pool.h"
#include "scene/commands.h"
#include "scene/scene.h"

namespace kelvo::scene {

namespace {

// 4 x 4 cells, two triangles each, three indices per triangle: 4 * 4 * 2 * 3 = 96. It has to
// change together with kGridSide, or Init writes past the index buffer.
constexpr int kIndexCount = 96;
// Over the four steps of a tile this gives 4 * 27.5 = 110 repeats, and the shader value gives 4 *
// 5 = 20. Both are whole numbers, so with a wrapping texture neighbouring tiles join without a
// seam.
constexpr float kFixedTexturesPerVertex = 27.5f;
constexpr float kShaderTexturesPerVertex = 5.0f;
// Four steps of 128 span 512 units, which must equal kTileSize or the tiles would gap or overlap.
constexpr float kVertexSpacing = 128.0f;

// A colour channel as the byte the mirror is cleared with: truncated, kept within the byte.
uint32_t ClearByte(float channel) {
  if (!(channel > 0.0f)) return 0;  // also not a number
  if (channel >= 1.0f) return 255;
  // 0.57 gives 145.35 and so 145.
  return static_cast<uint32_t>(channel * 255.0f);
}

// The offset goes in the fourth row because vectors are multiplied from the left, the same order
// as local * viewProjection in Render.
math::Matrix TileMatrix(float x, float z) {
  math::Matrix m = math::MatrixIdentity();
  m.m[3][0] = x;
  m.m[3][2] = z;
  return m;
}

}  // namespace

void TNode_FlatOcean::Init() {
  TScene::Instance().AddDrawEntry(this, &TNode::Render, kDrawLevel);
  orderKey = kDrawLevel;
  vertexCount = kGridSide * kGridSide;
  triangleCount = (kGridSide - 1) * (kGridSide - 1) * 2;
  // Decided before FillGrid runs, since the vertex colour and the texture repeat depend on it.
  shaderPath = render::TRenderDevice::Instance().VertexShaderAtLeast(2, 0);
  CopyText(cubemap.fileName, kTextureTextCapacity, "none");
  CopyText(cubemap.path, kTextureTextCapacity, "");

  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  mirrorDepth =
      textures.CreateRenderTexture(512, 512, render::kKindDepthSurface, gfx::Format::D24S8, false);
  mirror = textures.CreateRenderTexture(512, 512, render::kKindRenderTarget, gfx::Format::A8R8G8B8,
                                        false);

  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  pool.CreateVertexBuffer(vertexBuffer, pool.LayoutLit, static_cast<uint32_t>(vertexCount));
  pool.CreateIndexBuffer(indexBuffer, kIndexCount);
  // When the lock fails the indices are left unwritten and Init carries on.
  if (uint16_t* out = pool.LockIndexBuffer(indexBuffer)) {
    for (int r = 0; r < kGridSide - 1; ++r) {
      for (int c = 0; c < kGridSide - 1; ++c) {
        // Clockwise seen from above, as the default culling keeps them.
        const int v = kGridSide * r + c;
        // The next grid row lies one step along x, and v + 1 one step along z. The first cell has
        // v = 0 and below = 5, which gives the triangles 0, 1, 6 and 0, 6, 5.
        const int below = v + kGridSide;
        for (int index : {v, v + 1, below + 1, v, below + 1, below}) {
          *out++ = static_cast<uint16_t>(index);
        }
      }
    }
    pool.UnlockIndexBuffer(indexBuffer);
  }
  FillGrid();
  surface = textures.LoadTexture("Water.ifl", "Data/Textures/Water2/");

  if (shaderPath) {
    // Default sky for a node whose properties name none; OnPropertiesLoaded loads again from
    // whatever these fields then hold.
    CopyText(cubemap.fileName, kTextureTextCapacity, "cubemap.dds");
    CopyText(cubemap.path, kTextureTextCapacity, "Data/Textures/");
    cube = textures.LoadTexture(cubemap.fileName, cubemap.path);
    normalMap = std::make_shared<ocean::TNormalMapGen>(Random);
  }
}

// Heights are all 0 and normals point straight up, so the waves come from the normal map or the
// texture and not from the geometry. A failed lock leaves the buffer as it was.
void TNode_FlatOcean::FillGrid() {
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  auto* out = static_cast<ocean::TOceanVertex*>(pool.LockVertexBuffer(vertexBuffer));
  if (out == nullptr) return;
  // The fixed path has no water colour parameter, so its bluish tint is stored in the vertices;
  // the shader path keeps them white.
  const uint32_t colour = shaderPath ? 0xFFFFFFFFu : 0xFFAAAAFFu;
  const float repeat = shaderPath ? kShaderTexturesPerVertex : kFixedTexturesPerVertex;
  for (int i = 0; i < kGridSide; ++i) {
    for (int j = 0; j < kGridSide; ++j) {
      ocean::TOceanVertex& v = out[kGridSide * i + j];
      v.x = kVertexSpacing * static_cast<float>(i);
      v.y = 0;
      v.z = kVertexSpacing * static_cast<float>(j);
      v.nx = 0;
      v.ny = 1;
      v.nz = 0;
      v.colour = colour;
      v.u = repeat * static_cast<float>(i);
      v.v = repeat * static_cast<float>(j);
    }
  }
  pool.UnlockVertexBuffer(vertexBuffer);
}

void TNode_FlatOcean::OnPropertiesLoaded() {
  cube = render::TTextureLibrary::Instance().LoadTexture(cubemap.fileName, cubemap.path);
}

void TNode_FlatOcean::Update(float dt) {
  TNode::Update(dt);
  if (!shaderPath || !normalMap) return;
  // The settings are handed over on each update, so an edited property shows at the next one. They
  // come before Advance and Regenerate so that the new map is built with them.
  ocean::TRippleHeights& heights = normalMap->heights();
  heights.SetFalloff(fFalloff);
  heights.SetOctaveTimeRatio(bump_speed);
  heights.SetOctaveCount(iOctaves);
  normalMap->Advance(dt);
  normalMap->Regenerate();
}

void TNode_FlatOcean::RenderMirror() {
  // Packed as 0x00RRGGBB, so places where nothing is reflected show the water colour. The default
  // colour gives 17, 145 and 219, that is 0x1191DB.
  const uint32_t clear =
      ClearByte(wt_color[0]) << 16 | ClearByte(wt_color[1]) << 8 | ClearByte(wt_color[2]);
  // The clip plane sits a little below the mirror plane so geometry resting on the water
  // keeps its foot in the image.
  RenderWaterMirror(mirror, mirrorDepth, {0.0f, -0.1f, clear, true});
}

void TNode_FlatOcean::Render() {
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  if (d.device() == nullptr || !pool.IsCreated(vertexBuffer)) return;
  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  const math::Vec3 eye = TScene::Instance().CameraPose().eye;
  // -14 / 2 * 512 = -3584, so the sheet reaches 3584 units to either side of the snapped eye
  // position.
  constexpr float kFirst = -kTilesPerSide / 2 * kTileSize;
  // Shared by both paths: place receives the tile's matrix and must have it in effect before the
  // draw call that follows.
  const auto draw_tiles = [&](const auto& place) {
    // Following the eye in whole tiles keeps vertices and texture pattern fixed in the world while
    // the camera moves within a tile.
    const float snapX = SnapToCell(eye.x, kTileSize);
    const float snapZ = SnapToCell(eye.z, kTileSize);
    for (int a = 0; a < kTilesPerSide; ++a) {
      for (int b = 0; b < kTilesPerSide; ++b) {
        place(TileMatrix(kFirst + a * kTileSize + snapX, kFirst + b * kTileSize + snapZ));
        d.DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0,
                               static_cast<uint32_t>(vertexCount), 0,
                               static_cast<uint32_t>(triangleCount));
      }
    }
  };

  if (!shaderPath) {
    pool.BindVertexBuffer(0, vertexBuffer);
    pool.BindIndexBuffer(indexBuffer);
    textures.SetTexture(0, surface);
    draw_tiles([&d](const math::Matrix& local) { d.SetWorld(local); });
    // Otherwise the last tile's offset would stay on the device for whatever is drawn next.
    d.SetWorld(math::MatrixIdentity());
    return;
  }

  // Done before the effect begins and the tile's buffers are bound, because it draws other
  // geometry into another render target.
  RenderMirror();
  render::TEffectLibrary& fx = render::TEffectLibrary::Instance();
  const render::TEffectRef effect = fx.FindEffect("FlatOcean");
  fx.SetVector(effect, "view_position", {eye.x, eye.y, eye.z, 1});
  // 5 degrees above the horizon, 20 degrees round from +z.
  fx.SetVector(effect, "sun_vec", {0.340719f, 0.087156f, 0.936117f, 0});
  fx.SetVector(effect, "waterColor", {wt_color[0], wt_color[1], wt_color[2], 1});
  fx.SetFloat(effect, "power", fPower);
  fx.SetFloat(effect, "freshnelK", freshnelK);
  fx.SetFloat(effect, "bump_scale", bump_scale);
  pool.BindVertexBuffer(0, vertexBuffer);
  pool.BindIndexBuffer(indexBuffer);
  fx.Begin(effect, bTransparency ? "FlatOceanBlend" : "FlatOcean");
  textures.SetTexture(0, normalMap ? normalMap->NormalMap() : render::TTextureRef{});
  textures.SetTexture(1, cube);
  textures.SetTexture(2, mirror);
  // The same for all tiles, so it is worked out once and only multiplied by each tile's matrix.
  const math::Matrix viewProjection = d.GetView() * d.GetProjection();
  while (fx.BeginPass(effect)) {
    draw_tiles([&](const math::Matrix& local) {
      fx.SetMatrix(effect, "view_proj_matrix", local * viewProjection);
      fx.SetMatrix(effect, "loc_matrix", local);
      // The matrices change inside an open pass, so they must be committed before each tile's draw
      // to reach the shader.
      fx.CommitChanges(effect);
    });
    fx.EndPass(effect);
  }
  fx.End(effect);
  // The mirror must not stay bound as a texture when the next frame renders into it.
  for (uint32_t stage = 0; stage < 3; ++stage) d.SetTexture(stage, nullptr);
}

}  // namespace kelvo::scene

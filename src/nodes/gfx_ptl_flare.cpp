/*
 * Measures how much of a light is unobscured and draws a glow sprite whose brightness follows that
 * share. AttachTo prepares the queries, buffer, texture and proxy mesh; Render then measures,
 * builds six vertices in world space, copies them to the buffer and draws them. Without occlusion
 * queries the measuring is skipped and the sprite is drawn at full brightness. AttachTo also sets
 * the size back to 3, so properties have to be loaded after it.
 */
#include "nodes/gfx_ptl_flare.h"

#include <cstring>

#include "nodes/sprite_quad.h"
#include "render/render_device.h"
#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

namespace {

constexpr const char* kTextureFolder = "Data/Textures/";
constexpr const char* kProxyFile = "Sphere.emd";
constexpr const char* kProxyFolder = "Data/Editor/Meshes/";
constexpr uint32_t kColorWriteRgb = 7;


}  // namespace

bool BuildFlareSprite(const math::Matrix& view, math::Vec3 light, float size, float k,
                      render::TLitVertex out[kFlareVertexCount]) {
  if (math::Vec3TransformCoord(light, view).z == 0.0f) return false;
  // Without its translation the view matrix only turns, and its inverse turns the flat template
  // towards the camera. If there is no inverse, the sprite stays aligned with the world axes.
  math::Matrix orientation = view;
  orientation.m[3][0] = orientation.m[3][1] = orientation.m[3][2] = 0;
  math::Matrix camera;
  if (!math::MatrixInverse(orientation, &camera)) camera = math::MatrixIdentity();
  // Scale first, then turn; the light's position is added to each corner below, so it is neither
  // scaled nor turned.
  const math::Matrix m = math::MatrixScaling(size / 2, size / 2, 1) * camera;
  // k has to lie within 0..1, as only the low byte is kept: 0.25 gives 63.75, cut to 63, and the
  // colour 0x3F3F3F3F, while 1.01 gives 257 and wraps round to 1.
  const auto byte = static_cast<uint32_t>(SaturatingInt(static_cast<double>(k) * 255)) & 0xFFu;
  const uint32_t colour = byte * 0x01010101u;
  const math::Vec3 normal = math::Vec3TransformNormal({0, 0, 1}, m);
  for (int i = 0; i < kFlareVertexCount; ++i) {
    const TSpriteCorner& c = kSpriteQuad[i];
    const math::Vec3 p = math::Vec3TransformCoord({c.x, c.y, 0}, m);
    render::TLitVertex& v = out[i];
    v.x = p.x + light.x;
    v.y = p.y + light.y;
    v.z = p.z + light.z;
    v.nx = normal.x;
    v.ny = normal.y;
    v.nz = normal.z;
    v.colour = colour;
    v.u = c.u;
    v.v = c.v;
  }
  return true;
}

void TNode_GFX_PL_Flare::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
  size = 3.0f;
  render::TRenderDevice& device = render::TRenderDevice::Instance();
  // Frees queries left from an earlier attach before their handles are overwritten.
  ReleaseQueries();
  // The first query doubles as the test for support; if it cannot be made, the other three are not
  // asked for.
  queries[0][0] = device.CreateOcclusionQuery();
  queriesAvailable = queries[0][0] >= 0;
  if (queriesAvailable) {
    queries[0][1] = device.CreateOcclusionQuery();
    queries[1][0] = device.CreateOcclusionQuery();
    queries[1][1] = device.CreateOcclusionQuery();
  }
  queryPair = 0;
  TScene::Instance().AddDrawEntry(this, &TNode_GFX::Render, 12);
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  pool.CreateVertexBuffer(vertexBuffer, pool.LayoutLit, kFlareVertexCount);
  texture = render::TTextureLibrary::Instance().LoadTexture(texName, kTextureFolder);
  proxy = model::TEMDLibrary::Instance().Load(kProxyFile, kProxyFolder);
}

void TNode_GFX_PL_Flare::Detach() {
  TScene::Instance().RemoveDrawEntry(this, &TNode_GFX::Render);
  ReleaseQueries();
}

void TNode_GFX_PL_Flare::ReleaseQueries() {
  render::TRenderDevice& device = render::TRenderDevice::Instance();
  for (auto& pair : queries) {
    for (int& query : pair) {
      device.ReleaseQuery(query);
      // With the handle at -1, a second call does not free the same query twice.
      query = -1;
    }
  }
  queriesAvailable = false;
}

float TNode_GFX_PL_Flare::MeasureVisibility(math::Vec3 light) {
  render::TRenderDevice& device = render::TRenderDevice::Instance();
  model::TEMDModel* sphere = model::TEMDLibrary::Instance().Get(proxy);
  if (sphere != nullptr) {
    sphere->SetPosition(light.x, light.y, light.z);
    sphere->SetSize(1);
  }
  const int* issued = queries[queryPair];
  // The plain draw sets the mesh's own alpha reference; what follows expects the frame's.
  uint32_t alphaRef = 0;
  if (device.device() != nullptr) device.device()->GetRenderState(gfx::RS::AlphaRef, &alphaRef);
  // With the depth test off, the sphere's pixels count even behind other geometry; with colour
  // writes off, none of them show.
  device.SetRenderState(gfx::RS::ZEnable, 0u);
  device.SetRenderState(gfx::RS::ColorWriteEnable, 0u);
  device.BeginQuery(issued[0]);
  if (sphere != nullptr) sphere->DrawPlain();
  device.EndQuery(issued[0]);
  device.SetRenderState(gfx::RS::ZEnable, 1u);
  // The second count needs the depth test but no depth writes, so the invisible sphere hides
  // nothing drawn later.
  device.SetRenderState(gfx::RS::ZWriteEnable, 0u);
  device.BeginQuery(issued[1]);
  if (sphere != nullptr) sphere->DrawPlain();
  device.EndQuery(issued[1]);
  device.SetRenderState(gfx::RS::ZWriteEnable, 1u);
  device.SetRenderState(gfx::RS::AlphaRef, alphaRef);
  // Alpha stays masked until something else sets the mask again.
  device.SetRenderState(gfx::RS::ColorWriteEnable, kColorWriteRgb);

  // The pair just issued may not be finished yet, so the other one is read: issuing pair 0 reads
  // pair 1, and the next frame issues pair 1 and reads pair 0.
  queryPair ^= 1;
  pixelsTotal = device.QueryResult(queries[queryPair][0]);
  pixelsVisible = device.QueryResult(queries[queryPair][1]);
  // No pixels at all, as when the sphere is off screen, counts as hidden and avoids a division by
  // zero. 120 visible of 480 gives 0.25.
  if (pixelsTotal == 0) return 0.0f;
  return static_cast<float>(pixelsVisible) / static_cast<float>(pixelsTotal);
}

void TNode_GFX_PL_Flare::Render() {
  if (owner_ == nullptr) return;
  const math::Vec3 light = owner_->position;
  const float k = queriesAvailable ? MeasureVisibility(light) : 1.0f;

  render::TRenderDevice& device = render::TRenderDevice::Instance();
  render::TLitVertex sprite[kFlareVertexCount];
  // Measuring comes before this exit, so the query pairs keep alternating even when no sprite is
  // drawn.
  if (!BuildFlareSprite(device.GetView(), light, size, k, sprite)) return;
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  auto* out = static_cast<render::TLitVertex*>(pool.LockVertexBuffer(vertexBuffer));
  if (out == nullptr) return;
  std::memcpy(out, sprite, sizeof sprite);
  pool.UnlockVertexBuffer(vertexBuffer);

  pool.BindVertexBuffer(0, vertexBuffer);
  // The sprite is blended over the scene and must not leave its square in the depth buffer. Both
  // states are put back after the draw.
  device.SetRenderState(gfx::RS::ZWriteEnable, 0u);
  device.SetRenderState(gfx::RS::AlphaBlendEnable, 1u);
  render::TTextureLibrary::Instance().SetTexture(0, texture);
  device.DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, 2);
  device.SetRenderState(gfx::RS::ZWriteEnable, 1u);
  device.SetRenderState(gfx::RS::AlphaBlendEnable, 0u);
}

void TNode_GFX_PL_Flare::SaveProperties(TSceneWriter& writer) {
  writer.WriteText("TexName", texName);
  writer.WriteFloat("Size", size);
}

void TNode_GFX_PL_Flare::LoadProperties(const tinyxml2::XMLElement* properties) {
  // The texture is loaded again only when a name was read; otherwise the one from AttachTo stays.
  if (ReadText(properties, "TexName", texName, kTexNameCapacity)) {
    texture = render::TTextureLibrary::Instance().LoadTexture(texName, kTextureFolder);
  }
  ReadFloat(properties, "Size", &size);
}

TNode_GFX_PL_Flare_Desc::TNode_GFX_PL_Flare_Desc() {
  AddAllowedType("PointLight");
}

}  // namespace kelvo::scene

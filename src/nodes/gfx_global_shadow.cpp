/*
 * Multiplies a picture over a whole terrain. AttachTo creates the render textures, clears the one
 * that is drawn to white and builds a mesh covering every terrain cell; Render lays that mesh over
 * the ground with a darkening blend. The triangle count links the two: it stays 0 until the upload
 * succeeds, and Render draws nothing while it is 0.
 */
#include "nodes/gfx_global_shadow.h"

#include <algorithm>

#include "nodes/terrain.h"
#include "render/render_device.h"
#include "scene/scene.h"

namespace kelvo::scene {

// Writes six separate vertices per cell with no index buffer, so a 3 x 3 point grid gives 2 * 2 *
// 6 = 24.
std::vector<render::TLitVertex> TNode_GFX_GlobalTerraShadow::BuildVertices(
    const TNode_Terra& terra) {
  std::vector<render::TLitVertex> out;
  out.reserve(static_cast<size_t>(terra.NumX - 1) * static_cast<size_t>(terra.NumZ - 1) * 6);
  // There is one cell fewer than points in each direction, hence the + 1; a single row or column
  // of points yields no triangles.
  for (int row = 0; row + 1 < terra.NumZ; ++row) {
    for (int column = 0; column + 1 < terra.NumX; ++column) {
      TNode_Terra::TGridPoint triangles[2][3];
      TNode_Terra::CellTriangles(column, row, triangles);
      for (const auto& triangle : triangles) {
        for (const TNode_Terra::TGridPoint& point : triangle) {
          render::TLitVertex v = terra.GridVertex(point, 255);
          // White leaves the picture's own colours unchanged.
          v.colour = 0xFFFFFFFFu;
          // Divided by the number of points, so with 128 columns the last one reads 127 / 128 and
          // the coordinate stays below 1.
          v.u = static_cast<float>(point.column) / static_cast<float>(terra.NumX);
          v.v = static_cast<float>(point.row) / static_cast<float>(terra.NumZ);
          out.push_back(v);
        }
      }
    }
  }
  return out;
}

void TNode_GFX_GlobalTerraShadow::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
  TScene::Instance().AddDrawEntry(this, &TNode_GFX::Render, 1);
  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  for (render::TTextureRef& target : targets) {
    target = textures.CreateRenderTexture(kTextureSize, kTextureSize, render::kKindRenderTarget,
                                          gfx::Format::A8R8G8B8, false);
  }
  depth = textures.CreateRenderTexture(kTextureSize, kTextureSize, render::kKindDepthSurface,
                                       gfx::Format::D24S8, false);
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  // White is neutral in the multiply, so the ground looks untouched until something darker is in
  // the picture. Skipped when there is no device or the texture could not be made.
  if (d.device() != nullptr && textures.IsLoaded(targets[1])) {
    // Saves the current target so that the pop after the clear brings it back.
    textures.PushRenderTarget();
    textures.SetRenderTargets(targets[1], 0, depth);
    d.Clear(0, nullptr, gfx::kClearColor | gfx::kClearDepth, 0xFFFFFFFFu, 1.0f, 0);
    textures.PopRenderTarget();
  }
  const auto* terra = dynamic_cast<const TNode_Terra*>(owner);
  // The textures and the draw entry exist by now, but with no mesh Render returns early.
  if (terra == nullptr) return;
  const std::vector<render::TLitVertex> vertices = BuildVertices(*terra);
  if (vertices.empty()) return;
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  if (pool.FillVertexBuffer(buffer, pool.LayoutLit, vertices.data(),
                            static_cast<uint32_t>(vertices.size()))) {
    triangles = static_cast<uint32_t>(vertices.size() / 3);
  }
}

void TNode_GFX_GlobalTerraShadow::Detach() {
  TScene::Instance().RemoveDrawEntry(this, &TNode_GFX::Render);
}

void TNode_GFX_GlobalTerraShadow::Render() {
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  if (d.device() == nullptr || owner_ == nullptr || triangles == 0) return;
  const math::Matrix saved = d.GetWorld();
  d.SetWorld(owner_->world);
  render::TTextureLibrary::Instance().SetTexture(0, targets[1]);
  render::TVertexBufferPool::Instance().BindVertexBuffer(0, buffer);
  // The picture multiplies the ground under it: white changes nothing, grey darkens.
  uint32_t blend = 0, source = 0, destination = 0, zWrite = 0;
  // The current values are read from the device so that exactly these can be put back after the
  // draw.
  d.device()->GetRenderState(gfx::RS::AlphaBlendEnable, &blend);
  d.device()->GetRenderState(gfx::RS::SrcBlend, &source);
  d.device()->GetRenderState(gfx::RS::DestBlend, &destination);
  d.device()->GetRenderState(gfx::RS::ZWriteEnable, &zWrite);
  d.SetRenderState(gfx::RS::AlphaBlendEnable, 1);
  // Source times 0 plus ground times picture: a ground value of 200 under a grey of 0.5 becomes
  // 100.
  d.SetRenderState(gfx::RS::SrcBlend, gfx::Blend::Zero);
  d.SetRenderState(gfx::RS::DestBlend, gfx::Blend::SrcColor);
  // The mesh follows the ground already drawn, so the stored depth is left alone.
  d.SetRenderState(gfx::RS::ZWriteEnable, 0);
  d.DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, triangles);
  d.SetRenderState(gfx::RS::AlphaBlendEnable, blend);
  d.SetRenderState(gfx::RS::SrcBlend, source);
  d.SetRenderState(gfx::RS::DestBlend, destination);
  d.SetRenderState(gfx::RS::ZWriteEnable, zWrite);
  d.SetWorld(saved);
}

TNode_GFX_GlobalTerra_Desc::TNode_GFX_GlobalTerra_Desc() {
  AddAllowedType("Terrain");
}

}  // namespace kelvo::scene

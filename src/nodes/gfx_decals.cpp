/*
 * Lays turned rectangular pictures on a terrain by drawing the ground's own triangles a second
 * time. BuildVertices picks the grid cells under a decal and gives their corners texture
 * coordinates in the decal's frame; Rebuild uploads them to one buffer per decal, and Render draws
 * those buffers. Update calls Rebuild while the terrain reports a change or rebuildCounter is
 * above 0, so code that edits a decal has to raise that counter. Whole cells are drawn, and the
 * border colour set in Render hides what lies outside the rectangle.
 */
#include "nodes/gfx_decals.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>

#include "media/log.h"
#include "nodes/terrain.h"
#include "render/effect_library.h"
#include "render/render_device.h"
#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

namespace {
constexpr float kDegToRad = 0.017453292f;

// The first and last cell index along one axis that a span [lo, hi] of grid steps touches;
// false when it misses the grid.
bool CellRange(float lo, float hi, int cells, int* first, int* last) {
  // Written as negations so that a NaN bound also counts as a miss. With 10 cells, a span from -2
  // to 3.5 gives cells 0 to 3, and an upper end of exactly 10 is clamped to cell 9.
  if (!(hi >= 0) || !(lo <= static_cast<float>(cells))) return false;
  *first = std::clamp(static_cast<int>(std::floor(std::max(lo, 0.0f))), 0, cells - 1);
  *last = std::clamp(static_cast<int>(std::floor(std::min(hi, static_cast<float>(cells)))), 0,
                     cells - 1);
  return true;
}
}  // namespace

std::vector<render::TLitVertex> TNode_GFX_TerraDecal::BuildVertices(const TNode_Terra& terra,
                                                                    const TDecal& decal) {
  std::vector<render::TLitVertex> out;
  const float values[] = {decal.x, decal.z, decal.dx, decal.dz, decal.angle, decal.alpha};
  for (float v : values) {
    // A NaN or infinity would otherwise spread into the sine, the cell range and every vertex.
    if (!std::isfinite(v)) return out;
  }
  // Rejects zero and negative sizes; the texture coordinates below divide by both.
  if (!(decal.dx > 0) || !(decal.dz > 0)) return out;
  const float a = decal.angle * kDegToRad;
  const float c = std::cos(a);
  const float s = std::sin(a);
  // Half the side of the square that holds the turned rectangle.
  float half = 0;
  // The two low bits of corner choose the signs of x and z. A 2 x 2 decal turned by 45 degrees
  // gives a half side of about 1.414.
  for (int corner = 0; corner < 4; ++corner) {
    const float x = (corner & 1 ? 0.5f : -0.5f) * decal.dx;
    const float z = (corner & 2 ? 0.5f : -0.5f) * decal.dz;
    half = std::max({half, std::fabs(c * x - s * z), std::fabs(s * x + c * z)});
  }
  const float stepX = terra.StepX();
  const float stepZ = terra.StepZ();
  int firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
  // Columns count up from -sizeX / 2, but rows count down from +sizeZ / 2, which is why z is
  // subtracted. With sizeX 100, a step of 10, x = 0 and half = 12, the span is 3.8 to 6.2, so
  // columns 3 to 6.
  if (!CellRange((decal.x - half + terra.sizeX / 2) / stepX,
                 (decal.x + half + terra.sizeX / 2) / stepX, terra.NumX - 1, &firstColumn,
                 &lastColumn) ||
      !CellRange((terra.sizeZ / 2 - decal.z - half) / stepZ,
                 (terra.sizeZ / 2 - decal.z + half) / stepZ, terra.NumZ - 1, &firstRow,
                 &lastRow)) {
    return out;
  }
  // Clamped before the cast, so the result fits the top byte of the colour; 0.5 gives 127.
  const uint32_t alpha = static_cast<uint32_t>(std::clamp(decal.alpha, 0.0f, 1.0f) * 255);
  out.reserve(static_cast<size_t>(lastColumn - firstColumn + 1) *
              static_cast<size_t>(lastRow - firstRow + 1) * 6);
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = firstColumn; column <= lastColumn; ++column) {
      TNode_Terra::TGridPoint triangles[2][3];
      TNode_Terra::CellTriangles(column, row, triangles);
      for (const auto& triangle : triangles) {
        for (const TNode_Terra::TGridPoint& point : triangle) {
          render::TLitVertex v = terra.GridVertex(point, 255);
          // Replaces the terrain's own colour with white, so the texture shows unchanged and only
          // the decal's alpha fades it.
          v.colour = alpha << 24 | 0xFFFFFFu;
          // The offset from the centre is turned into the decal's axes and divided by its size.
          // The centre reads 0.5, 0.5; unturned, the edge at x + dx / 2 reads u = 0 and the
          // opposite edge u = 1. Corners of cells outside the rectangle fall outside 0 to 1.
          v.u = (decal.dx / 2 + c * (decal.x - v.x) - s * (v.z - decal.z)) / decal.dx;
          v.v = (decal.dz / 2 + s * (decal.x - v.x) + c * (v.z - decal.z)) / decal.dz;
          out.push_back(v);
        }
      }
    }
  }
  return out;
}

void TNode_GFX_TerraDecal::Rebuild(const TNode_Terra& terra) {
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  size_t total = 0;
  for (TDecal& decal : decals) {
    decal.height = terra.HeightAt(decal.x, decal.z);
    // Cleared first, so a decal that ends up empty, over budget or without a filled buffer is
    // skipped by Render instead of showing old ground.
    decal.triangles = 0;
    const std::vector<render::TLitVertex> vertices = BuildVertices(terra, decal);
    if (vertices.empty()) continue;
    // A decal that is turned down still counts, so once the limit is passed all later ones with
    // vertices are turned down too.
    total += vertices.size();
    if (total > kMaxVertices) {
      if (!overBudgetLogged_) {
        TLog::Instance().Write("Decals on %s: more ground than %zu vertices; the rest are not drawn",
                               terra.GetName(), kMaxVertices);
        overBudgetLogged_ = true;
      }
      // Goes on rather than leaving the loop, since the remaining decals still need their height
      // and their triangle count reset.
      continue;
    }
    if (pool.FillVertexBuffer(decal.buffer, pool.LayoutLit, vertices.data(),
                              static_cast<uint32_t>(vertices.size()))) {
      decal.triangles = static_cast<uint32_t>(vertices.size() / 3);
    }
  }
}

void TNode_GFX_TerraDecal::Update(float /*dt*/) {
  const auto* terra = dynamic_cast<const TNode_Terra*>(owner_);
  if (terra == nullptr) return;
  if (terra->changeCounter > 0 || rebuildCounter > 0) {
    Rebuild(*terra);
    // Counts updates, so a value of 2 rebuilds on this update and the next even if the terrain
    // stays unchanged.
    if (rebuildCounter > 0) --rebuildCounter;
  }
}

void TNode_GFX_TerraDecal::Render() {
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  if (d.device() == nullptr || owner_ == nullptr) return;
  render::TEffectLibrary& fx = render::TEffectLibrary::Instance();
  const render::TEffectRef effect = fx.FindEffect("Terra");
  if (effect.index < 0) return;
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  const math::Matrix saved = d.GetWorld();
  d.SetWorld(owner_->world);
  // Read after SetWorld because the product includes the world matrix just set.
  fx.SetMatrix(effect, "matWorldViewProj", d.WorldViewProjection());
  // Outside its square a decal reads the clear border.
  d.SetSamplerState(0, gfx::SS::AddressU, gfx::Address::Border);
  d.SetSamplerState(0, gfx::SS::AddressV, gfx::Address::Border);
  d.SetSamplerState(0, gfx::SS::BorderColor, 0u);
  for (const TDecal& decal : decals) {
    // Nothing was uploaded for this decal at the last rebuild.
    if (decal.triangles == 0) continue;
    fx.Begin(effect, "TerraBlendAlpha");
    while (fx.BeginPass(effect)) {
      // Bound inside the pass, after BeginPass, so that the effect's own setup cannot replace it.
      render::TTextureLibrary::Instance().SetTexture(0, decal.texture);
      pool.BindVertexBuffer(0, decal.buffer);
      fx.CommitChanges(effect);
      d.DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, decal.triangles);
      fx.EndPass(effect);
    }
    fx.End(effect);
  }
  d.SetWorld(saved);
  // Addressing is set back to wrap as a fixed value, not to what was found on entry, while the
  // world matrix is truly restored.
  d.SetSamplerState(0, gfx::SS::AddressU, gfx::Address::Wrap);
  d.SetSamplerState(0, gfx::SS::AddressV, gfx::Address::Wrap);
}

void TNode_GFX_TerraDecal::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
  TScene::Instance().AddDrawEntry(this, &TNode_GFX::Render, 11);
}

void TNode_GFX_TerraDecal::Detach() {
  TScene::Instance().RemoveDrawEntry(this, &TNode_GFX::Render);
  // The references must be given back before clear discards them.
  for (const TDecal& decal : decals) render::TTextureLibrary::Instance().ReleaseTexture(decal.texture);
  decals.clear();
}

// Height, buffer and triangle count are left out because Rebuild derives them from these values
// and the terrain.
void TNode_GFX_TerraDecal::SaveProperties(TSceneWriter& writer) {
  for (const TDecal& decal : decals) {
    writer.Open("Decal");
    writer.WriteFloat("x", decal.x);
    writer.WriteFloat("z", decal.z);
    writer.WriteFloat("dx", decal.dx);
    writer.WriteFloat("dz", decal.dz);
    writer.WriteFloat("angle", decal.angle);
    writer.WriteFloat("alpha", decal.alpha);
    writer.WriteText("TexName", decal.texName);
    writer.Close("Decal");
  }
}

void TNode_GFX_TerraDecal::LoadProperties(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  for (const tinyxml2::XMLElement* element = properties->FirstChildElement("Decal");
       element != nullptr; element = element->NextSiblingElement("Decal")) {
    // A new object for each element, so no value carries over from the previous decal. Decals are
    // appended to those already in the list.
    TDecal decal;
    ReadFloat(element, "x", &decal.x);
    ReadFloat(element, "z", &decal.z);
    ReadFloat(element, "dx", &decal.dx);
    ReadFloat(element, "dz", &decal.dz);
    ReadFloat(element, "angle", &decal.angle);
    ReadFloat(element, "alpha", &decal.alpha);
    ReadText(element, "TexName", decal.texName, kTexNameCapacity);
    decal.texture =
        render::TTextureLibrary::Instance().LoadTexture(decal.texName, "Data/Textures/Decals/");
    decals.push_back(decal);
  }
  // The new decals have no vertices yet, and the terrain may not report a change, so the rebuild
  // is forced.
  rebuildCounter = 2;
}

TNode_GFX_TerraDecal_Desc::TNode_GFX_TerraDecal_Desc() {
  AddAllowedType("Terrain");
}

}  // namespace kelvo::scene

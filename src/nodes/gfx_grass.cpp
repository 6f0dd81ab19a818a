/*
 * Plants random grass blades over a terrain and draws them layer by layer with the "Grass" effect.
 * Loading reads each layer's texture, size ranges and blade counts, then Plant turns the counts
 * into vertices through BuildBlades and fills one vertex buffer per layer. Render draws the layers
 * whose triangle count is not zero, so that count is what links planting to drawing. Planting
 * needs the owner, so the GFX must be attached before its properties are loaded.
 */
#include "nodes/gfx_grass.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "media/log.h"
#include "nodes/terrain.h"
#include "render/effect_library.h"
#include "render/render_device.h"
#include "scene/commands.h"
#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

// Walks the terrain's samples in order and stops at the blade limit, so the samples at the end of
// the list stay bare when a layer asks for too many. A blade takes four random numbers, for
// height, width, x and z in that order; the same random sequence gives the same grass only while
// that order holds.
std::vector<render::TLitVertex> TNode_GFX_TerraGrass::BuildBlades(const TNode_Terra& terra,
                                                                  const TLayer& layer,
                                                                  int (*random)()) {
  std::vector<render::TLitVertex> out;
  const float ranges[] = {layer.minHgt, layer.maxHgt, layer.minWd, layer.maxWd};
  // One infinite or NaN range value would spread into the corners, so the layer then gets no
  // blades at all.
  for (float v : ranges) {
    if (!std::isfinite(v)) return out;
  }
  const float stepX = terra.StepX();
  const float stepZ = terra.StepZ();
  // Maps 0..32767 to 0..1, both ends included.
  const auto draw = [random] { return static_cast<float>(random()) / 32767.0f; };
  int planted = 0;
  const int samples = static_cast<int>(terra.samples.size());
  for (int index = 0; index < samples && planted < kMaxBladesPerLayer; ++index) {
    const TNode_Terra::TSample& sample = terra.samples[static_cast<size_t>(index)];
    // A negative count plants nothing, and near the limit a sample gets only what is left: with
    // 49990 planted and 25 asked for, min(25, 10) plants 10.
    const int blades = std::min(std::max(BladesAt(layer, index), 0), kMaxBladesPerLayer - planted);
    for (int b = 0; b < blades; ++b, ++planted) {
      const float h = layer.minHgt + draw() * (layer.maxHgt - layer.minHgt);
      // Half the width, because the corners lie at -w and +w from the root.
      const float w = (layer.minWd + draw() * (layer.maxWd - layer.minWd)) / 2;
      // The root falls somewhere in the cell centred on the sample: with x = 8 and a step of 4 it
      // lies between 6 and 10. The height is then looked up at the root and not at the sample, so
      // the blade follows a slope.
      const float x = sample.x - stepX / 2 + draw() * stepX;
      const float z = sample.z - stepZ / 2 + draw() * stepZ;
      const float y = terra.HeightAt(x, z);
      // Two triangles per quad: (w, 0), (w, h), (-w, 0) and (w, h), (-w, h), (-w, 0).
      const float corners[6][3] = {{w, 0, 1}, {w, h, 0}, {-w, 0, 1},
                                   {w, h, 0}, {-w, h, 0}, {-w, 0, 1}};
      // The first quad extends along x and the second along z, which makes the cross.
      for (int plane = 0; plane < 2; ++plane) {
        for (const auto& corner : corners) {
          render::TLitVertex v;
          (plane == 0 ? v.x : v.z) = corner[0];
          v.y = corner[1];
          v.nx = x;
          v.ny = y;
          v.nz = z;
          v.colour = 0xFFFFFFFFu;
          v.u = corner[0] > 0 ? 0.0f : 1.0f;
          v.v = corner[2];
          out.push_back(v);
        }
      }
    }
  }
  return out;
}

void TNode_GFX_TerraGrass::Plant() {
  const auto* terra = dynamic_cast<const TNode_Terra*>(owner_);
  if (terra == nullptr) return;
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  for (TLayer& layer : layers) {
    // Cleared first, so a layer without blades or with a failed buffer fill stays undrawn.
    layer.triangles = 0;
    long requested = 0;
    for (int count : layer.intencity) requested += std::max(count, 0);
    if (requested > kMaxBladesPerLayer) {
      TLog::Instance().Write("Grass on %s: %ld blades asked for in one layer; %d are planted",
                             terra->GetName(), requested, kMaxBladesPerLayer);
    }
    const std::vector<render::TLitVertex> vertices = BuildBlades(*terra, layer, &Random);
    if (vertices.empty()) continue;
    if (pool.FillVertexBuffer(layer.buffer, pool.LayoutLit, vertices.data(),
                              static_cast<uint32_t>(vertices.size()))) {
      // Twelve vertices make four triangles per blade, so a full layer of 50000 blades has 200000.
      layer.triangles = static_cast<uint32_t>(vertices.size() / 3);
    }
  }
}

void TNode_GFX_TerraGrass::Render() {
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  if (d.device() == nullptr || owner_ == nullptr) return;
  render::TEffectLibrary& fx = render::TEffectLibrary::Instance();
  const render::TEffectRef effect = fx.FindEffect("Grass");
  if (effect.index < 0) {
    // The flag is not cleared again, so the missing effect is logged once per object and not on
    // each draw.
    if (!missingEffectLogged_) {
      TLog::Instance().Write("Grass on %s: effect \"Grass\" is missing; it stays undrawn",
                             owner_->GetName());
      missingEffectLogged_ = true;
    }
    return;
  }
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  fx.SetMatrix(effect, "matWorldViewProj", owner_->world * d.WorldViewProjection());
  fx.SetFloat(effect, "fTime", time);
  fx.Begin(effect, "Grass");
  while (fx.BeginPass(effect)) {
    for (const TLayer& layer : layers) {
      if (layer.triangles == 0) continue;
      render::TTextureLibrary::Instance().SetTexture(0, layer.texture);
      pool.BindVertexBuffer(0, layer.buffer);
      fx.CommitChanges(effect);
      d.DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, layer.triangles);
    }
    fx.EndPass(effect);
  }
  fx.End(effect);
}

void TNode_GFX_TerraGrass::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
  TScene::Instance().AddDrawEntry(this, &TNode_GFX::Render, 11);
  time = 0;
}

void TNode_GFX_TerraGrass::Detach() {
  TScene::Instance().RemoveDrawEntry(this, &TNode_GFX::Render);
}

void TNode_GFX_TerraGrass::Update(float dt) {
  time += dt;
}

int TNode_GFX_TerraGrass::BladesAt(const TLayer& layer, int sampleIndex) {
  if (sampleIndex < 0 || sampleIndex >= static_cast<int>(layer.intencity.size())) return 0;
  return layer.intencity[static_cast<size_t>(sampleIndex)];
}

void TNode_GFX_TerraGrass::SaveProperties(TSceneWriter& writer) {
  for (const TLayer& layer : layers) {
    writer.Open("Grass");
    writer.WriteText("TexName", layer.texName);
    writer.WriteFloat("MinHgt", layer.minHgt);
    writer.WriteFloat("MaxHgt", layer.maxHgt);
    writer.WriteFloat("MinWd", layer.minWd);
    writer.WriteFloat("MaxWd", layer.maxWd);
    // The position in the list is the sample index, so zero counts are written as well.
    for (int count : layer.intencity) writer.WriteInt("Intencity", count);
    writer.Close("Grass");
  }
}

void TNode_GFX_TerraGrass::LoadProperties(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  for (const tinyxml2::XMLElement* element = properties->FirstChildElement("Grass");
       element != nullptr; element = element->NextSiblingElement("Grass")) {
    TLayer layer;
    ReadText(element, "TexName", layer.texName, kTexNameCapacity);
    ReadFloat(element, "MinHgt", &layer.minHgt);
    ReadFloat(element, "MaxHgt", &layer.maxHgt);
    ReadFloat(element, "MinWd", &layer.minWd);
    ReadFloat(element, "MaxWd", &layer.maxWd);
    for (const tinyxml2::XMLElement* count = element->FirstChildElement("Intencity");
         count != nullptr; count = count->NextSiblingElement("Intencity")) {
      int blades = 0;
      // An element without "val" still adds a 0, which keeps the later counts on their samples.
      const char* text = count->Attribute("val");
      if (text != nullptr) blades = ParseInt(text);
      layer.intencity.push_back(blades);
    }
    layer.texture =
        render::TTextureLibrary::Instance().LoadTexture(layer.texName, "Data/Textures/Grass/");
    layers.push_back(std::move(layer));
  }
  Plant();
}

TNode_GFX_TerraGrass_Desc::TNode_GFX_TerraGrass_Desc() {
  AddAllowedType("Terrain");
}

}  // namespace kelvo::scene

#include "nodes/gfx_proj_texture.h"

#include <algorithm>
#include <cmath>

#include "nodes/ocean.h"
#include "ocean/wave_field.h"
#include "platform/math/matrix.h"
#include "render/effect_library.h"
#include "render/render_device.h"
#include "render/shortcuts.h"
#include "render/vertex_buffer_pool.h"
#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

void TNode_GFX_OceanProj::AttachTo(TNode* owner) {
  TScene& scene = TScene::Instance();
  scene.AddDrawEntry(this, &TNode_GFX::Render, 11);
  TNode_GFX::AttachTo(owner);
  CopyText(first_layer_name, kTextCapacity, "cannon_plat.tga");
  CopyText(first_layer_path, kTextCapacity, "Data/Textures/Decals/");
  CopyText(second_layer_name, kTextCapacity, "water.ifl");
  CopyText(second_layer_path, kTextCapacity, "Data/Textures/Water2/");
  use_secondLayer = false;
  size = 5.0f;
  // Without "x" and "z" in the file the projection stays where the camera was.
  x = scene.CameraPose().eye.x;
  z = scene.CameraPose().eye.z;
  angle = 0;
  sec_layer_tile = 1.0f;
  LoadLayers();
}

void TNode_GFX_OceanProj::LoadLayers() {
  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  firstLayer = textures.LoadTexture(first_layer_name, first_layer_path);
  secondLayer = textures.LoadTexture(second_layer_name, second_layer_path);
}

void TNode_GFX_OceanProj::Detach() {
  TScene::Instance().RemoveDrawEntry(this, &TNode_GFX::Render);
}

void TNode_GFX_OceanProj::LoadProperties(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  ReadText(properties, "first_layer_name", first_layer_name, kTextCapacity);
  ReadText(properties, "first_layer_path", first_layer_path, kTextCapacity);
  ReadText(properties, "second_layer_name", second_layer_name, kTextCapacity);
  ReadText(properties, "second_layer_path", second_layer_path, kTextCapacity);
  ReadBool(properties, "use_secondLayer", &use_secondLayer);
  ReadFloat(properties, "x", &x);
  ReadFloat(properties, "z", &z);
  ReadFloat(properties, "size", &size);
  ReadFloat(properties, "angle", &angle);
  ReadFloat(properties, "sec_layer_tile", &sec_layer_tile);
  LoadLayers();
}

void TNode_GFX_OceanProj::SaveProperties(TSceneWriter& writer) {
  writer.WriteText("first_layer_name", first_layer_name);
  writer.WriteText("first_layer_path", first_layer_path);
  writer.WriteText("second_layer_name", second_layer_name);
  writer.WriteText("second_layer_path", second_layer_path);
  writer.WriteBool("use_secondLayer", use_secondLayer);
  writer.WriteFloat("x", x);
  writer.WriteFloat("z", z);
  writer.WriteFloat("size", size);
  writer.WriteFloat("angle", angle);
  writer.WriteFloat("sec_layer_tile", sec_layer_tile);
}

void TNode_GFX_OceanProj::Render() {
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  const auto* sea = dynamic_cast<const TNode_Ocean*>(Owner());
  if (sea == nullptr || d.device() == nullptr || !d.VertexShaderAtLeast(2, 0) ||
      !pool.IsCreated(sea->vertexBuffer)) {
    return;
  }
  render::TEffectLibrary& fx = render::TEffectLibrary::Instance();
  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  const render::TEffectRef effect = fx.FindEffect("Ocean");
  fx.SetFloat(effect, "proj_x", x);
  fx.SetFloat(effect, "proj_z", z);
  fx.SetFloat(effect, "proj_size", size);
  fx.SetFloat(effect, "proj_angle", angle);
  pool.BindVertexBuffer(0, sea->vertexBuffer);
  textures.SetTexture(0, firstLayer);
  if (use_secondLayer) {
    fx.Begin(effect, "OceanProj2Layer");
    textures.SetTexture(1, secondLayer);
    fx.SetFloat(effect, "proj_tile", sec_layer_tile);
  } else {
    fx.Begin(effect, "OceanProj");
  }

  const float s = sea->oceanScale;
  const math::Matrix viewProjection = d.GetView() * d.GetProjection();
  // Outside the projected square the border (transparent black) leaves the water as it
  // was: only the parts of patches the square (with a texel's filter reach) covers change
  // anything. The square's box, in world units.
  const bool trim = render::ShortcutOn(render::TShortcut::kOceanWakeTrim) && std::isfinite(x) &&
                    std::isfinite(z) && std::isfinite(size) && std::isfinite(angle) &&
                    std::isfinite(s) && s > 0;
  const float reach =
      0.5f * std::fabs(size) * (std::fabs(std::cos(angle)) + std::fabs(std::sin(angle))) +
      0.02f * std::fabs(size) + 1.0f;
  const float boxX0 = x - reach, boxX1 = x + reach, boxZ0 = z - reach, boxZ1 = z + reach;
  const auto& vertices = sea->waves.V();
  // The nine patches of the ocean's own grid around the origin, where its drift puts them.
  constexpr auto kPatch = static_cast<float>(ocean::kWavePatchLength);
  while (fx.BeginPass(effect)) {
    for (int a = -1; a <= 1; ++a) {
      for (int b = -1; b <= 1; ++b) {
        math::Matrix local = math::MatrixScaling(s, s, s);
        local.m[3][0] = (a * kPatch + sea->offX - kPatch / 2) * s;
        local.m[3][1] = sea->fOffsetY;
        local.m[3][2] = (b * kPatch + sea->offZ - kPatch / 2) * s;
        int indexBuffer = sea->indexBuffer;
        uint32_t firstIndex = 0;
        uint32_t triangles = ocean::kWaveIndices / 3;
        // The decal lies on the very triangles the sea drew this patch with (a distant
        // patch is coarser); where the sea drew nothing there is nothing to lie on.
        const TNode_Ocean::TPatchDraw* drawn =
            sea->DrawnPatch(a * kPatch - kPatch / 2, b * kPatch - kPatch / 2);
        if (drawn != nullptr) {
          indexBuffer = drawn->indexBuffer;
          triangles = static_cast<uint32_t>(drawn->triangles);
        }
        if (trim) {
          if (drawn == nullptr && sea->HasDrawn()) continue;
          // Rows of quads run along z at one x grid index: with the whole grid laid out row
          // by row, only the rows that reach into the square's box are drawn.
          const float cornerX = local.m[3][0];
          const float cornerZ = local.m[3][2];
          int firstRow = ocean::kWaveN;
          int lastRow = -1;
          float minZ = 0, maxZ = 0;
          bool anyZ = false;
          for (int row = 0; row < ocean::kWaveN; ++row) {
            float lo = 0, hi = 0, zlo = 0, zhi = 0;
            for (int k = 0; k < 2 * ocean::kWaveVN; ++k) {
              const auto& v = vertices[static_cast<size_t>(
                  (row + k / ocean::kWaveVN) * ocean::kWaveVN + k % ocean::kWaveVN)];
              const float wx = static_cast<float>(v.x) * s + cornerX;
              const float wz = static_cast<float>(v.z) * s + cornerZ;
              lo = k == 0 ? wx : std::min(lo, wx);
              hi = k == 0 ? wx : std::max(hi, wx);
              zlo = k == 0 ? wz : std::min(zlo, wz);
              zhi = k == 0 ? wz : std::max(zhi, wz);
            }
            if (hi < boxX0 || lo > boxX1) continue;
            firstRow = std::min(firstRow, row);
            lastRow = std::max(lastRow, row);
            minZ = anyZ ? std::min(minZ, zlo) : zlo;
            maxZ = anyZ ? std::max(maxZ, zhi) : zhi;
            anyZ = true;
          }
          if (lastRow < 0 || maxZ < boxZ0 || minZ > boxZ1) continue;
          if (drawn == nullptr || drawn->full) {
            constexpr uint32_t kRowTriangles = 2 * ocean::kWaveN;
            firstIndex = static_cast<uint32_t>(firstRow) * kRowTriangles * 3;
            triangles = static_cast<uint32_t>(lastRow - firstRow + 1) * kRowTriangles;
          }
        }
        fx.SetMatrix(effect, "view_proj_matrix", local * viewProjection);
        fx.SetMatrix(effect, "loc_matrix", local);
        fx.CommitChanges(effect);
        pool.BindIndexBuffer(indexBuffer);
        d.SetSamplerState(0, gfx::SS::AddressU, gfx::Address::Border);
        d.SetSamplerState(0, gfx::SS::AddressV, gfx::Address::Border);
        d.DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, ocean::kWaveVertices,
                               firstIndex, triangles);
        d.SetSamplerState(0, gfx::SS::AddressU, gfx::Address::Wrap);
        d.SetSamplerState(0, gfx::SS::AddressV, gfx::Address::Wrap);
      }
    }
    fx.EndPass(effect);
  }
  fx.End(effect);
  d.SetTexture(0, nullptr);
  d.SetTexture(1, nullptr);
}

TNode_GFX_OceanProj_Desc::TNode_GFX_OceanProj_Desc() {
  AddAllowedType("Ocean");
}

}  // namespace kelvo::scene

/*
 * Sets up, loads and draws textures projected onto the ocean surface. AttachTo fills in defaults
 * and loads their textures; LoadProperties then overwrites the settings and loads the textures
 * again, so it has to run after AttachTo. Render borrows the ocean node's vertex and index buffers
 * together with its drift, scale and height, and passes the projection settings to the "Ocean"
 * effect. There is no geometry of its own, so nothing is drawn until the ocean has its vertex
 * buffer.
 */
#include "nodes/gfx_proj_texture.h"

#include "nodes/ocean.h"
#include "ocean/wave_field.h"
#include "platform/math/matrix.h"
#include "render/effect_library.h"
#include "render/render_device.h"
#include "render/vertex_buffer_pool.h"
#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

// Puts every setting back to its default, on a repeated attach too, so values set before attaching
// are lost.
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

// Has to run again after a name or path changes, since drawing uses the texture references and not
// the text.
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
  // Without an ocean as owner, a device, vertex shaders 2.0 or the ocean's vertex buffer, it
  // leaves before any effect value or render state is touched.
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
  pool.BindIndexBuffer(sea->indexBuffer);
  textures.SetTexture(0, firstLayer);
  // The flag picks the technique; only the two-layer one gets a texture on stage 1 and the tiling
  // factor.
  if (use_secondLayer) {
    fx.Begin(effect, "OceanProj2Layer");
    textures.SetTexture(1, secondLayer);
    fx.SetFloat(effect, "proj_tile", sec_layer_tile);
  } else {
    fx.Begin(effect, "OceanProj");
  }

  const float s = sea->oceanScale;
  // Computed once, as the camera is the same for all nine patches.
  const math::Matrix viewProjection = d.GetView() * d.GetProjection();
  // The nine patches of the ocean's own grid around the origin, where its drift puts them.
  constexpr auto kPatch = static_cast<float>(ocean::kWavePatchLength);
  while (fx.BeginPass(effect)) {
    for (int a = -1; a <= 1; ++a) {
      for (int b = -1; b <= 1; ++b) {
        math::Matrix local = math::MatrixScaling(s, s, s);
        // Row 3 holds the translation, which is applied after the scaling, so the offset is
        // multiplied by s to keep neighbouring patches touching. With no drift, a = -1, 0 and 1
        // give -1.5, -0.5 and 0.5 patch lengths times s. The height offset below is added
        // unscaled.
        local.m[3][0] = (a * kPatch + sea->offX - kPatch / 2) * s;
        local.m[3][1] = sea->fOffsetY;
        local.m[3][2] = (b * kPatch + sea->offZ - kPatch / 2) * s;
        // Vectors are rows here, so the patch's own matrix comes first and the camera's after it.
        fx.SetMatrix(effect, "view_proj_matrix", local * viewProjection);
        fx.SetMatrix(effect, "loc_matrix", local);
        // Both matrices change inside an open pass, so they are committed before each patch is
        // drawn.
        fx.CommitChanges(effect);
        // Outside the projected square the border (transparent black) hides the patch.
        d.SetSamplerState(0, gfx::SS::AddressU, gfx::Address::Border);
        d.SetSamplerState(0, gfx::SS::AddressV, gfx::Address::Border);
        d.DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, ocean::kWaveVertices, 0,
                               ocean::kWaveIndices / 3);
        // Wrapping returns after each patch, so that border addressing does not reach later draws
        // that repeat a texture on stage 0.
        d.SetSamplerState(0, gfx::SS::AddressU, gfx::Address::Wrap);
        d.SetSamplerState(0, gfx::SS::AddressV, gfx::Address::Wrap);
      }
    }
    fx.EndPass(effect);
  }
  fx.End(effect);
  // Both stages are emptied whichever technique ran, so later draws do not pick up these textures.
  d.SetTexture(0, nullptr);
  d.SetTexture(1, nullptr);
}

TNode_GFX_OceanProj_Desc::TNode_GFX_OceanProj_Desc() {
  AddAllowedType("Ocean");
}

}  // namespace kelvo::scene

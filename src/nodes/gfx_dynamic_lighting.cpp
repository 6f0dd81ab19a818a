/*
 * Draws a model on its host's behalf through a lighting effect. AttachTo adds a draw entry and
 * flags the host as drawn elsewhere, and Detach takes back both. Render copies the host's
 * placement and animation into the mesh, fills the effect's matrices and lights, draws, and then
 * clears what it bound.
 */
#include "nodes/gfx_dynamic_lighting.h"

#include "media/log.h"
#include "model/anim_graph.h"
#include "model/emd_model.h"
#include "nodes/ambient_light.h"
#include "nodes/direction_light.h"
#include "nodes/model.h"
#include "render/effect_library.h"
#include "render/render_device.h"
#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

namespace {

// Without an ambient light the host's own colour, alpha included, serves as ambient too. Both
// direction arrays are sent at full length, with the same index meaning the same light.
void SetLightParameters(const render::TEffectRef& effect, const TNode_Model& host) {
  render::TEffectLibrary& effects = render::TEffectLibrary::Instance();
  const math::Vec4 color{host.R, host.G, host.B, host.Alpha};
  effects.SetVector(effect, "Color", color);
  const TNode_AmbientLight* ambient = FirstAmbientLight();
  effects.SetVector(effect, "Ambient",
                    ambient != nullptr ? math::Vec4{ambient->R, ambient->G, ambient->B, 1} : color);
  const TDirectionLightSet lights = GatherDirectionLights();
  effects.SetVectorArray(effect, "Dir", lights.dir, kMaxLitDirections);
  effects.SetVectorArray(effect, "DirColor", lights.color, kMaxLitDirections);
}

}  // namespace

void TNode_GFX_PerPixelLighting::AttachTo(TNode* owner) {
  TNode_GFX::AttachTo(owner);
  TScene::Instance().AddDrawEntry(this, &TNode_GFX::Render, 10);
  // Must stay paired with the reset in Detach, or the model would remain undrawn once this GFX is
  // gone.
  if (owner != nullptr) owner->drawnByGfx = true;
}

void TNode_GFX_PerPixelLighting::Detach() {
  TScene::Instance().RemoveDrawEntry(this, &TNode_GFX::Render);
  if (owner_ != nullptr) owner_->drawnByGfx = false;
}

void TNode_GFX_PerPixelLighting::Render() {
  auto* host = dynamic_cast<TNode_Model*>(owner_);
  model::TEMDModel* mesh = host != nullptr ? host->GetModel() : nullptr;
  // Covers a missing owner, an owner that is not a model and a model without a mesh.
  if (mesh == nullptr) return;
  // World matrix, alpha threshold and animation are handed over right before each draw, so the
  // mesh shows this host's current state.
  mesh->world = host->world;
  // The host holds a fraction and the mesh a byte-scaled number: 1.0 becomes 255.
  mesh->alpha_ref = SaturatingInt(static_cast<double>(host->AlphaRef) * 255);
  mesh->BindAnimation(host->Graph());

  render::TRenderDevice& device = render::TRenderDevice::Instance();
  render::TEffectLibrary& effects = render::TEffectLibrary::Instance();
  // Must come before WorldViewProjection is read below, which depends on it.
  device.SetWorld(host->world);
  const render::TEffectRef effect = effects.FindEffect("DynamicLighting");
  // Logged once per GFX, since Render runs on every frame.
  if (effect.index < 0 && !missingEffectLogged_) {
    TLog::Instance().Write(
        "DynamicLghting: effect \"DynamicLighting\" is missing; %s stays undrawn", host->GetName());
    missingEffectLogged_ = true;
  }
  effects.SetMatrix(effect, "matWorldViewProj", device.WorldViewProjection());
  effects.SetMatrix(effect, "mRot", host->rotation);
  effects.SetMatrix(effect, "mWorldView", host->world * device.GetView());
  SetLightParameters(effect, *host);
  mesh->Draw(effect, "RenderEMD");
  // Leaves neither the host's placement on the device nor its animation on the mesh for later
  // draws.
  device.SetWorld(math::MatrixIdentity());
  mesh->BindAnimation(nullptr);
}

TNode_GFX_PerPixelLighting_Desc::TNode_GFX_PerPixelLighting_Desc() {
  AddAllowedType("Model");
}

}  // namespace kelvo::scene

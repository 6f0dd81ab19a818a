// Placement, skinning palette, vertex animation and the two draws of a TEMDModel. The model
// is shared between nodes, so everything here works from what the caller set just before.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "media/log.h"
#include "model/animation.h"
#include "model/emd_model.h"

namespace kelvo::model {
namespace {

// Start value of last_material in DrawSubsets. It differs from -1 too, so the first subset binds
// its material, or clears the texture, whatever its number is.
constexpr int kNoMaterial = INT_MIN;  // no subset has it
constexpr float kFlatBoxSizeFactor = 0.019996002f;
constexpr uint32_t kPlainAlphaRef = 20;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A scale of zero would flatten the model and leave its matrix without an inverse, so 1 takes its
// place; negative values pass unchanged.
float NonZero(float s) {
  return s == 0.0f ? 1.0f : s;
}

uint32_t Value(gfx::Blend b) {
  return static_cast<uint32_t>(b);
}
uint32_t Value(gfx::Address a) {
  return static_cast<uint32_t>(a);
}

render::TRenderDevice& DeviceOf(const TEMDModel& model) {
  return model.draw_device ? *model.draw_device : render::TRenderDevice::Instance();
}

render::TEffectLibrary& EffectsOf(const TEMDModel& model) {
  return model.draw_effects ? *model.draw_effects : render::TEffectLibrary::Instance();
}

// ---- animation helpers ------------------------------------------------------------------

void FillPalette(TEMDModel& model) {
  // Identity first, so that bones beyond the controller's list leave their vertices unmoved: with
  // 30 model bones and 25 in the controller, entries 25 to 29 stay identity.
  model.palette.assign(model.bones.size(), math::MatrixIdentity());
  const auto& source = model.controller->bones;
  const size_t n = std::min(model.bones.size(), source.size());
  for (size_t i = 0; i < n; ++i) model.palette[i] = source[i].current;
}

void SetBones(TEMDModel& model, const render::TEffectRef& effect) {
  auto count = static_cast<uint32_t>(model.palette.size());
  // A longer palette is cut to kEffectBones. The flag keeps a model that is drawn again and again
  // from repeating the log line.
  if (count > static_cast<uint32_t>(TEMDModel::kEffectBones)) {
    if (!model.bone_surplus_logged) {
      TLog::Instance().Write("Model with %u bones: the effect takes the first %d", count,
                             TEMDModel::kEffectBones);
      model.bone_surplus_logged = true;
    }
    count = TEMDModel::kEffectBones;
  }
  EffectsOf(model).SetMatrixArray(effect, "Bones", model.palette.data(), count);
}

// The corner's normal and UVs where its indices point at data; the old values stay where
// they do not.
void WriteCorner(const TEMDVertex& vertex, const TEMDCorner& corner, TEMDGpuVertex* out) {
  if (corner.normal >= 0 && static_cast<size_t>(corner.normal) < vertex.normals.size()) {
    const math::Vec3 n = vertex.normals[static_cast<size_t>(corner.normal)].normal;
    out->nx = n.x;
    out->ny = n.y;
    out->nz = n.z;
  }
  const auto uv = [&](size_t channel, int32_t index, float* u, float* v) {
    if (channel >= vertex.uv_channels.size() || index < 0) return;
    const auto& list = vertex.uv_channels[channel];
    if (static_cast<size_t>(index) >= list.size()) return;
    *u = list[static_cast<size_t>(index)].u;
    *v = list[static_cast<size_t>(index)].v;
  };
  uv(0, corner.uv0, &out->u0, &out->v0);
  uv(1, corner.uv1, &out->u1, &out->v1);
  out->colour = kWhite;
}

// Rewrites the object's vertex buffer from the controller's samples. A source vertex owns one GPU
// vertex per corner, because corners share the position but can differ in normal and UVs.
void AnimateVertices(TEMDModel& model, int object) {
  TEMDObject& o = model.objects[static_cast<size_t>(object)];
  render::TVertexBufferPool& pool = model.pool();
  const gfx::VertexBuffer* buffer = pool.vertex_buffer(o.vertex_buffer);
  if (!buffer) return;
  // Two limits guard the writes below: the bytes the buffer really has and the object's own count,
  // with a negative count taken as 0.
  const size_t capacity = std::min<size_t>(buffer->size() / sizeof(TEMDGpuVertex),
                                           static_cast<size_t>(std::max(o.gpu_vertex_count, 0)));
  auto* out = static_cast<TEMDGpuVertex*>(pool.LockVertexBuffer(o.vertex_buffer));
  if (!out) return;
  const size_t count = std::min(o.vertices.size(), o.first_gpu_vertex.size());
  for (size_t k = 0; k < count; ++k) {
    const math::Vec3 p = model.controller->SampleVertex(object, static_cast<int>(k));
    const TEMDVertex& vertex = o.vertices[k];
    // The vertex's corners begin at this slot: with first 12 and three corners, slots 12, 13 and
    // 14 get the same position. A negative value means the vertex has no slot.
    const int32_t first = o.first_gpu_vertex[k];
    if (first < 0) continue;
    for (size_t c = 0; c < vertex.corners.size(); ++c) {
      const size_t at = static_cast<size_t>(first) + c;
      if (at >= capacity) break;
      // Weights and bone indices stay as the loader wrote them.
      TEMDGpuVertex& v = out[at];
      v.x = p.x;
      v.y = p.y;
      v.z = p.z;
      WriteCorner(vertex, vertex.corners[c], &v);
    }
  }
  pool.UnlockVertexBuffer(o.vertex_buffer);
}

// ---- draw helpers -----------------------------------------------------------------------

void BindObject(TEMDModel& model, const TEMDObject& o) {
  model.pool().BindVertexBuffer(0, o.vertex_buffer);
  // The pool's declaration for this code lists the layout's elements in another order
  // than the vertices are written; the code's own declaration reads them as written.
  gfx::Device* device = DeviceOf(model).device();
  if (!device) return;
  // These two calls have to follow the pool's bind, so that the FVF replaces the declaration
  // chosen there; in the other order the pool's layout would win.
  device->SetVertexDeclaration(nullptr);
  device->SetFVF(kSkinnedFvf);
}

void BindMaterial(TEMDModel& model, int32_t material) {
  render::TRenderDevice& device = DeviceOf(model);
  // A number outside the list means untextured: stage 0 is cleared so that the previous material's
  // picture does not carry over.
  if (material < 0 || static_cast<size_t>(material) >= model.materials.size()) {
    device.SetTexture(0, nullptr);
    return;
  }
  const TEMDMaterial& m = model.materials[static_cast<size_t>(material)];
  const auto address = [](int32_t tile) {
    return Value(tile != 0 ? gfx::Address::Wrap : gfx::Address::Mirror);
  };
  device.SetSamplerState(0, gfx::SS::AddressU, address(m.tile_u));
  device.SetSamplerState(0, gfx::SS::AddressV, address(m.tile_v));
  const int count = std::clamp(m.texture_count, 0, kMaxMaterialTextures);
  for (int i = 0; i < count; ++i) {
    model.textures().SetTexture(i, m.slots[static_cast<size_t>(i)].texture);
  }
}

// Every subset with triangles (blend_pass -1), or only those whose blend-pass flag is
// clear (0) or set (1).
void DrawSubsets(TEMDModel& model, int blend_pass) {
  render::TRenderDevice& device = DeviceOf(model);
  // Carried across objects, so neighbouring subsets with the same material bind it once. It is
  // local to the call, so a later draw binds again after RestoreWrapAddressing has changed the
  // sampler.
  int last_material = kNoMaterial;
  for (const TEMDObject& o : model.objects) {
    if (o.vertices.empty() || o.gpu_vertex_count <= 0) continue;
    BindObject(model, o);
    for (const TEMDSubset& s : o.subsets) {
      if (s.triangle_count <= 0) continue;
      // Both sides are reduced to true or false, so a subset flag of 4 counts as set: it is drawn
      // in pass 1 and skipped in pass 0.
      if (blend_pass >= 0 && (s.blend_pass != 0) != (blend_pass != 0)) continue;
      if (model.textures_on && s.material != last_material) BindMaterial(model, s.material);
      model.pool().BindIndexBuffer(s.index_buffer);
      device.DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0,
                                  static_cast<uint32_t>(o.gpu_vertex_count), 0,
                                  static_cast<uint32_t>(s.triangle_count));
      last_material = s.material;
    }
  }
}

void RestoreWrapAddressing(render::TRenderDevice& device) {
  device.SetSamplerState(0, gfx::SS::AddressU, Value(gfx::Address::Wrap));
  device.SetSamplerState(0, gfx::SS::AddressV, Value(gfx::Address::Wrap));
}

void SetAlphaRefBlending(TEMDModel& model) {
  render::TRenderDevice& device = DeviceOf(model);
  device.SetRenderState(gfx::RS::AlphaRef, static_cast<uint32_t>(model.alpha_ref));
  device.SetRenderState(gfx::RS::SrcBlend, Value(gfx::Blend::SrcAlpha));
  device.SetRenderState(gfx::RS::DestBlend, Value(gfx::Blend::InvSrcAlpha));
}

void BeginPlainPass0(TEMDModel& model) {
  if (model.blend) DeviceOf(model).SetRenderState(gfx::RS::AlphaBlendEnable, 1);
  if (model.blend_with_alpha_ref) SetAlphaRefBlending(model);
}

// Both branches draw blended and alpha tested. With blend set and blend_with_alpha_ref clear, the
// DestBlend of One from DrawPlain stays, so the subsets add to what is behind them; otherwise
// source alpha mixes them in.
void BeginPlainPass1(TEMDModel& model) {
  render::TRenderDevice& device = DeviceOf(model);
  if (model.blend) {
    device.SetRenderState(gfx::RS::AlphaBlendEnable, 1);
    device.SetRenderState(gfx::RS::AlphaTestEnable, 1);
    if (model.blend_with_alpha_ref) SetAlphaRefBlending(model);
    return;
  }
  device.SetTextureStageState(0, gfx::TSS::AlphaOp, gfx::TOP::Modulate);
  device.SetTextureStageState(0, gfx::TSS::AlphaArg1, gfx::TA::Texture);
  device.SetTextureStageState(0, gfx::TSS::AlphaArg2, gfx::TA::Diffuse);
  device.SetRenderState(gfx::RS::AlphaBlendEnable, 1);
  device.SetRenderState(gfx::RS::AlphaTestEnable, 1);
  SetAlphaRefBlending(model);
}

}  // namespace

// ---- placement --------------------------------------------------------------------------

void TEMDModel::SetScale(float sx, float sy, float sz) {
  // Scales about the box centre, which lands on the origin. With x from 2 to 6 and a scale of 0.5,
  // the centre 4 gives a translation of -2, so the ends come out at -1 and 1, the same as half_min
  // and half_max.
  scale = {NonZero(sx), NonZero(sy), NonZero(sz)};
  const math::Vec3 c{(box_max.x + box_min.x) * 0.5f, (box_max.y + box_min.y) * 0.5f,
                     (box_max.z + box_min.z) * 0.5f};
  scale_matrix = math::MatrixScaling(scale.x, scale.y, scale.z);
  scale_matrix.m[3][0] = -scale.x * c.x;
  scale_matrix.m[3][1] = -scale.y * c.y;
  scale_matrix.m[3][2] = -scale.z * c.z;

  const math::Vec3 h{(box_max.x - box_min.x) * 0.5f, (box_max.y - box_min.y) * 0.5f,
                     (box_max.z - box_min.z) * 0.5f};
  half_max = {scale.x * h.x, scale.y * h.y, scale.z * h.z};
  half_min = {-half_max.x, -half_max.y, -half_max.z};
  // Half diagonals before and after scaling: half sizes 3, 4 and 0 at scale 2 give 10 / 5 = 2.
  const float before = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
  const float after =
      std::sqrt(half_max.x * half_max.x + half_max.y * half_max.y + half_max.z * half_max.z);
  // A box without extent has no diagonal to compare: the radius stays as it is.
  radius_ratio = before > 0.0f ? after / before : 1.0f;
  UpdateWorld();
}

// Scales evenly so that the box becomes size high: a box from 1 to 5 with size 2 gets 0.5. A size
// of 0 ends up as scale 1, because SetScale replaces zeros.
void TEMDModel::SetSize(float size) {
  const float h = box_max.y - box_min.y;
  const float s = h != 0.0f ? size / h : size * kFlatBoxSizeFactor;
  SetScale(s, s, s);
}

void TEMDModel::SetRotation(const math::Matrix& m) {
  rotation = m;
  // The translation row is cleared because UpdateWorld adds position itself; an offset left in
  // here would shift the model a second time.
  rotation.m[3][0] = rotation.m[3][1] = rotation.m[3][2] = 0.0f;
  UpdateWorld();
}

void TEMDModel::SetPosition(float x, float y, float z) {
  position = {x, y, z};
  UpdateWorld();
}

// Vectors are rows, so the model is scaled and centred first, then turned about its box centre,
// then moved. Code that writes scale_matrix, rotation or position directly has to call this
// afterwards, as the setters do.
void TEMDModel::UpdateWorld() {
  world = scale_matrix * rotation;
  world.m[3][0] += position.x;
  world.m[3][1] += position.y;
  world.m[3][2] += position.z;
}

void TEMDModel::SetRenderer(render::TRenderDevice* device, render::TEffectLibrary* effects) {
  draw_device = device;
  draw_effects = effects;
}

// ---- animation --------------------------------------------------------------------------

void TEMDModel::BindAnimation(TAnimation* bound) {
  // Binding writes this model's bone matrices into the animation, so an animation that has since
  // been bound to another model must be bound here again. Null detaches it, and Animate then does
  // nothing.
  controller = bound;
  if (!bound) return;
  const size_t n = std::min(bones.size(), bound->bones.size());
  for (size_t i = 0; i < n; ++i) {
    bound->bones[i].bind = bones[i].a;
    bound->bones[i].inverse_bind = bones[i].b;
  }
}

// The technique name is changed in place, so callers must use it after this call. The palette and
// vertex buffers hold one pose at a time, which the next Animate overwrites.
void TEMDModel::Animate(std::string& technique, const render::TEffectRef* effect) {
  if (!controller) return;
  controller->AdjustTechnique(technique);
  controller->Evaluate();
  FillPalette(*this);
  if (effect) SetBones(*this, *effect);
  for (size_t j = 0; j < objects.size(); ++j) {
    const TEMDObject& o = objects[j];
    // The length is bounded because a name that fills its whole array may have no terminating
    // zero.
    const std::string name(o.name, strnlen(o.name, sizeof o.name));
    if (controller->FindObject(name.c_str()) != -1) {
      AnimateVertices(*this, static_cast<int>(j));
    }
  }
}

// ---- drawing ----------------------------------------------------------------------------

void TEMDModel::Draw(const render::TEffectRef& effect, const char* technique) {
  std::string name = technique ? technique : "";
  // Comes before Begin, because the technique name may change here and the bone matrices have to
  // be on the effect by then.
  Animate(name, &effect);
  render::TEffectLibrary& fx = EffectsOf(*this);
  render::TRenderDevice& device = DeviceOf(*this);
  fx.Begin(effect, name.c_str());
  while (fx.BeginPass(effect)) {
    // Set after BeginPass, so that this value holds for the draws even where the pass sets a
    // reference of its own.
    device.SetRenderState(gfx::RS::AlphaRef, static_cast<uint32_t>(alpha_ref));
    DrawSubsets(*this, -1);
    fx.EndPass(effect);
  }
  fx.End(effect);
  RestoreWrapAddressing(device);
  for (uint32_t stage = 0; stage < 4; ++stage) device.SetTexture(stage, nullptr);
}

// Draws without an effect: unflagged subsets first, then the flagged ones over them. Animate is
// not called, so the vertices appear as they were last written.
void TEMDModel::DrawPlain() {
  render::TRenderDevice& device = DeviceOf(*this);
  const math::Matrix saved = device.GetWorld();
  device.SetWorld(world);
  device.SetRenderState(gfx::RS::AlphaRef, kPlainAlphaRef);
  device.SetRenderState(gfx::RS::AlphaTestEnable, 1);

  BeginPlainPass0(*this);
  DrawSubsets(*this, 0);
  if (blend) device.SetRenderState(gfx::RS::AlphaBlendEnable, 0);
  device.SetRenderState(gfx::RS::DestBlend, Value(gfx::Blend::One));

  BeginPlainPass1(*this);
  DrawSubsets(*this, 1);
  device.SetRenderState(gfx::RS::AlphaTestEnable, 0);
  device.SetRenderState(gfx::RS::AlphaBlendEnable, 0);
  device.SetRenderState(gfx::RS::DestBlend, Value(gfx::Blend::One));

  RestoreWrapAddressing(device);
  device.SetWorld(saved);
  device.SetTexture(1, nullptr);
}

// ---- locators ---------------------------------------------------------------------------

void TEMDModel::LocatorMatrix(int index, math::Matrix* out) {
  if (!out || index < 0 || static_cast<size_t>(index) >= locators.size()) return;
  const TEMDLocator& locator = locators[static_cast<size_t>(index)];
  math::Matrix m = locator.a;
  if (controller) {
    // Runs a full Animate to get the pose, which also rewrites the palette and the animated
    // vertices. The technique name is thrown away, and the null effect keeps SetBones out.
    std::string technique = "RenderEMD";
    Animate(technique, nullptr);
    if (locator.index >= 0 && static_cast<size_t>(locator.index) < palette.size()) {
      m = m * palette[static_cast<size_t>(locator.index)];
    }
  }
  // Only the position scales: the locator's axes keep their length.
  m.m[3][0] = m.m[3][0] * scale.x + scale_matrix.m[3][0];
  // The same sum a vertex gets from scale_matrix: y 6 with scale 0.5 and box centre 4 gives 6 *
  // 0.5 - 2 = 1.
  m.m[3][1] = m.m[3][1] * scale.y + scale_matrix.m[3][1];
  m.m[3][2] = m.m[3][2] * scale.z + scale_matrix.m[3][2];
  m = m * rotation;
  m.m[3][0] += position.x;
  m.m[3][1] += position.y;
  m.m[3][2] += position.z;
  *out = m;
}

}  // namespace kelvo::model

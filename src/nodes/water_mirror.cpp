#include "nodes/water_mirror.h"

#include <vector>

#include "nodes/gfx_reflection.h"
#include "platform/math/matrix.h"
#include "platform/math/plane.h"
#include "render/effect_library.h"
#include "render/render_device.h"
#include "scene/scene.h"

namespace kelvo::scene {

void RenderWaterMirror(const render::TTextureRef& target, const render::TTextureRef& depth,
                       const TWaterMirror& mirror) {
  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  if (d.device() == nullptr || !textures.IsLoaded(target)) return;
  render::TEffectLibrary& effects = render::TEffectLibrary::Instance();

  textures.PushRenderTarget();
  textures.SetRenderTargets(target, 0, depth);
  // The mirror's alpha is what tells the water where something was mirrored, and a point
  // light's flare leaves colour writes at red, green and blue: without alpha the sea
  // would mirror nothing for as long as a lamp is in view.
  uint32_t colourWrites = 0xF;
  d.device()->GetRenderState(gfx::RS::ColorWriteEnable, &colourWrites);
  d.SetRenderState(gfx::RS::ColorWriteEnable, 0xFu);
  d.SetRenderState(gfx::RS::AlphaBlendEnable, 0);
  d.SetRenderState(gfx::RS::ZEnable, 1);
  d.Clear(0, nullptr, gfx::kClearColor | gfx::kClearDepth, mirror.clearColour, 1.0f, 0);
  if (mirror.cullClockwise) d.SetRenderState(gfx::RS::CullMode, gfx::Cull::CW);
  // The mirrored view turns every winding round.
  effects.SetCullNone(1);

  const math::Matrix view = d.GetView();
  const math::Matrix mirrored =
      math::MatrixReflect(math::PlaneFromPointNormal({0, mirror.planeY, 0}, {0, 1, 0})) * view;
  // Programs clip in clip space: the plane goes there through V' x P.
  math::Matrix inverse;
  math::MatrixInverse(mirrored * d.GetProjection(), &inverse);
  const math::Plane clip = math::PlaneTransform(
      math::PlaneFromPointNormal({0, mirror.clipY, 0}, {0, 1, 0}), math::MatrixTranspose(inverse));
  const float plane[4] = {clip.a, clip.b, clip.c, clip.d};
  d.device()->SetClipPlane(0, plane);
  d.SetRenderState(gfx::RS::ClipPlaneEnable, 1);
  d.SetView(mirrored);

  TScene& scene = TScene::Instance();
  if (const TNodeGroup* group = scene.FindGroup(kReflectedGeometryGroup)) {
    // Drawing may change the group; walk a copy.
    const std::vector<TNode*> members = group->nodes;
    for (TNode* member : members) scene.DrawNodeNow(member, true);
  }

  d.SetRenderState(gfx::RS::ClipPlaneEnable, 0);
  d.SetRenderState(gfx::RS::CullMode, gfx::Cull::CCW);
  d.SetRenderState(gfx::RS::ColorWriteEnable, colourWrites);
  d.SetView(view);
  effects.SetCullNone(0);
  textures.PopRenderTarget();
}

}  // namespace kelvo::scene

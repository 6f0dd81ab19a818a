/*
 * Fills the screen with a tinted picture whose opacity can fade. Commands only set a target and a
 * rate; Update moves the opacity towards that target while the scene plays, and Render passes the
 * result to DrawScreenPicture. The helpers for the quad and for the power are free functions that
 * work on values their caller holds, and the quad's vertices are filled again at every draw.
 */
#include "nodes/back2d.h"

#include <algorithm>

#include "render/render_device.h"
#include "render/shortcuts.h"
#include "render/vertex_buffer_pool.h"
#include "render/view_camera.h"
#include "scene/commands.h"
#include "scene/scene.h"

namespace kelvo::scene {

bool HandlePowerCommand(float& current, float& target, float& rate, const char* command, int count,
                        const TCommandParams& params) {
  // The fade logic runs on a temporary copy. Only target and rate are written back, so the
  // caller's current power stays as it is and has to be moved by a later Approach, as Update does.
  TFadeValue fade{current, target, rate, current};
  if (!fade.HandleCommand(command, count, params)) return false;
  target = fade.target;
  rate = fade.rate;
  return true;
}

namespace {

// A colour channel or opacity as a byte: its integer part, kept within the byte.
uint32_t ByteOf(float value) {
  // The clamp comes before the cast because converting a float outside the integer's range is
  // undefined. 0.5 gives 127.5 and so 127.
  return static_cast<uint32_t>(std::clamp(value * 255.0f, 0.0f, 255.0f));
}

}  // namespace

bool ScreenLayerInvisible(float power) {
  // Written so that a power that is not a number counts as invisible too.
  return render::ShortcutOn(render::TShortcut::kPlainPresent) && !(power * 255.0f >= 1.0f);
}

void CreateScreenQuad(int& quad) {
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  pool.CreateVertexBuffer(quad, pool.LayoutScreen, 4);
  if (auto* v = static_cast<render::TScreenVertex*>(pool.LockVertexBuffer(quad))) {
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    // The u, v pairs zigzag between the two sides, the order a four-vertex triangle strip needs.
    // Positions stay zero until DrawScreenPicture fills them in.
    for (int i = 0; i < 4; ++i) v[i] = {0, 0, 0.99f, 0.5f, 0xFFFFFFFFu, uv[i][0], uv[i][1]};
    pool.UnlockVertexBuffer(quad);
  }
}

void DrawScreenPicture(int quad, const render::TTextureRef& picture, const float color[4],
                       float power, uint32_t dest_blend, bool screen_shaped) {
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  d.SetRenderState(gfx::RS::ZEnable, 0);
  d.SetRenderState(gfx::RS::AlphaBlendEnable, 1);
  pool.BindVertexBuffer(0, quad);
  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  textures.SetTexture(0, picture);
  const render::TTexRect fill =
      screen_shaped ? render::TTexRect{}
                    : render::TViewCamera::Instance().Cover(textures.PictureAspect(picture));
  d.SetRenderState(gfx::RS::SrcBlend, gfx::Blend::SrcAlpha);
  d.SetRenderState(gfx::RS::DestBlend, dest_blend);
  // Packed as alpha, red, green, blue from the top byte down: power 1 with colour (1, 0.5, 0)
  // gives 0xFFFF7F00. color[3] is not read.
  const uint32_t colour = ByteOf(power) << 24 | ByteOf(color[0]) << 16 | ByteOf(color[1]) << 8 |
                          ByteOf(color[2]);
  pool.FillScreenQuad(quad, 0, 0, 1, 1, colour, fill.u0, fill.v0, fill.u1, fill.v1, 0.75f);
  d.DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
  // These are fixed values, not the states found on entry, and the two blend factors stay as set
  // above.
  d.SetRenderState(gfx::RS::AlphaBlendEnable, 0);
  d.SetRenderState(gfx::RS::ZEnable, 1);
}

void TNode_Back2D::Init() {
  desktopTexture = render::TTextureLibrary::Instance().GetScreenTexture();
  orderKey = -14;
  // Release has to pass the same node and method pair to take this entry out again.
  TScene::Instance().AddDrawEntry(this, &TNode::Render, -14);
  position = {0, 0, 0};
  scale = {0, 0, 0};
  rate = 1.0f;
  color[0] = color[1] = color[2] = 1.0f;
  bUseDesktop = false;
  texture = TTextureField{};
  fPower = 1.0f;
  targetPower = 1.0f;
  CreateScreenQuad(quad);
  changeCounter = 2;
}

void TNode_Back2D::OnPropertiesLoaded() {
  picture = render::TTextureLibrary::Instance().LoadTexture(texture.fileName, texture.path);
}

void TNode_Back2D::Render() {
  // The test for exactly zero stands apart because ScreenLayerInvisible returns false for every
  // power when its shortcut is off.
  if (fPower == 0.0f || ScreenLayerInvisible(fPower)) return;
  if (!selected_ && !TScene::Instance().IsPlaying()) return;
  // With InvSrcAlpha the screen keeps the share the picture leaves: at power 0.25 about a quarter
  // picture and three quarters of what was there.
  DrawScreenPicture(quad, bUseDesktop ? desktopTexture : picture, color, fPower,
                    gfx::StateWord(gfx::Blend::InvSrcAlpha), bUseDesktop);
}

void TNode_Back2D::Update(float dt) {
  TNode::Update(dt);
  if (TScene::Instance().IsPlaying()) fPower = Approach(fPower, targetPower, rate, dt);
}

void TNode_Back2D::HandleCommand(const char* command, int count, const TCommandParams& params) {
  // Commands that are not about power fall through to the base class.
  if (HandlePowerCommand(fPower, targetPower, rate, command, count, params)) return;
  TNode::HandleCommand(command, count, params);
}

void TNode_Back2D::StoreStartState() {
  startPower = fPower;
  // Target and current power start out equal, so a fade left from before does not carry on.
  targetPower = fPower;
}

void TNode_Back2D::RestoreStartState() {
  fPower = startPower;
}

void TNode_Back2D::Release() {
  TScene::Instance().RemoveDrawEntry(this, &TNode::Render);
}

}  // namespace kelvo::scene

/*
 * Draws a textured box around the camera as the sky. Init fills a vertex buffer with the fixed
 * cube, and LoadProperties loads one texture per side, in the order of the side indices. Render
 * draws the sides with a view stripped of its translation, using power as the colour's alpha.
 * Commands go to powerFade, which Update steps during play; power and powerFade.current are copied
 * to and fro, and power is the value Render uses.
 */
#include "nodes/skybox.h"

#include <tinyxml2.h>

#include <algorithm>
#include <iterator>

#include "render/effect_library.h"
#include "render/render_device.h"
#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"
#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

namespace {

constexpr const char* kSideFolder = "Data\\Textures\\SkyBox\\";

// Six faces of two triangles; normals point into the box.
constexpr render::TLitVertex kCube[36] = {
    // z = +1000
    {-1000, -750, 1000, 0, 0, -1, 0xFFFFFFFFu, 1, 1},
    {-1000, 750, 1000, 0, 0, -1, 0xFFFFFFFFu, 1, 0},
    {1000, 750, 1000, 0, 0, -1, 0xFFFFFFFFu, 0, 0},
    {1000, 750, 1000, 0, 0, -1, 0xFFFFFFFFu, 0, 0},
    {1000, -750, 1000, 0, 0, -1, 0xFFFFFFFFu, 0, 1},
    {-1000, -750, 1000, 0, 0, -1, 0xFFFFFFFFu, 1, 1},
    // z = -1000
    {-1000, 750, -1000, 0, 0, 1, 0xFFFFFFFFu, 0, 0},
    {-1000, -750, -1000, 0, 0, 1, 0xFFFFFFFFu, 0, 1},
    {1000, 750, -1000, 0, 0, 1, 0xFFFFFFFFu, 1, 0},
    {1000, -750, -1000, 0, 0, 1, 0xFFFFFFFFu, 1, 1},
    {1000, 750, -1000, 0, 0, 1, 0xFFFFFFFFu, 1, 0},
    {-1000, -750, -1000, 0, 0, 1, 0xFFFFFFFFu, 0, 1},
    // x = -1000
    {-1000, -750, -1000, 1, 0, 0, 0xFFFFFFFFu, 1, 1},
    {-1000, 750, -1000, 1, 0, 0, 0xFFFFFFFFu, 1, 0},
    {-1000, 750, 1000, 1, 0, 0, 0xFFFFFFFFu, 0, 0},
    {-1000, 750, 1000, 1, 0, 0, 0xFFFFFFFFu, 0, 0},
    {-1000, -750, 1000, 1, 0, 0, 0xFFFFFFFFu, 0, 1},
    {-1000, -750, -1000, 1, 0, 0, 0xFFFFFFFFu, 1, 1},
    // x = +1000
    {1000, 750, -1000, -1, 0, 0, 0xFFFFFFFFu, 0, 0},
    {1000, -750, -1000, -1, 0, 0, 0xFFFFFFFFu, 0, 1},
    {1000, 750, 1000, -1, 0, 0, 0xFFFFFFFFu, 1, 0},
    {1000, 750, 1000, -1, 0, 0, 0xFFFFFFFFu, 1, 0},
    {1000, -750, -1000, -1, 0, 0, 0xFFFFFFFFu, 0, 1},
    {1000, -750, 1000, -1, 0, 0, 0xFFFFFFFFu, 1, 1},
    // y = +750
    {-1000, 750, -1000, 0, -1, 0, 0xFFFFFFFFu, 0, 0},
    {1000, 750, -1000, 0, -1, 0, 0xFFFFFFFFu, 0, 1},
    {1000, 750, 1000, 0, -1, 0, 0xFFFFFFFFu, 1, 1},
    {1000, 750, 1000, 0, -1, 0, 0xFFFFFFFFu, 1, 1},
    {-1000, 750, 1000, 0, -1, 0, 0xFFFFFFFFu, 1, 0},
    {-1000, 750, -1000, 0, -1, 0, 0xFFFFFFFFu, 0, 0},
    // y = -750
    {1000, -750, -1000, 0, -1, 0, 0xFFFFFFFFu, 1, 1},
    {-1000, -750, -1000, 0, -1, 0, 0xFFFFFFFFu, 0, 1},
    {1000, -750, 1000, 0, -1, 0, 0xFFFFFFFFu, 1, 0},
    {1000, -750, 1000, 0, -1, 0, 0xFFFFFFFFu, 1, 0},
    {-1000, -750, -1000, 0, -1, 0, 0xFFFFFFFFu, 0, 1},
    {-1000, -750, 1000, 0, -1, 0, 0xFFFFFFFFu, 0, 0},
};

// The first vertex of each side's face: front, back, right (x = +1000), left, up, down.
constexpr int kSideStart[TNode_SkyBox::kSideCount] = {0, 6, 18, 12, 24, 30};

}  // namespace

// Returns the constant table itself, which has static lifetime; the caller must not free it.
const render::TLitVertex* TNode_SkyBox::CubeVertices() {
  return kCube;
}

void TNode_SkyBox::Init() {
  TScene& scene = TScene::Instance();
  scene.AddDrawEntry(this, &TNode::Render, kDrawLevel);
  orderKey = kDrawLevel;
  scene.AddToGroup(this, "SkyBox");
  power = 1.0f;
  for (auto& side : sideNames) CopyText(side, kSideNameCapacity, "Not Loaded");
  for (auto& side : sides) side = render::TTextureRef{};
  // Has to come after power is set, because it copies power into the fader.
  StoreStartState();  // nothing eases before a command
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  pool.CreateVertexBuffer(vertexBuffer, pool.LayoutLit, 36);
  // If the lock fails, the buffer is left unfilled and Init still completes.
  if (void* out = pool.LockVertexBuffer(vertexBuffer)) {
    std::copy(std::begin(kCube), std::end(kCube), static_cast<render::TLitVertex*>(out));
    pool.UnlockVertexBuffer(vertexBuffer);
  }
}

void TNode_SkyBox::SaveProperties(TSceneWriter& writer) {
  // The sides share one key, so their order in the file is the only thing that tells them apart;
  // LoadProperties relies on it.
  for (const auto& side : sideNames) writer.WriteText("Side", side);
}

void TNode_SkyBox::LoadProperties(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  int side = 0;
  // The n-th "Side" element fills slot n. Elements beyond kSideCount are ignored, and with fewer
  // elements the remaining slots keep their names and textures.
  for (const tinyxml2::XMLElement* element = properties->FirstChildElement("Side");
       element != nullptr && side < kSideCount; element = element->NextSiblingElement("Side")) {
    const char* name = element->Attribute("val");
    // An element without "val" keeps the slot's present name, but still uses up the slot, so the
    // sides after it do not shift.
    if (name != nullptr) CopyText(sideNames[side], kSideNameCapacity, name);
    sides[side] = textures.LoadTexture(sideNames[side], kSideFolder);
    ++side;
  }
}

void TNode_SkyBox::Render() {
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  if (d.device() == nullptr) return;
  render::TEffectLibrary& fx = render::TEffectLibrary::Instance();
  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  d.SetWorld(world);
  const math::Matrix view = d.GetView();
  math::Matrix centred = view;
  // Row 3 holds the translation. Clearing it keeps the rotation, so the box turns with the view
  // but does not get nearer as the camera moves.
  centred.m[3][0] = centred.m[3][1] = centred.m[3][2] = 0.0f;
  // Must be set before WorldViewProjection is read below, or the effect would get the uncentred
  // view.
  d.SetView(centred);
  // Clamping stops filtering at a face's edge from mixing in texels of the opposite edge, which
  // would show as seams.
  d.SetSamplerState(0, gfx::SS::AddressU, gfx::Address::Clamp);
  d.SetSamplerState(0, gfx::SS::AddressV, gfx::Address::Clamp);

  const render::TEffectRef effect = fx.FindEffect("SkyBox");
  fx.SetMatrix(effect, "mWorldViewProj", d.WorldViewProjection());
  fx.SetVector(effect, "Color", {1, 1, 1, power});
  render::TVertexBufferPool::Instance().BindVertexBuffer(0, vertexBuffer);
  // The exact comparison works because Init sets power to exactly 1; a value such as 0.99 takes
  // the blending technique.
  fx.Begin(effect, power == 1.0f ? "SkyBox" : "SkyBoxBlend");
  while (fx.BeginPass(effect)) {
    for (int side = 0; side < kSideCount; ++side) {
      textures.SetTexture(0, sides[side]);
      // Each face is two triangles, six vertices in a row. Side 2, for example, starts at vertex
      // 18, the x = +1000 face.
      d.DrawPrimitive(gfx::PrimitiveType::TriangleList, kSideStart[side], 2);
    }
    fx.EndPass(effect);
  }
  fx.End(effect);

  // Wrap addressing, the caller's view and an identity world are put back, so later draws do not
  // inherit the sky's settings.
  d.SetSamplerState(0, gfx::SS::AddressU, gfx::Address::Wrap);
  d.SetSamplerState(0, gfx::SS::AddressV, gfx::Address::Wrap);
  d.SetView(view);
  d.SetWorld(math::MatrixIdentity());
}

void TNode_SkyBox::Update(float dt) {
  TNode::Update(dt);
  if (!TScene::Instance().IsPlaying()) return;
  // Copying power in before the step and out after it lets a value written directly to power take
  // part in the easing.
  powerFade.current = power;
  powerFade.Step(dt);
  power = powerFade.current;
}

// The fader gets the command first, starting from the present power; what it does not accept goes
// on to the base node.
void TNode_SkyBox::HandleCommand(const char* command, int count, const TCommandParams& params) {
  powerFade.current = power;
  if (!powerFade.HandleCommand(command, count, params)) {
    TNode::HandleCommand(command, count, params);
  }
}

void TNode_SkyBox::StoreStartState() {
  powerFade.current = power;
  powerFade.StoreStartState();
  powerFade.rate = 1;
}

// Writes power itself, because that is the field Render reads and the one copied back into the
// fader on its next use.
void TNode_SkyBox::RestoreStartState() {
  power = powerFade.start;
}

}  // namespace kelvo::scene

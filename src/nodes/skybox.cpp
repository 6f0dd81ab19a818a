/*
 * Draws a textured box around the eye and decides when in the frame, and whether at all, it needs
 * drawing. Init fills the vertex buffer and queues Render at the early level; Render either draws
 * there or leaves the work to RenderLate, and both end in Draw. The choice rests on lateEntry and
 * lateSafe, which are set on the first Render with the late shortcut on and kept until the next
 * Init. The box's opacity lives in power, while powerFade does the easing, so the value is copied
 * in before the fade is used and back out after a step.
 */
#include "nodes/skybox.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "render/effect_library.h"
#include "render/shortcuts.h"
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

// Every view ray meets the box between these distances (its half sizes are 1000 and 750,
// its far corners sqrt(1000^2 + 750^2 + 1000^2) away).
constexpr float kNearestSide = 750.0f;
// The exact distance is about 1600.8, rounded up so that the far test covers the whole corner.
constexpr float kFarthestCorner = 1601.0f;

// 0 <= z <= w after the projection, for a point straight ahead at view depth z.
bool InDepthRange(const math::Matrix& p, float z) {
  // Points are row vectors, so with x and y at zero only rows 2 and 3 count. With a near plane at
  // 1 and a far plane at 2000, z = 1601 gives clip_z of about 1600.8 against clip_w 1601 and
  // passes; with the far plane at 1500 it gives about 1601.1 and fails.
  const float clip_z = p.m[2][2] * z + p.m[3][2];
  const float clip_w = p.m[2][3] * z + p.m[3][3];
  return clip_w > 0 && clip_z >= 0 && clip_z <= clip_w;
}

}  // namespace

// The array is static constant data, so the pointer stays valid and must not be freed.
const render::TLitVertex* TNode_SkyBox::CubeVertices() {
  return kCube;
}

void TNode_SkyBox::Init() {
  TScene& scene = TScene::Instance();
  scene.AddDrawEntry(this, &TNode::Render, kDrawLevel);
  // Clearing both flags makes the next Render with the shortcut on judge the scene afresh and
  // queue a new late entry.
  lateEntry = false;
  lateSafe = false;
  orderKey = kDrawLevel;
  scene.AddToGroup(this, "SkyBox");
  power = 1.0f;
  for (auto& side : sideNames) CopyText(side, kSideNameCapacity, "Not Loaded");
  for (auto& side : sides) side = render::TTextureRef{};
  StoreStartState();  // nothing eases before a command
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  pool.CreateVertexBuffer(vertexBuffer, pool.LayoutLit, 36);
  // A failed lock returns null and leaves the buffer unfilled. The 36 vertices asked for above
  // must match the size of kCube, as the copy writes the whole array.
  if (void* out = pool.LockVertexBuffer(vertexBuffer)) {
    std::copy(std::begin(kCube), std::end(kCube), static_cast<render::TLitVertex*>(out));
    pool.UnlockVertexBuffer(vertexBuffer);
  }
}

void TNode_SkyBox::SaveProperties(TSceneWriter& writer) {
  // All six names are written, even unset ones, because loading tells the sides apart by their
  // order alone.
  for (const auto& side : sideNames) writer.WriteText("Side", side);
}

void TNode_SkyBox::LoadProperties(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  int side = 0;
  for (const tinyxml2::XMLElement* element = properties->FirstChildElement("Side");
       element != nullptr && side < kSideCount; element = element->NextSiblingElement("Side")) {
    const char* name = element->Attribute("val");
    // An element without "val" keeps the name already there but still uses up its side. If the
    // second of three lacks it, the third still fills side 2.
    if (name != nullptr) CopyText(sideNames[side], kSideNameCapacity, name);
    sides[side] = textures.LoadTexture(sideNames[side], kSideFolder);
    ++side;
  }
}

bool TNode_SkyBox::CoversScreen() const {
  // Written as a negated equality so that a NaN power also counts as not opaque.
  if (!(power == 1.0f) || !IsShown() || drawnByGfx) return false;
  // The projection is a perspective one (depth grows with z alone), so the two ends of
  // the range decide; the nearest pixel of a side on screen lies well past half of the
  // nearest side's distance for any field of view below 120 degrees.
  const math::Matrix p = render::TRenderDevice::Instance().GetProjection();
  // These terms would tilt or shift the view, and then the two depths tested below would no longer
  // stand for the whole screen. The answer is then no, which only costs a draw.
  if (p.m[0][1] != 0 || p.m[1][0] != 0 || p.m[2][0] != 0 || p.m[2][1] != 0) return false;
  // View depth is distance times the cosine of the angle off the axis, so it never exceeds 1601.
  // At 60 degrees off the axis, the nearest side's 750 shrinks to 375, the lower depth tested.
  return InDepthRange(p, kNearestSide * 0.5f) && InDepthRange(p, kFarthestCorner);
}

bool TNode_SkyBox::HiddenByLaterBox() const {
  const TNodeGroup* boxes = TScene::Instance().FindGroup("SkyBox");
  if (boxes == nullptr) return false;
  // Boxes share one draw level and join the group in the order they join the queue.
  const auto self = std::find(boxes->nodes.begin(), boxes->nodes.end(), this);
  // A box outside the group has no known place in the order, so it is treated as visible.
  if (self == boxes->nodes.end()) return false;
  // The search starts after this box, so it can't hide itself, and the last box in the group is
  // never hidden.
  return std::any_of(self + 1, boxes->nodes.end(), [](const TNode* node) {
    const auto* box = dynamic_cast<const TNode_SkyBox*>(node);
    return box != nullptr && box->CoversScreen();
  });
}

bool TNode_SkyBox::LateDrawSafe() {
  static constexpr const char* kSafe[] = {"Ocean",          "Terrain",         "AmbientLight",
                                          "DirectionLight", "PointLight",      "SFX",
                                          "SkyBox"};
  for (const TDrawLevel& level : TScene::Instance().DrawLevels()) {
    // Both ends are included: entries sharing the early or the late level can also fall between
    // the two drawing positions.
    if (level.level < kDrawLevel || level.level > kLateDrawLevel) continue;
    for (const TDrawEntry& entry : level.entries) {
      if (entry.node == nullptr) return false;  // an effect of a node: not known here
      const TNode_Desc* desc = entry.node->GetDesc();
      const char* type = desc != nullptr ? desc->TypeName() : "";
      if (std::none_of(std::begin(kSafe), std::end(kSafe),
                       [type](const char* safe) { return std::strcmp(type, safe) == 0; })) {
        return false;
      }
    }
  }
  return true;
}

void TNode_SkyBox::Render() {
  if (render::ShortcutOn(render::TShortcut::kSkyLate)) {
    // Made while the scene is walked: it lands after every entry the scene's nodes made
    // at that level when they loaded, and is drawn this frame.
    if (!lateEntry) {
      // Judged before the late entry is added, and only once; later frames reuse the answer.
      lateSafe = LateDrawSafe();
      // A pointer to a member of the derived class doesn't convert to a base one by itself, hence
      // the cast. It is valid because the entry's node is this sky box.
      TScene::Instance().AddDrawEntry(this, static_cast<TNodeOp>(&TNode_SkyBox::RenderLate),
                                      kLateDrawLevel);
      lateEntry = true;
    }
    if (lateSafe) return;
  }
  Draw(false);
}

// The late entry stays queued once made, so the conditions of Render are tested again here. With
// the shortcut off or the scene unsuitable, the box was already drawn early and must not be drawn
// twice.
void TNode_SkyBox::RenderLate() {
  if (lateSafe && render::ShortcutOn(render::TShortcut::kSkyLate)) Draw(true);
}

void TNode_SkyBox::Draw(bool late) {
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  if (d.device() == nullptr) return;
  if (render::ShortcutOn(render::TShortcut::kSkyHidden) && HiddenByLaterBox()) return;
  render::TEffectLibrary& fx = render::TEffectLibrary::Instance();
  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  d.SetWorld(world);
  const math::Matrix view = d.GetView();
  math::Matrix centred = view;
  // Row 3 holds the view's translation. Clearing it keeps the eye at the centre of the box
  // wherever the camera moves, and it must happen before the combined matrix is read for the
  // effect.
  centred.m[3][0] = centred.m[3][1] = centred.m[3][2] = 0.0f;
  d.SetView(centred);
  // With wrapping, filtering at a picture's border would mix in the opposite edge and show seams
  // along the box.
  d.SetSamplerState(0, gfx::SS::AddressU, gfx::Address::Clamp);
  d.SetSamplerState(0, gfx::SS::AddressV, gfx::Address::Clamp);

  const render::TEffectRef effect = fx.FindEffect("SkyBox");
  fx.SetMatrix(effect, "mWorldViewProj", d.WorldViewProjection());
  fx.SetVector(effect, "Color", {1, 1, 1, power});
  render::TVertexBufferPool::Instance().BindVertexBuffer(0, vertexBuffer);
  if (late) {
    // The blending techniques are used for any power other than exactly 1.
    fx.Begin(effect, power == 1.0f ? "SkyBoxLate" : "SkyBoxBlendLate");
  } else {
    fx.Begin(effect, power == 1.0f ? "SkyBox" : "SkyBoxBlend");
  }
  while (fx.BeginPass(effect)) {
    for (int side = 0; side < kSideCount; ++side) {
      textures.SetTexture(0, sides[side]);
      // The table maps a side to its face in the buffer: side 2, right, starts at vertex 18, while
      // the left face is stored before it at 12.
      d.DrawPrimitive(gfx::PrimitiveType::TriangleList, kSideStart[side], 2);
    }
    fx.EndPass(effect);
  }
  fx.End(effect);

  // Addressing, view and world are shared device state, so later draws would inherit the clamping
  // and the centred view.
  d.SetSamplerState(0, gfx::SS::AddressU, gfx::Address::Wrap);
  d.SetSamplerState(0, gfx::SS::AddressV, gfx::Address::Wrap);
  d.SetView(view);
  d.SetWorld(math::MatrixIdentity());
}

void TNode_SkyBox::Update(float dt) {
  TNode::Update(dt);
  if (!TScene::Instance().IsPlaying()) return;
  // The power can be changed outside the fade, through its property for one, so the step starts
  // from the present value.
  powerFade.current = power;
  powerFade.Step(dt);
  power = powerFade.current;
}

void TNode_SkyBox::HandleCommand(const char* command, int count, const TCommandParams& params) {
  // A command's fade has to start from the opacity now on screen, not from the value of an earlier
  // step.
  powerFade.current = power;
  if (!powerFade.HandleCommand(command, count, params)) {
    TNode::HandleCommand(command, count, params);
  }
}

void TNode_SkyBox::StoreStartState() {
  // Init calls this too, so power must already be set by then.
  powerFade.current = power;
  powerFade.StoreStartState();
  powerFade.rate = 1;
}

void TNode_SkyBox::RestoreStartState() {
  // The fade's own current value needs no reset, because Update and HandleCommand copy power into
  // it before using it.
  power = powerFade.start;
}

}  // namespace kelvo::scene

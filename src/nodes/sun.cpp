/*
 * Draws a sun as a corona with a row of lens flares, dimmed by how much of the sun is hidden
 * behind the scene. Render takes the direction from the node's rotation, gives up early when the
 * sun is out of view, then draws a proxy mesh inside two occlusion queries and turns their pixel
 * counts into a brightness. Init must have created the queries, proxy, textures and quad that it
 * uses. Commands only set targets and rates; Update moves the colour and power towards them while
 * the scene plays, and Render reads the result.
 */
#include "nodes/sun.h"

#include <cmath>

#include "model/emd_model.h"
#include "nodes/back2d.h"
#include "nodes/sprite_quad.h"
#include "platform/math/matrix.h"
#include "render/render_device.h"
#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"
#include "render/view_camera.h"
#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

namespace {

constexpr float kColorScale = 0.003921569f;  // 1/255
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kSunDistance = 350.0f;
constexpr float kProxySize = 25.0f;
constexpr const char* kFlareFolder = "Data/Textures/Sun/";
constexpr const char* kRotationKeys[3][3] = {
    {"m11", "m12", "m13"}, {"m21", "m22", "m23"}, {"m31", "m32", "m33"}};
constexpr const char* kEditorColorKeys[3] = {"R", "G", "B"};

constexpr TSunFlare kFlares[TNode_Sun::kFlareCount] = {
    {-0.75f, 3, 0.12f, 50, 30, 5}, {-0.25f, 2, 0.17f, 128, 50, 50}, {0.05f, 1, 0.21f, 64, 25, 25},
    {0.5f, 2, 0.17f, 128, 50, 50}, {0.65f, 3, 0.12f, 60, 30, 60},   {0.95f, 1, 0.15f, 50, 20, 35},
};

// A parameter that isn't a number counts as 0.
float Param(const TCommandParams& params, int index) {
  return CommandNumber(params[index]).value_or(0.0f);
}

// Each channel must already be within 0..255, or its extra bits would spill into the next one. The
// callers mask their values for this.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

}  // namespace

void TNode_Sun::Init() {
  TScene& scene = TScene::Instance();
  scene.AddDrawEntry(this, &TNode::Render, kDrawLevel);
  orderKey = kDrawLevel;
  scene.AddToGroup(this, "Sun");
  render::TRenderDevice& device = render::TRenderDevice::Instance();
  for (int& query : queries) query = device.CreateOcclusionQuery();
  proxy = model::TEMDLibrary::Instance().Load("arrow.EMD", "Data/Editor/Meshes/");
  for (float& c : editorColor) c = 0.2f;
  CreateScreenQuad(quad);
  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  for (int i = 0; i < kFlareTextureCount; ++i)
    flareTextureRefs[i] = textures.LoadTexture(flareTextures[i], kFlareFolder);
  Sun_SizeMin = 0.35f;
  Sun_SizeMax = 0.75f;
  nearAngle = 22.0f;
  farAngle = 35.0f;
  sun_color[0] = 230 / 255.0f;
  sun_color[1] = 180 / 255.0f;
  sun_color[2] = 55 / 255.0f;
  sun_color[3] = 1;
  sun_pow = 1.0f;
  for (int i = 0; i < kFlareCount; ++i) flares[i] = kFlares[i];
  flareCount = kFlareCount;
  StoreStartState();  // nothing eases before a command
}

// Only the rotation and the editor colour are stored. Sizes, angles, sun colour and power start
// from the values set in Init.
void TNode_Sun::SaveProperties(TSceneWriter& writer) {
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col)
      writer.WriteFloat(kRotationKeys[row][col], rotation.m[row][col]);
  }
  for (int i = 0; i < 3; ++i) writer.WriteFloat(kEditorColorKeys[i], editorColor[i]);
}

void TNode_Sun::LoadProperties(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      ReadFloat(properties, kRotationKeys[row][col], &rotation.m[row][col]);
    }
  }
  for (int i = 0; i < 3; ++i) ReadFloat(properties, kEditorColorKeys[i], &editorColor[i]);
}

float TNode_Sun::OffAxisAngle(const math::Vec3& view_direction) {
  const float across = std::sqrt(view_direction.x * view_direction.x +
                                 view_direction.y * view_direction.y);
  // The sign of z carries over to the result: (10, 0, 10) gives 45 degrees and (10, 0, -10) gives
  // -45, which Render rejects.
  return std::atan(across / view_direction.z) * kDegreesPerRadian;
}

float TNode_Sun::CoronaSize(float angle) const {
  float size = Sun_SizeMin;
  // Sun_SizeMax is added on top of the minimum and is not an upper limit. With the values from
  // Init the size is 1.10 at 0 degrees, 0.725 at 11, and 0.35 from 22 on.
  if (angle >= 0 && angle < nearAngle) size += Sun_SizeMax * (nearAngle - angle) / nearAngle;
  return size;
}

void TNode_Sun::Render() {
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  if (d.device() == nullptr) return;
  const math::Vec3 direction{rotation.m[1][0], rotation.m[1][1], rotation.m[1][2]};
  const math::Vec3 s = direction * kSunDistance;
  math::Matrix viewTurn = d.GetView();
  // Without the camera's position the sun depends on the viewing direction alone, so moving
  // through the scene never brings it closer.
  viewTurn.m[3][0] = viewTurn.m[3][1] = viewTurn.m[3][2] = 0.0f;
  const math::Vec3 v = math::Vec3TransformNormal(s, viewTurn);
  const float angle = OffAxisAngle(v);
  // Behind the viewer (negative), too far off the axis, or no direction at all. The far
  // angle is for a 4:3 view; a wider or taller screen shows more before its corners.
  const render::TViewCamera& camera = render::TViewCamera::Instance();
  // The negated form also rejects a NaN angle, which a zero direction produces.
  if (!(angle >= 0 && angle <= farAngle + camera.CornerWidening())) return;

  if (model::TEMDModel* mesh = model::TEMDLibrary::Instance().Get(proxy)) {
    const math::Vec3 eye = TScene::Instance().CameraPose().eye;
    mesh->SetSize(kProxySize);
    mesh->SetRotation(rotation);
    // The proxy travels with the eye, so its distance stays at 350 units and its size on screen
    // doesn't depend on where the camera is.
    mesh->SetPosition(eye.x + s.x, eye.y + s.y, eye.z + s.z);
    // Queries 0 and 1 form one pair, 2 and 3 the other. The first of a pair counts all pixels of
    // the proxy, the second those that pass the depth test.
    const int a = queries[2 * queryPair], b = queries[2 * queryPair + 1];
    // The plain draw sets the mesh's own alpha reference; what follows expects the frame's.
    uint32_t alphaRef = 0;
    d.device()->GetRenderState(gfx::RS::AlphaRef, &alphaRef);
    // No depth test for the total count. With depth and colour writes off as well, the proxy
    // leaves no trace in the picture.
    d.SetRenderState(gfx::RS::ZEnable, 0);
    d.SetRenderState(gfx::RS::ZWriteEnable, 0);
    d.SetRenderState(gfx::RS::ColorWriteEnable, 0);
    d.BeginQuery(a);
    mesh->DrawPlain();
    d.EndQuery(a);
    // The same mesh again, now tested against the depth of what was drawn before it.
    d.SetRenderState(gfx::RS::ZEnable, 1);
    d.BeginQuery(b);
    mesh->DrawPlain();
    d.EndQuery(b);
    d.SetRenderState(gfx::RS::ZWriteEnable, 1);
    // 15 sets the bits of all four colour channels.
    d.SetRenderState(gfx::RS::ColorWriteEnable, 15);
    d.SetRenderState(gfx::RS::AlphaRef, alphaRef);
  }
  // Switching before the read fetches the pair issued by an earlier Render rather than the one
  // just issued, so the brightness lags behind the picture.
  queryPair = 1 - queryPair;
  d.ReadQuery(queries[2 * queryPair], &totalPixels);
  d.ReadQuery(queries[2 * queryPair + 1], &visiblePixels);
  // With 200 of 800 pixels visible and sun_pow 1, k is 0.25. A total of 0 would divide by zero, so
  // full power is used.
  const float k = totalPixels == 0 ? sun_pow
                                   : sun_pow * static_cast<float>(visiblePixels) /
                                         static_cast<float>(totalPixels);

  d.SetRenderState(gfx::RS::AlphaBlendEnable, 1);
  d.SetRenderState(gfx::RS::ZEnable, 0);
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  pool.BindVertexBuffer(0, quad);

  const math::Vec4 clip = math::Vec3Transform(s, viewTurn * d.GetProjection());
  // Maps -1..1 to 0..1 of the screen, with y flipped because it grows downwards there: 0.5 in both
  // becomes px 0.75 and py 0.25.
  const float px = (clip.x / clip.w + 1) * 0.5f;
  const float py = (1 - clip.y / clip.w) * 0.5f;
  const float size = CoronaSize(angle);
  // Sizes are for a 4:3 screen; the screen's shape keeps the sprites round.
  const render::TScreenScale shape = camera.scale();
  const uint32_t corona = Argb(LowByte(sun_color[3] * k * 255), LowByte(sun_color[0] * k * 255),
                               LowByte(sun_color[1] * k * 255), LowByte(sun_color[2] * k * 255));
  textures.SetTexture(0, flareTextureRefs[0]);
  // The width is 0.75 of the height in screen fractions, which is square on a 4:3 screen. Half of
  // each is subtracted to centre the quad on the sun.
  pool.FillScreenQuad(quad, px - 0.375f * size * shape.x, py - 0.5f * size * shape.y,
                      0.75f * size * shape.x, size * shape.y, corona, 0, 0, 1, 1, 0.75f);
  d.DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);

  const float l = px - 0.5f, kk = py - 0.5f;
  float axis = std::atan(kk / l) * kDegreesPerRadian;
  // atan covers only the right half of the circle, so the left half is turned by 180 degrees. A
  // sun at l = -0.2, kk = 0.2 gives -45, then 135.
  if (l < 0) axis += 180;
  if (l > 0 && kk < 0) axis += 360;
  const float radians = axis / kDegreesPerRadian;
  const float dist = std::sqrt(l * l + kk * kk);
  const uint32_t alpha = LowByte(k * 255);
  for (int i = 0; i < flareCount; ++i) {
    const TSunFlare& e = flares[i];
    // Flares lie on the line through the sun and the screen centre. For a sun at px 0.7, py 0.5,
    // position 0.5 gives cx 0.4, across the centre, and -0.25 gives 0.55, on the sun's side.
    const float cx = 0.5f - std::cos(radians) * dist * e.position;
    const float cy = 0.5f - std::sin(radians) * dist * e.position;
    pool.FillScreenQuad(quad, cx - 0.375f * e.size * shape.x, cy - 0.5f * e.size * shape.y,
                        0.75f * e.size * shape.x, e.size * shape.y,
                        Argb(alpha, static_cast<uint32_t>(e.red) & 0xFFu,
                             static_cast<uint32_t>(e.green) & 0xFFu,
                             static_cast<uint32_t>(e.blue) & 0xFFu),
                        0, 0, 1, 1, 0.75f);
    // An index outside the table falls back to texture 0, the corona's.
    const int texture = e.texture >= 0 && e.texture < kFlareTextureCount ? e.texture : 0;
    textures.SetTexture(0, flareTextureRefs[texture]);
    d.DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
  }
  // Blending and depth testing go back to what the next draws expect.
  d.SetRenderState(gfx::RS::AlphaBlendEnable, 0);
  d.SetRenderState(gfx::RS::ZEnable, 1);
}

void TNode_Sun::Update(float dt) {
  TNode::Update(dt);
  if (!TScene::Instance().IsPlaying()) return;
  for (int i = 0; i < 3; ++i) {
    // sun_color itself is the live value; of colorFade only the target and rate are used here.
    sun_color[i] = Approach(sun_color[i], colorFade[i].target, colorFade[i].rate, dt);
  }
  sun_pow = Approach(sun_pow, powFade.target, powFade.rate, dt);
}

void TNode_Sun::HandleCommand(const char* command, int count, const TCommandParams& params) {
  if (IsCommand(command, "setColor")) {
    // Too few parameters drop the command; it isn't passed on to the base.
    if (count < 4) return;
    const float seconds = Param(params, 3);
    for (int i = 0; i < 3; ++i) {
      TFadeValue& fade = colorFade[i];
      fade.target = Param(params, i) * kColorScale;
      // Giving each channel its own rate makes all three arrive together: from 0.2 to 1.0 in 4
      // seconds is 0.2 per second. Without a positive time the rate is 1 per second.
      fade.rate = seconds > 0 ? std::fabs(fade.target - sun_color[i]) / seconds : 1.0f;
    }
    return;
  }
  // The power fade has to begin at the value now shown. What it doesn't recognise goes to the
  // base.
  powFade.current = sun_pow;
  if (!powFade.HandleCommand(command, count, params)) TNode::HandleCommand(command, count, params);
}

// Also called at the end of Init, after the colour and power are set, since it records them as the
// start values.
void TNode_Sun::StoreStartState() {
  for (int i = 0; i < 3; ++i) {
    colorFade[i].current = sun_color[i];
    colorFade[i].StoreStartState();
    colorFade[i].rate = 1;
  }
  powFade.current = sun_pow;
  powFade.StoreStartState();
  powFade.rate = 1;
}

void TNode_Sun::RestoreStartState() {
  // Puts back the recorded values directly, without easing.
  for (int i = 0; i < 3; ++i) sun_color[i] = colorFade[i].start;
  sun_pow = powFade.start;
}

}  // namespace kelvo::scene

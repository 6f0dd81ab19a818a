/*
 * Draws a set of camera-facing squares that share one texture and one overall power. The boards
 * come from LoadProperties, which also sizes the vertex buffer; Render then rebuilds the vertices
 * on the CPU at each draw, since both the camera and the power can change. Commands set a target
 * and a rate, and Update moves overallPower towards the target while the scene plays. That power
 * is multiplied into the vertex colours, so a fade needs no effect parameter.
 */
#include "nodes/billboards.h"

#include <tinyxml2.h>

#include <array>
#include <cmath>

#include "nodes/sprite_quad.h"
#include "render/effect_library.h"
#include "render/render_device.h"
#include "render/vertex_buffer_pool.h"
#include "scene/commands.h"
#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

namespace {

float ParamOrZero(const char* param) {
  return CommandNumber(param).value_or(0.0f);
}

// "appear" and "vanish" run at one unit per T seconds whatever the distance.
void SetUnitFade(float target, float seconds, float* targetPower, float* rate) {
  *targetPower = target;
  *rate = seconds > 0 ? 1.0f / seconds : 1.0f;
}

void LoadBillBoardTexture(const char* name, render::TTextureRef* texture) {
  *texture = render::TTextureLibrary::Instance().LoadTexture(name, "Data/Textures/");
}

}  // namespace

void TNode_BillBoards::Init() {
  TScene::Instance().AddDrawEntry(this, &TNode::Render, 11);
  orderKey = 11;
  CopyText(TexName, kTexNameCapacity, "particle.jpg");
  LoadBillBoardTexture(TexName, &texture);
  bLockYAxis = bUseAlpha = bUseFog = false;
  overallPower = targetPower = powerRate = 1.0f;
  init_overall_power = 1.0f;
  fog_dist = 50.0f;
  fog_begin = 25.0f;
}

void TNode_BillBoards::SaveProperties(TSceneWriter& writer) {
  writer.WriteBool("bLockYAxis", bLockYAxis);
  writer.WriteBool("bUseAlpha", bUseAlpha);
  writer.WriteText("TexName", TexName);
  writer.WriteFloat("init_overall_power", init_overall_power);
  for (const TBillBoard& board : billboards) {
    writer.Open("BillBoard");
    writer.WriteFloat("x", board.x);
    writer.WriteFloat("y", board.y);
    writer.WriteFloat("z", board.z);
    writer.WriteFloat("size", board.size);
    writer.WriteFloat("power", board.power);
    writer.Close("BillBoard");
  }
}

void TNode_BillBoards::LoadProperties(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  ReadBool(properties, "bLockYAxis", &bLockYAxis);
  ReadBool(properties, "bUseAlpha", &bUseAlpha);
  ReadText(properties, "TexName", TexName, kTexNameCapacity);
  ReadFloat(properties, "init_overall_power", &init_overall_power);
  // Loading again replaces the boards instead of adding to them.
  billboards.clear();
  // One record carried from element to element: a missing key keeps the previous value.
  TBillBoard board;
  for (const tinyxml2::XMLElement* element = properties->FirstChildElement("BillBoard");
       element != nullptr; element = element->NextSiblingElement("BillBoard")) {
    ReadFloat(element, "x", &board.x);
    ReadFloat(element, "y", &board.y);
    ReadFloat(element, "z", &board.z);
    ReadFloat(element, "size", &board.size);
    ReadFloat(element, "power", &board.power);
    billboards.push_back(board);
  }
  if (!billboards.empty()) {
    render::TVertexBufferPool& buffers = render::TVertexBufferPool::Instance();
    buffers.CreateVertexBuffer(vertexBuffer, buffers.LayoutLit,
                               static_cast<uint32_t>(6 * billboards.size()));
    bufferBillboards = billboards.size();
  }
  // Comes after TexName has been read, and takes the place of the default picture from Init.
  LoadBillBoardTexture(TexName, &texture);
}

void TNode_BillBoards::Update(float dt) {
  TNode::Update(dt);
  if (TScene::Instance().IsPlaying()) {
    overallPower = Approach(overallPower, targetPower, powerRate, dt);
  }
}

void TNode_BillBoards::HandleCommand(const char* command, int count, const TCommandParams& params) {
  if (IsCommand(command, "appear") || IsCommand(command, "vanish")) {
    const float target = IsCommand(command, "appear") ? 1.0f : 0.0f;
    // Without a time the command still counts as handled but changes nothing. A time of 2 seconds
    // gives a rate of 0.5 per second, so vanishing from 0.5 takes one second.
    if (count >= 1) SetUnitFade(target, ParamOrZero(params[0]), &targetPower, &powerRate);
    return;
  }
  if (IsCommand(command, "setPower")) {
    if (count < 2) return;
    const float target = ParamOrZero(params[0]);
    const float seconds = ParamOrZero(params[1]);
    targetPower = target;
    // Distance over time, so the fade ends when asked: from 1 to 0.25 in 3 seconds is 0.25 per
    // second. Without a positive time the rate is one unit per second.
    powerRate = seconds > 0 ? std::fabs(target - overallPower) / seconds : 1.0f;
    return;
  }
  TNode::HandleCommand(command, count, params);
}

void TNode_BillBoards::StoreStartState() {
  overallPower = init_overall_power;
  targetPower = init_overall_power;
}

void TNode_BillBoards::RestoreStartState() {
  overallPower = init_overall_power;
  SetShown(true);
}

math::Matrix TNode_BillBoards::Orientation(const math::Matrix& inverseView,
                                           float yawDegrees) const {
  // With the flag set the boards take the camera's full rotation, pitch included; without it they
  // stay upright and follow the yaw alone. The translation is cleared because WriteVertices adds
  // the board's centre itself.
  if (bLockYAxis) {
    math::Matrix o = inverseView;
    o.m[3][0] = o.m[3][1] = o.m[3][2] = 0;
    return o;
  }
  const float yaw = yawDegrees * 0.017453292f;
  // Yaw 0 looks along +x and 90 degrees along +z. The direction is level, so it cannot line up
  // with the up vector, and inverting this view matrix gives the turn the boards need.
  const math::Matrix look =
      math::MatrixLookAtLH({0, 0, 0}, {std::cos(yaw), 0, std::sin(yaw)}, {0, 1, 0});
  math::Matrix o;
  if (!math::MatrixInverse(look, &o)) return math::MatrixIdentity();
  return o;
}

void TNode_BillBoards::WriteVertices(TVertex* out, const math::Matrix& orientation) const {
  for (const TBillBoard& board : billboards) {
    // Board positions are relative to the node and turn with it, while the way a board faces comes
    // from orientation alone.
    const math::Vec3 c = math::Vec3TransformCoord({board.x, board.y, board.z}, rotation) + position;
    const float half = board.size * 0.5f;
    // Scaling x and y but not z keeps the normal, which starts along z, at length 1.
    const math::Matrix s = math::MatrixScaling(half, half, 1) * orientation;
    // The same value fills alpha and colour, so a fade dims both; two powers of 1 give 0xFFFFFFFF.
    const uint32_t k = LowByte(board.power * overallPower * 255.0f);
    const uint32_t colour = k << 24 | k << 16 | k << 8 | k;
    const math::Vec3 normal = math::Vec3TransformNormal({0, 0, 1}, s);
    for (const TSpriteCorner& corner : kSpriteQuad) {
      *out++ = {math::Vec3TransformCoord({corner.x, corner.y, 0}, s) + c, normal, colour,
                corner.u, corner.v};
    }
  }
}

const char* TNode_BillBoards::Technique() const {
  if (bUseFog) return bUseAlpha ? "BillBoardFoggedAlpha" : "BillBoardFoggedBlend";
  return bUseAlpha ? "BillBoardAlpha" : "BillBoardBlend";
}

void TNode_BillBoards::Render() {
  if (billboards.empty()) return;
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  render::TVertexBufferPool& buffers = render::TVertexBufferPool::Instance();
  if (d.device() == nullptr) return;
  // WriteVertices has no bounds check, so the buffer must fit the current number of boards, at six
  // vertices for each, before it is locked.
  if (bufferBillboards != billboards.size() || !buffers.IsCreated(vertexBuffer)) {
    buffers.CreateVertexBuffer(vertexBuffer, buffers.LayoutLit,
                               static_cast<uint32_t>(6 * billboards.size()));
    bufferBillboards = billboards.size();
  }
  auto* vertices = static_cast<TVertex*>(buffers.LockVertexBuffer(vertexBuffer));
  if (vertices == nullptr) return;
  WriteVertices(vertices, Orientation(d.GetInverseView(), TScene::Instance().CameraPose().yaw));
  buffers.UnlockVertexBuffer(vertexBuffer);
  buffers.BindVertexBuffer(0, vertexBuffer);
  render::TTextureLibrary::Instance().SetTexture(0, texture);

  render::TEffectLibrary& fx = render::TEffectLibrary::Instance();
  const render::TEffectRef effect = fx.FindEffect("BillBoards");
  if (effect.index < 0) return;
  math::Matrix frame = rotation;
  frame.m[3][0] = position.x;
  frame.m[3][1] = position.y;
  frame.m[3][2] = position.z;
  fx.SetMatrix(effect, "matWorldViewProj", d.WorldViewProjection());
  fx.SetMatrix(effect, "mView", frame * d.GetView());
  fx.SetFloat(effect, "fog_dist", fog_dist);
  fx.SetFloat(effect, "fog_begin", fog_begin);
  // Declared before Begin, so it is destroyed after End, when the function returns.
  const TSavedSpriteStates saved(d.device());
  fx.Begin(effect, Technique());
  while (fx.BeginPass(effect)) {
    d.DrawPrimitive(gfx::PrimitiveType::TriangleList, 0,
                    2 * static_cast<uint32_t>(billboards.size()));
    fx.EndPass(effect);
  }
  fx.End(effect);
}

}  // namespace kelvo::scene

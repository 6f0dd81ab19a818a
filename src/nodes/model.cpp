/*
 * Places, fades, animates and draws a mesh that may be shared with other nodes. The node keeps a
 * file name, folder and slot instead of a pointer and asks the library for the mesh when it needs
 * it. Update turns position, rotation and size into a world matrix and box kept in the node, and
 * moves colour and alpha towards the targets set by commands. DrawWithEffect then writes this
 * node's state into the shared mesh just before drawing. The mesh must be loaded before the graph,
 * since LoadGraph gives up without one.
 */
#include "nodes/model.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "model/anim_graph.h"
#include "model/anim_loader.h"
#include "model/emd_model.h"
#include "render/effect_library.h"
#include "render/render_device.h"
#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

namespace {

constexpr float kColorScale = 0.003921569f;  // 1/255
// Alpha below this skips the draw altogether, in the frame pass and the glow-source pass alike.
constexpr float kMinDrawnAlpha = 0.05f;
constexpr const char* kGraphFolder = "Data/Meshes/";
constexpr const char* kRotationKeys[3][3] = {
    {"m11", "m12", "m13"}, {"m21", "m22", "m23"}, {"m31", "m32", "m33"}};

TNodeOp ZPassOp() {
  return static_cast<TNodeOp>(&TNode_Model::RenderZPass);
}

// Gives the change per second that covers the distance in the time asked: from 1 to 0 in 2 seconds
// is 0.5. A time of zero or less would divide badly, so it yields a rate of 1 instead.
float RateFor(float target, float current, float seconds) {
  return seconds > 0 ? std::fabs(target - current) / seconds : 1.0f;
}

// Text that is not a number counts as 0. The index is not checked, so callers test the parameter
// count first.
float Param(const TCommandParams& params, int index) {
  return CommandNumber(params[index]).value_or(0.0f);
}

// The context is the node pointer that LoadGraph registered, so the cast must name the same type
// as was passed there.
void RelayGraphEvent(void* context, const model::TAnimEventParams& params, int /*count*/) {
  static_cast<const TNode_Model*>(context)->RelayEvent(params);
}

model::TModelHandle HandleOf(const char* file, const char* folder, int slot) {
  model::TModelHandle handle;
  CopyText(handle.file_name, sizeof handle.file_name, file);
  CopyText(handle.directory, sizeof handle.directory, folder);
  handle.slot = slot;
  return handle;
}

// The camera eye for "view_position"; the process-wide pose when the scene has none.
math::Vec3 CameraEye() {
  return TScene::Instance().CameraPose().eye;
}

void SetEffectParameters(const render::TEffectRef& effect, const TNode_Model& node,
                         const model::TEMDModel& model) {
  render::TEffectLibrary& effects = render::TEffectLibrary::Instance();
  render::TRenderDevice& device = render::TRenderDevice::Instance();
  const float color[4] = {node.R, node.G, node.B, node.Alpha};
  effects.SetFloatArray(effect, "Color", color, 4);
  const math::Vec3 eye = CameraEye();
  const float view[4] = {eye.x, eye.y, eye.z, 1.0f};
  effects.SetFloatArray(effect, "view_position", view, 4);
  // The device works out the combined matrix from its current world, so the world must be set
  // before WorldViewProjection is read. It goes back to identity at the end so that later drawing
  // does not inherit this model's place.
  device.SetWorld(model.world);
  effects.SetMatrix(effect, "matWorldViewProj", device.WorldViewProjection());
  // This is the node's rotation alone, without size or position, unlike mWorld.
  effects.SetMatrix(effect, "mRot", node.rotation);
  effects.SetMatrix(effect, "mWorld", model.world);
  effects.SetMatrix(effect, "mView", device.GetView());
  effects.SetMatrix(effect, "mInvView", device.GetInverseView());
  device.SetWorld(math::MatrixIdentity());
}

// The named effect, or "Single" when it is missing or the device lacks vertex shader 2.0.
render::TEffectRef ChooseEffect(const char* name) {
  const render::TEffectLibrary& effects = render::TEffectLibrary::Instance();
  render::TEffectRef effect = effects.FindEffect(name);
  if (effect.index < 0 || !render::TRenderDevice::Instance().VertexShaderAtLeast(2, 0)) {
    effect = effects.FindEffect("Single");
  }
  return effect;
}

}  // namespace

// These are defined here because the header only forward-declares TAnimGraph, and unique_ptr needs
// the full type to delete it.
TNode_Model::GraphSlot::GraphSlot() = default;
TNode_Model::GraphSlot::~GraphSlot() = default;
TNode_Model::GraphSlot::GraphSlot(const GraphSlot& /*other*/) {}
// Assignment drops the graph already held and does not take the other one, so two nodes never own
// the same graph. Self-assignment keeps it.
TNode_Model::GraphSlot& TNode_Model::GraphSlot::operator=(const GraphSlot& other) {
  if (this != &other) graph.reset();
  return *this;
}

void TNode_Model::Init() {
  TScene& scene = TScene::Instance();
  // Both entries belong to this node and Release takes both away. Only the Render entry moves with
  // drawLevel; the depth entry stays at kGlowSourceLevel.
  scene.AddDrawEntry(this, &TNode::Render, kBaseDrawLevel);
  scene.AddDrawEntry(this, ZPassOp(), kGlowSourceLevel);
  scene.AddToGroup(this, "Model");
  R = G = B = 1;
  Alpha = 1;
  AlphaRef = 0.1f;
  drawLevel = 0;
  CopyText(effectName, kEffectCapacity, "Single");
  animGraphName[0] = '\0';
  graph_.graph.reset();
  targetAlpha = Alpha;
  alphaRate = 1;
  // The editor's placeholder mesh until the scene names one.
  CopyText(fileName, kNameCapacity, "Sphere.EMD");
  CopyText(directory, kNameCapacity, "Data/Editor/Meshes/");
  LoadModel();
  changeCounter = 2;
}

// The level is part of the draw entry, so the entry is removed and added again. An offset of 3
// gives level 4, and the saturating sum keeps an extreme offset from overflowing.
void TNode_Model::SetDrawLevel(int offset) {
  drawLevel = offset;
  TScene& scene = TScene::Instance();
  scene.RemoveDrawEntry(this, &TNode::Render);
  scene.AddDrawEntry(this, &TNode::Render, SaturatingAdd(kBaseDrawLevel, drawLevel));
}

// The lookup is made afresh on each call, so the result should not be stored. Callers must handle
// null.
model::TEMDModel* TNode_Model::GetModel() const {
  return model::TEMDLibrary::Instance().Get(HandleOf(fileName, directory, slot));
}

void TNode_Model::LoadModel() {
  const model::TModelHandle handle = model::TEMDLibrary::Instance().Load(fileName, directory);
  slot = handle.slot;
}

// The old graph goes first, so a missing mesh or an empty name leaves the node with none. That is
// why users of graph_ test for null.
void TNode_Model::LoadGraph() {
  graph_.graph.reset();
  model::TEMDModel* mesh = GetModel();
  if (mesh == nullptr || animGraphName[0] == '\0') return;
  graph_.graph = std::make_unique<model::TAnimGraph>();
  model::TAnimGraph& graph = *graph_.graph;
  graph.Clear();
  // The handler keeps a bare pointer to this node. The graph is owned by the node, so it does not
  // outlive that pointer.
  graph.AddHandler(this, "command", &RelayGraphEvent);
  model::TAnimLoader::Instance().LoadGraph(animGraphName, kGraphFolder, graph);
  mesh->BindAnimation(&graph);
  // The model is shared: the graph is bound again for each draw.
  mesh->BindAnimation(nullptr);
}

void TNode_Model::LoadProperties(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      ReadFloat(properties, kRotationKeys[row][col], &rotation.m[row][col]);
    }
  }
  ReadText(properties, "FileName", fileName, kNameCapacity);
  // This replaces the editor folder set by Init before the read, so a scene that gives only a file
  // name looks in the normal mesh folder.
  CopyText(directory, kNameCapacity, "Data/Meshes/");
  ReadText(properties, "Path", directory, kNameCapacity);
  LoadModel();
  ReadText(properties, "AnimGraphName", animGraphName, kNameCapacity);
  LoadGraph();
  ReadText(properties, "Techique", effectName, kEffectCapacity);
  ReadFloat(properties, "R", &R);
  ReadFloat(properties, "G", &G);
  ReadFloat(properties, "B", &B);
  ReadFloat(properties, "Alpha", &Alpha);
  ReadFloat(properties, "AlphaRef", &AlphaRef);
  // Starting from the current offset keeps it when the document has none. SetDrawLevel must do the
  // storing, because writing the field alone would leave the draw entry at its old level.
  int offset = drawLevel;
  ReadInt(properties, "drawLevel", &offset);
  SetDrawLevel(offset);
  changeCounter = 2;
}

// The keys must stay spelled exactly as in LoadProperties, or saved scenes lose those values.
// drawLevel is saved as the offset, without the base level.
void TNode_Model::SaveProperties(TSceneWriter& writer) {
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col)
      writer.WriteFloat(kRotationKeys[row][col], rotation.m[row][col]);
  }
  writer.WriteText("FileName", fileName);
  writer.WriteText("Path", directory);
  writer.WriteText("AnimGraphName", animGraphName);
  writer.WriteText("Techique", effectName);
  writer.WriteFloat("R", R);
  writer.WriteFloat("G", G);
  writer.WriteFloat("B", B);
  writer.WriteFloat("Alpha", Alpha);
  writer.WriteFloat("AlphaRef", AlphaRef);
  writer.WriteInt("drawLevel", drawLevel);
}

// Rotates the eight corners of the mesh box and takes the smallest and largest coordinates, giving
// an upright box that encloses the turned one. Bits 0, 1 and 2 of the counter choose the high or
// low x, y and z, so corner 5 is high x, low y, high z.
void TNode_Model::StoreBox(const model::TEMDModel& mesh) {
  const math::Vec3 hi = mesh.half_max;
  const math::Vec3 lo = mesh.half_min;
  math::Vec3 boxMin{};
  math::Vec3 boxMax{};
  for (int i = 0; i < 8; ++i) {
    const math::Vec3 corner{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    const math::Vec3 p = math::Vec3TransformNormal(corner, rotation);
    boxMin = i == 0 ? p
                    : math::Vec3{std::min(boxMin.x, p.x), std::min(boxMin.y, p.y),
                                 std::min(boxMin.z, p.z)};
    boxMax = i == 0 ? p
                    : math::Vec3{std::max(boxMax.x, p.x), std::max(boxMax.y, p.y),
                                 std::max(boxMax.z, p.z)};
  }
  // bounds is relative to the node and runs max, min for each axis, while boxCorners below adds
  // the position and is in world space.
  const float box[6] = {boxMax.x, boxMin.x, boxMax.y, boxMin.y, boxMax.z, boxMin.z};
  std::copy(box, box + 6, bounds);
  for (int i = 0; i < 8; ++i) {
    boxCorners[i][0] = ((i & 1) ? boxMax.x : boxMin.x) + position.x;
    boxCorners[i][1] = ((i & 2) ? boxMax.y : boxMin.y) + position.y;
    boxCorners[i][2] = ((i & 4) ? boxMax.z : boxMin.z) + position.z;
  }
}

// UpdateWorld has to run before mesh->world is read. The result is copied into the node because
// the next node using the same mesh overwrites it. Only scale.x counts, so the size is uniform.
void TNode_Model::ApplyPlacement() {
  model::TEMDModel* mesh = GetModel();
  if (mesh == nullptr) return;
  mesh->SetSize(scale.x);
  mesh->SetRotation(rotation);
  mesh->SetPosition(position.x, position.y, position.z);
  mesh->UpdateWorld();
  world = mesh->world;
  StoreBox(*mesh);
}

void TNode_Model::Update(float dt) {
  // Placement is worked out only while changeCounter is above zero. Code that moves, turns or
  // resizes the node must raise it, or the matrix and box stay old.
  if (changeCounter > 0) ApplyPlacement();
  TNode::Update(dt);
  if (TScene::Instance().IsPlaying()) {
    Alpha = Approach(Alpha, targetAlpha, alphaRate, dt);
    R = Approach(R, targetR, rateR, dt);
    G = Approach(G, targetG, rateG, dt);
    B = Approach(B, targetB, rateB, dt);
  }
  if (graph_.get() != nullptr) graph_.get()->Update(dt);
}

// A known command with too few parameters is dropped here and does not reach the base class. Times
// come last and are in seconds.
void TNode_Model::HandleCommand(const char* command, int count, const TCommandParams& params) {
  const auto fadeTo = [this](float target, float seconds) {
    targetAlpha = target;
    alphaRate = RateFor(target, Alpha, seconds);
  };
  if (IsCommand(command, "appear")) {
    if (count >= 1) fadeTo(1.0f, Param(params, 0));
  } else if (IsCommand(command, "vanish")) {
    if (count >= 1) fadeTo(0.0f, Param(params, 0));
  } else if (IsCommand(command, "setPower")) {
    if (count >= 2) fadeTo(Param(params, 0), Param(params, 1));
  } else if (IsCommand(command, "setColor")) {
    if (count < 4) return;
    const float seconds = Param(params, 3);
    // Colours arrive as 0 to 255 and are kept as 0 to 1, so 128 becomes about 0.502. Alpha in
    // "setPower" is not scaled.
    targetR = Param(params, 0) * kColorScale;
    targetG = Param(params, 1) * kColorScale;
    targetB = Param(params, 2) * kColorScale;
    rateR = RateFor(targetR, R, seconds);
    rateG = RateFor(targetG, G, seconds);
    rateB = RateFor(targetB, B, seconds);
  } else if (IsCommand(command, "Link")) {
    if (count >= 1 && graph_.get() != nullptr) graph_.get()->FollowLink(params[0]);
  } else {
    TNode::HandleCommand(command, count, params);
  }
}

// Row 0 is the receiver, row 1 the command, and the arguments start at row 2, hence the shift in
// the loop.
void TNode_Model::RelayEvent(const char (&params)[7][32]) const {
  TAnimationCommand record;
  CopyText(record.target, kAnimCommandTargetCapacity, params[0]);
  CopyText(record.command, kCommandTextCapacity, params[1]);
  for (int i = 0; i < kCommandParamCount; ++i) {
    CopyText(record.params[i], kCommandTextCapacity, params[2 + i]);
  }
  SendAnimationCommand(record);
}

// Targets are set to the current values, so nothing fades when play starts until a command asks
// for it.
void TNode_Model::StoreStartState() {
  startAlpha = targetAlpha = Alpha;
  startR = targetR = R;
  startG = targetG = G;
  startB = targetB = B;
  rateR = rateG = rateB = 1;
  if (graph_.get() != nullptr) graph_.get()->Reset();
}

void TNode_Model::RestoreStartState() {
  Alpha = startAlpha;
  R = startR;
  G = startG;
  B = startB;
  SetShown(true);
  if (graph_.get() != nullptr) graph_.get()->Reset();
}

void TNode_Model::Release() {
  TScene& scene = TScene::Instance();
  scene.RemoveDrawEntry(this, &TNode::Render);
  scene.RemoveDrawEntry(this, ZPassOp());
}

void TNode_Model::DrawWithEffect(const char* name) {
  math::Vec3 corners[8];
  for (int i = 0; i < 8; ++i) corners[i] = {boxCorners[i][0], boxCorners[i][1], boxCorners[i][2]};
  // The box dates from the last placement, so the test needs no mesh lookup. A hidden or nearly
  // clear node leaves the shared mesh untouched.
  if (!render::TRenderDevice::Instance().BoxInFrustum(corners) || Alpha < kMinDrawnAlpha) return;
  model::TEMDModel* mesh = GetModel();
  if (mesh == nullptr) return;
  // The mesh takes its threshold on a 0 to 255 scale, so the default 0.1 becomes 25.5 before the
  // conversion to int.
  mesh->alpha_ref = SaturatingInt(static_cast<double>(AlphaRef) * 255);
  mesh->world = world;
  mesh->BindAnimation(graph_.get());
  const render::TEffectRef effect = ChooseEffect(name);
  SetEffectParameters(effect, *this, *mesh);
  mesh->Draw(effect, "RenderEMD");
  // Unbinding keeps the shared mesh from holding a pointer to a graph that this node may delete.
  mesh->BindAnimation(nullptr);
}

// Must run after the fields are copied, since it reads drawLevel and animGraphName. It gives the
// copy a Render entry and a graph of its own.
void TNode_Model::FinishClone() {
  SetDrawLevel(drawLevel);
  LoadGraph();
  changeCounter = 2;
}

TNode* TNode_Model_Desc::Clone(const TNode& source) const {
  TNode* copy = TNodeDescOf<TNode_Model>::Clone(source);
  if (auto* node = dynamic_cast<TNode_Model*>(copy)) node->FinishClone();
  return copy;
}

}  // namespace kelvo::scene

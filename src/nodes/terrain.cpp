/*
 * Keeps a terrain as a grid of height and material samples, turns it into triangle lists and draws
 * those in several passes of one effect. BuildMesh sorts the triangles by material into solid and
 * blended parts plus one list of the whole surface; RebuildDrawData uploads them and has to run
 * after samples or materials change. Update derives the world matrix and the box corners that both
 * draw entries use for culling. Samples lie row after row, so an index is column + row * NumX
 * throughout. Material 0 is a built-in fallback, and materials from a scene start at 1.
 */
#include "nodes/terrain.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>

#include "media/log.h"
#include "nodes/ambient_light.h"
#include "nodes/direction_light.h"
#include "platform/math/matrix.h"
#include "render/render_device.h"
#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

namespace {
constexpr int kDefaultNum = 18;
constexpr float kDefaultSize = 120.0f;
constexpr const char* kMaterialFolder = "Data/Textures/Terra/";

render::TTextureRef LoadMaterialTexture(const char* name) {
  return render::TTextureLibrary::Instance().LoadTexture(name, kMaterialFolder);
}

// The multiplication copies the shade into red, green and blue: alpha 255 with shade 0x80 gives
// 0xFF808080.
uint32_t VertexColour(uint8_t alpha, uint8_t shade) {
  return static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(shade) * 0x010101u;
}

// The two parts one after the other in one buffer; nothing for no vertices.
void Upload(int& buffer, const std::vector<render::TLitVertex>& first,
            const std::vector<render::TLitVertex>& second) {
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  const size_t count = first.size() + second.size();
  // An existing buffer stays as it is; the triangle counts of 0 keep the draw loops from using it.
  if (count == 0) return;
  pool.CreateVertexBuffer(buffer, pool.LayoutLit, static_cast<uint32_t>(count));
  auto* out = static_cast<render::TLitVertex*>(pool.LockVertexBuffer(buffer));
  if (out == nullptr) return;
  std::copy(first.begin(), first.end(), out);
  // The second part starts right after the first, which is the offset RebuildDrawData records as
  // blendStart.
  std::copy(second.begin(), second.end(), out + first.size());
  pool.UnlockVertexBuffer(buffer);
}

}  // namespace

void TNode_Terra::Init() {
  orderKey = 0;
  TScene::Instance().AddDrawEntry(this, &TNode::Render, 0);
  // A second draw entry, at a level of its own, for the pass that draws only the solid parts with
  // another technique.
  TScene::Instance().AddDrawEntry(this, static_cast<TNodeOp>(&TNode_Terra::RenderZPass),
                                  kGlowSourceLevel);
  // Material 0 must exist before the mesh is built, since MaterialOf sends every unusable index to
  // it.
  materials.assign(1, TMaterial{});
  CopyText(materials[0].name, kMaterialNameCapacity, "Black.bmp");
  materials[0].texture = LoadMaterialTexture(materials[0].name);
  SetGrid(kDefaultNum, kDefaultNum, kDefaultSize, kDefaultSize);
  isFogged = true;
  fgR1 = fgG1 = fgB1 = 0.5f;
  fgDistance = 300.0f;
  RebuildDrawData();
}

// Resizes the grid and keeps the samples both grids share, counted from the top left: going from
// 18 x 18 to 20 x 10 keeps 18 columns of 10 rows. Refused values return false and change nothing.
// Two samples a side are the least that make a cell, which HeightAt relies on. The draw data is
// not rebuilt here; that is left to the caller.
bool TNode_Terra::SetGrid(int numX, int numZ, float newSizeX, float newSizeZ) {
  if (numX < 2 || numZ < 2 || numX > kMaxSamplesPerSide || numZ > kMaxSamplesPerSide) {
    return false;
  }
  if (!std::isfinite(newSizeX) || !std::isfinite(newSizeZ)) return false;
  std::vector<TSample> resized(static_cast<size_t>(numX) * static_cast<size_t>(numZ));
  for (int row = 0; row < std::min(numZ, NumZ); ++row) {
    for (int column = 0; column < std::min(numX, NumX); ++column) {
      // The old and the new grid have different row lengths, so each index uses its own.
      const TSample& old = samples[static_cast<size_t>(column + row * NumX)];
      TSample& sample = resized[static_cast<size_t>(column + row * numX)];
      sample.material = old.material;
      sample.height = old.height;
    }
  }
  // The samples and NumX have to change together, or every index past the first row would be
  // wrong.
  samples.swap(resized);
  NumX = numX;
  NumZ = numZ;
  sizeX = newSizeX;
  sizeZ = newSizeZ;
  PlaceSamples();
  UpdateHeightBounds();
  return true;
}

// Centres the grid on the node's origin: column 0 lies at -sizeX / 2 and row 0 at +sizeZ / 2, with
// rows running towards -z. A terrain of 120 by 120 starts at (-60, 60).
void TNode_Terra::PlaceSamples() {
  const float stepX = StepX();
  const float stepZ = StepZ();
  for (int row = 0; row < NumZ; ++row) {
    for (int column = 0; column < NumX; ++column) {
      TSample& sample = samples[static_cast<size_t>(column + row * NumX)];
      sample.x = static_cast<float>(column) * stepX - sizeX / 2;
      sample.z = sizeZ / 2 - static_cast<float>(row) * stepZ;
      sample.shade = 255;
    }
  }
}

void TNode_Terra::UpdateHeightBounds() {
  if (samples.empty()) return;
  const auto [low, high] =
      std::minmax_element(samples.begin(), samples.end(),
                          [](const TSample& a, const TSample& b) { return a.height < b.height; });
  // highest_ and lowest_ stay in the node's own space for Update to build its box from, while
  // these two bounds entries are overwritten there with world heights.
  highest_ = bounds[2] = high->height;
  lowest_ = bounds[3] = low->height;
}

// Null outside the grid, which lets SampleNormal skip the neighbours an edge sample lacks.
const TNode_Terra::TSample* TNode_Terra::SampleAt(int column, int row) const {
  if (column < 0 || row < 0 || column >= NumX || row >= NumZ) return nullptr;
  return &samples[static_cast<size_t>(column + row * NumX)];
}

// Alternates the diagonal like a chessboard: cells (0, 0) and (1, 1) are cut from the top left,
// (1, 0) and (0, 1) from the bottom left. CellTriangles and HeightAt both ask here, so computed
// heights lie on the drawn triangles.
bool TNode_Terra::CutFromTopLeft(int column, int row) {
  const int p = row + (column % 2 == 0 ? 1 : 0);
  return p % 2 != 0;
}

// All four triangles run clockwise seen from above with +z up the page. Reversing one would turn
// its face downwards.
void TNode_Terra::CellTriangles(int column, int row, TGridPoint out[2][3]) {
  const TGridPoint topLeft{column, row};
  const TGridPoint topRight{column + 1, row};
  const TGridPoint bottomLeft{column, row + 1};
  const TGridPoint bottomRight{column + 1, row + 1};
  if (CutFromTopLeft(column, row)) {
    out[0][0] = topLeft, out[0][1] = topRight, out[0][2] = bottomRight;
    out[1][0] = topLeft, out[1][1] = bottomRight, out[1][2] = bottomLeft;
  } else {
    out[0][0] = bottomLeft, out[0][1] = topLeft, out[0][2] = topRight;
    out[1][0] = bottomLeft, out[1][1] = topRight, out[1][2] = bottomRight;
  }
}

// Adds the cross products of neighbouring edge vectors and normalises the sum. A cross product
// grows with the area it spans, so larger faces weigh more. The order of the neighbours makes flat
// ground point to +y: left (-1, 0, 0) cross up (0, 0, 1) is (0, 1, 0). A corner sample has just
// one usable pair.
math::Vec3 TNode_Terra::SampleNormal(int column, int row) const {
  const TSample* centre = SampleAt(column, row);
  if (centre == nullptr) return {0, 1, 0};
  const math::Vec3 c{centre->x, centre->height, centre->z};
  // Left, up (towards +z), right, down: each pair of neighbours in turn.
  const TSample* around[4] = {SampleAt(column - 1, row), SampleAt(column, row - 1),
                              SampleAt(column + 1, row), SampleAt(column, row + 1)};
  math::Vec3 sum{0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const TSample* a = around[k];
    const TSample* b = around[(k + 1) % 4];
    if (a == nullptr || b == nullptr) continue;
    sum = sum + math::Cross(math::Vec3{a->x, a->height, a->z} - c,
                            math::Vec3{b->x, b->height, b->z} - c);
  }
  const float length = math::Length(sum);
  // The negated test also catches NaN; such a sum cannot be normalised, so the normal points
  // straight up.
  if (!(length > 0) || !std::isfinite(length)) return {0, 1, 0};
  return sum * (1.0f / length);
}

// Takes x and z in the node's own space, as PlaceSamples lays them out, and interpolates within
// the triangle that is drawn there. Points beyond the terrain get the height of the nearest edge.
float TNode_Terra::HeightAt(float x, float z) const {
  if (samples.empty()) return 0;
  const float stepX = StepX();
  const float stepZ = StepZ();
  float fx = stepX != 0 ? (x + sizeX / 2) / stepX : 0;
  float fz = stepZ != 0 ? (sizeZ / 2 - z) / stepZ : 0;
  // The cast to int below needs a finite number; NaN would also pass through clamp unchanged.
  if (!std::isfinite(fx)) fx = 0;
  if (!std::isfinite(fz)) fz = 0;
  fx = std::clamp(fx, 0.0f, static_cast<float>(NumX - 1));
  fz = std::clamp(fz, 0.0f, static_cast<float>(NumZ - 1));
  // A point on the last column belongs to the cell before it: with 18 samples, fx = 17 gives
  // column 16 and u = 1, so column + 1 still exists.
  const int column = std::min(static_cast<int>(fx), NumX - 2);
  const int row = std::min(static_cast<int>(fz), NumZ - 2);
  const float u = fx - static_cast<float>(column);  // towards column + 1
  const float v = fz - static_cast<float>(row);     // towards row + 1
  const auto h = [&](int dc, int dr) { return SampleAt(column + dc, row + dr)->height; };
  // With corner heights tl 0, tr 2 and br 4, the point u = 0.75, v = 0.25 gives 0 + 0.75 * 2 +
  // 0.25 * 2 = 2.
  if (CutFromTopLeft(column, row)) {
    // Triangles (tl, tr, br) above the diagonal u = v, (tl, br, bl) below it.
    if (u >= v) return h(0, 0) + u * (h(1, 0) - h(0, 0)) + v * (h(1, 1) - h(1, 0));
    return h(0, 0) + v * (h(0, 1) - h(0, 0)) + u * (h(1, 1) - h(0, 1));
  }
  // Diagonal from bottom-left to top-right: u + v = 1.
  if (u + v <= 1) return h(0, 0) + u * (h(1, 0) - h(0, 0)) + v * (h(0, 1) - h(0, 0));
  // Measured back from the bottom-right corner. With br 2, bl 1 and tr 3, the point u = 0.5, v =
  // 0.75 gives 2 - 0.5 + 0.25 = 1.75.
  return h(1, 1) + (1 - u) * (h(0, 1) - h(1, 1)) + (1 - v) * (h(1, 0) - h(1, 1));
}

// Only the lookup falls back to 0. The sample keeps its own index, so saving writes back what was
// loaded.
int TNode_Terra::MaterialOf(const TSample& sample) const {
  if (sample.material < 0 || sample.material >= static_cast<int>(materials.size())) return 0;
  return sample.material;
}

render::TLitVertex TNode_Terra::GridVertex(TGridPoint point, uint8_t alpha) const {
  const TSample& sample = samples[static_cast<size_t>(point.column + point.row * NumX)];
  const math::Vec3 n = SampleNormal(point.column, point.row);
  render::TLitVertex v;
  v.x = sample.x;
  v.y = sample.height;
  v.z = sample.z;
  v.nx = n.x;
  v.ny = n.y;
  v.nz = n.z;
  v.colour = VertexColour(alpha, sample.shade);
  // Texture coordinates follow the grid index, not the position, so a larger size stretches the
  // texture with the cells. v is negated because rows run towards -z.
  v.u = static_cast<float>(point.column) * textureScale;
  v.v = -static_cast<float>(point.row) * textureScale;
  return v;
}

// Vertices are not shared: each cell gives two triangles of three vertices to the full list, and
// each triangle also goes to the solid part of one material or to the blend parts of two or three.
TNode_Terra::TMesh TNode_Terra::BuildMesh() const {
  TMesh mesh;
  mesh.materials.resize(materials.size());
  const size_t cells = static_cast<size_t>(NumX - 1) * static_cast<size_t>(NumZ - 1);
  mesh.full.reserve(6 * cells);
  for (int row = 0; row + 1 < NumZ; ++row) {
    for (int column = 0; column + 1 < NumX; ++column) {
      TGridPoint triangles[2][3];
      CellTriangles(column, row, triangles);
      for (const auto& triangle : triangles) {
        int material[3];
        for (int k = 0; k < 3; ++k) {
          material[k] = MaterialOf(
              samples[static_cast<size_t>(triangle[k].column + triangle[k].row * NumX)]);
          mesh.full.push_back(GridVertex(triangle[k], 255));
        }
        if (material[0] == material[1] && material[1] == material[2]) {
          auto& solid = mesh.materials[static_cast<size_t>(material[0])].solid;
          for (int k = 0; k < 3; ++k) solid.push_back(GridVertex(triangle[k], 255));
          continue;
        }
        // Each material of the triangle fades in towards its own corners.
        for (int m = 0; m < 3; ++m) {
          // Skips a material an earlier corner already handled; adding it twice would count its
          // share twice.
          if ((m > 0 && material[m] == material[0]) || (m > 1 && material[m] == material[1])) {
            continue;
          }
          auto& blend = mesh.materials[static_cast<size_t>(material[m])].blend;
          for (int k = 0; k < 3; ++k) {
            blend.push_back(GridVertex(triangle[k], material[k] == material[m] ? 255 : 0));
          }
        }
      }
    }
  }
  return mesh;
}

// Keeps materialDraws_ the same length as materials, because the draw loops use one index for
// both.
void TNode_Terra::RebuildDrawData() {
  const TMesh mesh = BuildMesh();
  materialDraws_.resize(materials.size());
  for (size_t m = 0; m < materials.size(); ++m) {
    const TMesh::TPart& part = mesh.materials[m];
    TMaterialDraw& draw = materialDraws_[m];
    draw.solidTriangles = static_cast<uint32_t>(part.solid.size() / 3);
    draw.blendTriangles = static_cast<uint32_t>(part.blend.size() / 3);
    draw.blendStart = static_cast<uint32_t>(part.solid.size());
    Upload(draw.buffer, part.solid, part.blend);
  }
  fullTriangles_ = static_cast<uint32_t>(mesh.full.size() / 3);
  Upload(fullBuffer_, mesh.full, {});
  UpdateHeightBounds();
  // The world box follows the new heights at the next update.
  changeCounter = std::max(changeCounter, 1);
}

void TNode_Terra::Update(float dt) {
  if (changeCounter > 0) {
    // Only scale.x is used, for all three axes, so the terrain scales uniformly. The translation
    // is written last and is therefore neither scaled nor rotated.
    math::Matrix w = math::MatrixScaling(scale.x, scale.x, scale.x) * rotation;
    w.m[3][0] = position.x;
    w.m[3][1] = position.y;
    w.m[3][2] = position.z;
    world = w;
    // The box keeps at least 5 units above and below, and holds every height.
    const float top = std::max(5.0f, highest_);
    const float bottom = std::min(-5.0f, lowest_);
    math::Vec3 low{0, 0, 0};
    math::Vec3 high{0, 0, 0};
    // The three bits of i choose the sides: i = 5 is +x, bottom, +z. The corners are transformed
    // one by one because a rotated box needs new extents along the world axes.
    for (int i = 0; i < 8; ++i) {
      const math::Vec3 corner{(i & 1) ? sizeX / 2 : -sizeX / 2, (i & 2) ? top : bottom,
                              (i & 4) ? sizeZ / 2 : -sizeZ / 2};
      const math::Vec3 p = math::Vec3TransformCoord(corner, world);
      corners_[i] = p;
      // The first corner replaces the zero start value; otherwise the box would always reach to
      // the world origin.
      low = i == 0 ? p : math::Vec3{std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = i == 0 ? p : math::Vec3{std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    // Stored as high before low for each axis, the order UpdateHeightBounds follows with entries 2
    // and 3.
    const float box[6] = {high.x, low.x, high.y, low.y, high.z, low.z};
    std::copy(box, box + 6, bounds);
  }
  TNode::Update(dt);
}

// Both callers set the device's world matrix first, since the combined matrix is read from the
// device. A missing effect is logged once per terrain, not once per frame.
bool TNode_Terra::SetParameters(const render::TEffectRef& effect) {
  if (effect.index < 0) {
    if (!missingEffectLogged_) {
      TLog::Instance().Write("Terrain %s: effect \"Terra\" is missing; it stays undrawn", GetName());
      missingEffectLogged_ = true;
    }
    return false;
  }
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  render::TEffectLibrary& fx = render::TEffectLibrary::Instance();
  fx.SetMatrix(effect, "matWorldViewProj", d.WorldViewProjection());
  fx.SetMatrix(effect, "mRot", rotation);
  fx.SetMatrix(effect, "mWorldView", world * d.GetView());
  return true;
}

// Draws the triangles whose three corners share a material. Render and RenderZPass use it with
// different techniques, after SetParameters has succeeded.
void TNode_Terra::DrawSolidParts(const render::TEffectRef& effect, const char* technique) {
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  render::TEffectLibrary& fx = render::TEffectLibrary::Instance();
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  fx.Begin(effect, technique);
  while (fx.BeginPass(effect)) {
    for (size_t m = 0; m < materialDraws_.size(); ++m) {
      const TMaterialDraw& draw = materialDraws_[m];
      if (draw.solidTriangles == 0) continue;
      pool.BindVertexBuffer(0, draw.buffer);
      render::TTextureLibrary::Instance().SetTexture(0, materials[m].texture);
      // The texture changes inside an open pass, so the change is committed before the draw.
      fx.CommitChanges(effect);
      d.DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, draw.solidTriangles);
    }
    fx.EndPass(effect);
  }
  fx.End(effect);
}

// Layers the surface: solid parts, then blended seams, then light and optional fog over the whole
// mesh. The order matters, as the later passes work on the colour already there.
void TNode_Terra::Render() {
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  if (d.device() == nullptr) return;
  render::TEffectLibrary& fx = render::TEffectLibrary::Instance();
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  // A terrain wholly outside the view changes nothing on the screen.
  if (!d.BoxInFrustum(corners_)) return;
  // The device's world matrix is shared, so each way out below this point puts it back.
  const math::Matrix saved = d.GetWorld();
  d.SetWorld(world);
  const render::TEffectRef effect = fx.FindEffect("Terra");
  if (!SetParameters(effect)) {
    d.SetWorld(saved);
    return;
  }
  const TNode_AmbientLight* ambient = FirstAmbientLight();
  fx.SetVector(effect, "Ambient",
               ambient != nullptr ? math::Vec4{ambient->R, ambient->G, ambient->B, 1}
                                  : math::Vec4{0.5f, 0.5f, 0.5f, 1});
  fx.SetVector(effect, "FogColor", {fgR1, fgG1, fgB1, 1});
  // A distance of zero or less would divide by zero: everything is then wholly fogged.
  fx.SetFloat(effect, "fgDistance", fgDistance > 0 ? fgDistance : 1e-6f);
  const TDirectionLightSet lights = GatherDirectionLights();
  fx.SetVectorArray(effect, "Dir", lights.dir, kMaxLitDirections);
  fx.SetVectorArray(effect, "DirColor", lights.color, kMaxLitDirections);

  DrawSolidParts(effect, "Terra");

  // Where materials meet, each adds its share by its alpha onto black.
  for (const char* technique : {"TerraBlendBase", "TerraBlend"}) {
    fx.Begin(effect, technique);
    while (fx.BeginPass(effect)) {
      for (size_t m = 0; m < materialDraws_.size(); ++m) {
        const TMaterialDraw& draw = materialDraws_[m];
        if (draw.blendTriangles == 0) continue;
        pool.BindVertexBuffer(0, draw.buffer);
        textures.SetTexture(0, materials[m].texture);
        fx.CommitChanges(effect);
        // Blend triangles sit behind the solid ones in the same buffer, so the draw starts at
        // vertex blendStart.
        d.DrawPrimitive(gfx::PrimitiveType::TriangleList, draw.blendStart, draw.blendTriangles);
      }
      fx.EndPass(effect);
    }
    fx.End(effect);
  }

  if (fullTriangles_ > 0) {
    // These passes cover the full list without a texture, because light and fog do not depend on
    // the material. Fog comes last so that it lies over the lit surface.
    std::vector<const char*> passes{"LightedTerra"};
    if (isFogged) passes.push_back("FogTerra");
    for (const char* technique : passes) {
      pool.BindVertexBuffer(0, fullBuffer_);
      fx.Begin(effect, technique);
      while (fx.BeginPass(effect)) {
        textures.SetTexture(0, render::TTextureRef{});
        fx.CommitChanges(effect);
        d.DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, fullTriangles_);
        fx.EndPass(effect);
      }
      fx.End(effect);
    }
  }
  d.SetWorld(saved);
}

// Runs as its own draw entry, so it repeats the culling and matrix setup. It sets no light or fog
// values.
void TNode_Terra::RenderZPass() {
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  if (d.device() == nullptr || !d.BoxInFrustum(corners_)) return;
  const math::Matrix saved = d.GetWorld();
  d.SetWorld(world);
  const render::TEffectRef effect = render::TEffectLibrary::Instance().FindEffect("Terra");
  if (SetParameters(effect)) DrawSolidParts(effect, "TerraZPass");
  d.SetWorld(saved);
}

void TNode_Terra::ReadMaterials(const tinyxml2::XMLElement* properties) {
  // Drops the materials of an earlier load but keeps the fallback, so the first "Material" element
  // gets index 1.
  materials.resize(1);
  for (const tinyxml2::XMLElement* element = properties->FirstChildElement("Material");
       element != nullptr; element = element->NextSiblingElement("Material")) {
    if (static_cast<int>(materials.size()) >= kMaxMaterials) {
      TLog::Instance().Write("Terrain %s: more than %d materials; the rest are ignored", GetName(),
                             kMaxMaterials - 1);
      break;
    }
    TMaterial material;
    // An element without a name still takes a place in the list; skipping it would shift the
    // indices that later samples refer to.
    if (element->FirstChildElement("TexName") != nullptr) {
      ReadText(element, "TexName", material.name, kMaterialNameCapacity);
      material.texture = LoadMaterialTexture(material.name);
    }
    materials.push_back(material);
  }
}

// Cells carry no coordinates and are matched to samples by order alone, so the grid must have its
// final size first. Samples left without a cell get height 0 and material 1, and surplus cells are
// ignored.
void TNode_Terra::ReadLandCells(const tinyxml2::XMLElement* properties) {
  const tinyxml2::XMLElement* cell = properties->FirstChildElement("LandCell");
  for (TSample& sample : samples) {
    sample.material = 1;
    sample.height = 0;
    if (cell == nullptr) continue;
    ReadInt(cell, "TextIndex", &sample.material);
    ReadFloat(cell, "Height", &sample.height);
    cell = cell->NextSiblingElement("LandCell");
  }
}

void TNode_Terra::LoadProperties(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  ReadMaterials(properties);
  // A missing or unusable grid value keeps the one the terrain has.
  int numX = NumX;
  int numZ = NumZ;
  float newSizeX = sizeX;
  float newSizeZ = sizeZ;
  ReadFloat(properties, "sizeX", &newSizeX);
  ReadFloat(properties, "sizeZ", &newSizeZ);
  ReadInt(properties, "NumX", &numX);
  ReadInt(properties, "NumZ", &numZ);
  // A refused grid leaves the present one in place, and the cells are then read into that.
  SetGrid(numX, numZ, newSizeX, newSizeZ);
  ReadLandCells(properties);
  UpdateHeightBounds();
  ReadFloat(properties, "fgR1", &fgR1);
  ReadFloat(properties, "fgG1", &fgG1);
  ReadFloat(properties, "fgB1", &fgB1);
  ReadFloat(properties, "fgDistance", &fgDistance);
  ReadBool(properties, "isFogged", &isFogged);
  // Counts the samples whose index differs from the one drawn. With no materials of its own, a
  // terrain would count every default sample of index 1, so the message is left out then.
  const auto missing = std::count_if(samples.begin(), samples.end(), [this](const TSample& s) {
    return s.material != MaterialOf(s);
  });
  if (missing > 0 && materials.size() > 1) {
    TLog::Instance().Write("Terrain %s: %ld samples name a material it does not have; they use %s",
                           GetName(), static_cast<long>(missing), materials[0].name);
  }
  RebuildDrawData();
}

void TNode_Terra::SaveProperties(TSceneWriter& writer) {
  // Starts at 1 because Init creates the fallback; writing it too would move every material up by
  // one on the next load.
  for (size_t i = 1; i < materials.size(); ++i) {
    writer.Open("Material");
    writer.WriteText("TexName", materials[i].name);
    writer.Close("Material");
  }
  writer.WriteFloat("sizeX", sizeX);
  writer.WriteFloat("sizeZ", sizeZ);
  writer.WriteInt("NumX", NumX);
  writer.WriteInt("NumZ", NumZ);
  // Written row after row, the order ReadLandCells depends on.
  for (const TSample& sample : samples) {
    writer.Open("LandCell");
    writer.WriteInt("TextIndex", sample.material);
    writer.WriteFloat("Height", sample.height);
    writer.Close("LandCell");
  }
  writer.WriteFloat("fgR1", fgR1);
  writer.WriteFloat("fgG1", fgG1);
  writer.WriteFloat("fgB1", fgB1);
  writer.WriteFloat("fgDistance", fgDistance);
  writer.WriteBool("isFogged", isFogged);
}

}  // namespace kelvo::scene

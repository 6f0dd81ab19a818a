#include "nodes/terrain.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>

#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

namespace {
constexpr int kDefaultNum = 18;
constexpr float kDefaultSize = 120.0f;
}  // namespace

void TNode_Terra::Init() {
  orderKey = 0;
  TScene::Instance().AddDrawEntry(this, &TNode::Render, 0);
  TScene::Instance().AddDrawEntry(this, static_cast<TNodeOp>(&TNode_Terra::RenderZPass),
                                  kGlowSourceLevel);
  // Material textures and the vertex buffers come with the device work.
  materials.assign(1, TMaterial{});
  CopyText(materials[0].name, kMaterialNameCapacity, "Black.bmp");
  SetGrid(kDefaultNum, kDefaultNum, kDefaultSize, kDefaultSize);
  isFogged = true;
  fgR1 = fgG1 = fgB1 = 0.5f;
  fgDistance = 300.0f;
}

bool TNode_Terra::SetGrid(int numX, int numZ, float newSizeX, float newSizeZ) {
  if (numX < 2 || numZ < 2 || numX > kMaxSamplesPerSide || numZ > kMaxSamplesPerSide) {
    return false;
  }
  if (!std::isfinite(newSizeX) || !std::isfinite(newSizeZ)) return false;
  std::vector<TSample> resized(static_cast<size_t>(numX) * static_cast<size_t>(numZ));
  for (int row = 0; row < std::min(numZ, NumZ); ++row) {
    for (int column = 0; column < std::min(numX, NumX); ++column) {
      const TSample& old = samples[static_cast<size_t>(column + row * NumX)];
      TSample& sample = resized[static_cast<size_t>(column + row * numX)];
      sample.material = old.material;
      sample.height = old.height;
    }
  }
  samples.swap(resized);
  NumX = numX;
  NumZ = numZ;
  sizeX = newSizeX;
  sizeZ = newSizeZ;
  PlaceSamples();
  UpdateHeightBounds();
  return true;
}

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
  bounds[2] = high->height;
  bounds[3] = low->height;
}

const TNode_Terra::TSample* TNode_Terra::SampleAt(int column, int row) const {
  if (column < 0 || row < 0 || column >= NumX || row >= NumZ) return nullptr;
  return &samples[static_cast<size_t>(column + row * NumX)];
}

void TNode_Terra::ReadMaterials(const tinyxml2::XMLElement* properties) {
  materials.resize(1);
  for (const tinyxml2::XMLElement* element = properties->FirstChildElement("Material");
       element != nullptr; element = element->NextSiblingElement("Material")) {
    if (static_cast<int>(materials.size()) >= kMaxMaterials) break;
    TMaterial material;
    ReadText(element, "TexName", material.name, kMaterialNameCapacity);
    materials.push_back(material);
  }
}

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
  SetGrid(numX, numZ, newSizeX, newSizeZ);
  ReadLandCells(properties);
  UpdateHeightBounds();
  ReadFloat(properties, "fgR1", &fgR1);
  ReadFloat(properties, "fgG1", &fgG1);
  ReadFloat(properties, "fgB1", &fgB1);
  ReadFloat(properties, "fgDistance", &fgDistance);
  ReadBool(properties, "isFogged", &isFogged);
  // The per-material vertex buffers are built here with the device work.
}

void TNode_Terra::SaveProperties(TSceneWriter& writer) {
  for (size_t i = 1; i < materials.size(); ++i) {
    writer.Open("Material");
    writer.WriteText("TexName", materials[i].name);
    writer.Close("Material");
  }
  writer.WriteFloat("sizeX", sizeX);
  writer.WriteFloat("sizeZ", sizeZ);
  writer.WriteInt("NumX", NumX);
  writer.WriteInt("NumZ", NumZ);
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

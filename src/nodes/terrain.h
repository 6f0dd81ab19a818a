#pragma once
// TNode_Terra ("Terrain"): a height-field terrain.

#include <cstdint>
#include <vector>

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_Terra : public TNode {
 public:
  static constexpr int kMaxMaterials = 35;  // entry 0 ("Black.bmp") included
  static constexpr int kMaterialNameCapacity = 129;
  // Grids beyond this many samples per side are refused and keep the previous grid.
  static constexpr int kMaxSamplesPerSide = 1024;

  struct TSample {
    int material = 1;
    float x = 0;
    float height = 0;
    float z = 0;
    unsigned char editorByte = 0;
    unsigned char shade = 255;  // grey level of the sample's vertices
    unsigned char spare[2] = {0, 0};
    uint32_t editorColor = 0;
  };

  struct TMaterial {
    char name[kMaterialNameCapacity] = {};  // in "Data/Textures/Terra/"
  };

  void Init() override;
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;
  // Drawn at the glow-source level.
  virtual void RenderZPass() {}

  // Resizes the grid to numX x numZ samples over sizeX x sizeZ, keeping material and height
  // of the samples that existed before; false (grid unchanged) for fewer than two or more
  // than kMaxSamplesPerSide samples on a side, or a size that is not finite.
  bool SetGrid(int numX, int numZ, float sizeX, float sizeZ);
  float StepX() const { return sizeX / static_cast<float>(NumX - 1); }
  float StepZ() const { return sizeZ / static_cast<float>(NumZ - 1); }
  // Null outside the grid.
  const TSample* SampleAt(int column, int row) const;

  int NumX = 0;
  int NumZ = 0;
  float sizeX = 0;
  float sizeZ = 0;
  std::vector<TSample> samples;  // row after row, index column + row * NumX
  float textureScale = 0.5f;     // texture units per grid step
  std::vector<TMaterial> materials;
  bool isFogged = true;
  float fgR1 = 0.5f;
  float fgG1 = 0.5f;
  float fgB1 = 0.5f;
  float fgDistance = 300.0f;

 private:
  void PlaceSamples();
  void UpdateHeightBounds();
  void ReadMaterials(const tinyxml2::XMLElement* properties);
  void ReadLandCells(const tinyxml2::XMLElement* properties);
};

class TNode_Terra_Desc : public TNodeDescOf<TNode_Terra> {
 public:
  const char* TypeName() const override { return "Terrain"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return true; }
  bool HasRotation() const override { return true; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\Terra_GUI.txt"; }
  const char* Category() const override { return "Geometry"; }
  const char* DisplayName() const override { return "Terrain"; }
};

}  // namespace kelvo::scene

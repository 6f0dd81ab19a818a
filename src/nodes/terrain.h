#pragma once
// TNode_Terra ("Terrain"): a height-field terrain.

#include <cstdint>
#include <vector>

#include "platform/math/vector.h"
#include "render/effect_library.h"
#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"
#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_Terra : public TNode {
 public:
  static constexpr int kMaxMaterials = 35;  // entry 0 ("Black.bmp") included
  static constexpr int kMaterialNameCapacity = 129;
  // Grids beyond this many samples per side are refused and keep the previous grid; this
  // bounds the draw data at a few tens of megabytes.
  static constexpr int kMaxSamplesPerSide = 512;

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
    render::TTextureRef texture;
  };

  // What one material draws: its solid triangles from vertex 0, its cross-fade triangles
  // from blendStart.
  struct TMaterialDraw {
    int buffer = -1;
    uint32_t solidTriangles = 0;
    uint32_t blendTriangles = 0;
    uint32_t blendStart = 0;
  };

  // The vertices of every part, as uploaded.
  struct TMesh {
    struct TPart {
      std::vector<render::TLitVertex> solid;
      std::vector<render::TLitVertex> blend;
    };
    std::vector<TPart> materials;  // one per material entry
    std::vector<render::TLitVertex> full;
  };

  // A grid point as (column, row).
  struct TGridPoint {
    int column;
    int row;
  };

  void Init() override;
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;
  void Update(float dt) override;
  void Render() override;
  // Drawn at the glow-source level.
  virtual void RenderZPass();

  // Resizes the grid to numX x numZ samples over sizeX x sizeZ, keeping material and height
  // of the samples that existed before; false (grid unchanged) for fewer than two or more
  // than kMaxSamplesPerSide samples on a side, or a size that is not finite.
  bool SetGrid(int numX, int numZ, float sizeX, float sizeZ);
  float StepX() const { return sizeX / static_cast<float>(NumX - 1); }
  float StepZ() const { return sizeZ / static_cast<float>(NumZ - 1); }
  // Null outside the grid.
  const TSample* SampleAt(int column, int row) const;
  // True when the cell whose top-left sample is (column, row) is cut from (column, row) to
  // (column + 1, row + 1); otherwise from (column, row + 1) to (column + 1, row). Cells
  // alternate like a checkerboard.
  static bool CutFromTopLeft(int column, int row);
  // The cell's two triangles, each clockwise seen from above.
  static void CellTriangles(int column, int row, TGridPoint out[2][3]);
  math::Vec3 SampleNormal(int column, int row) const;
  // The height of the surface at a local (x, z), on the triangle that holds it; points off
  // the grid take the nearest edge.
  float HeightAt(float x, float z) const;
  // The material entry a sample draws with: entry 0 ("Black.bmp") for an index the terrain
  // has no entry for.
  int MaterialOf(const TSample& sample) const;
  // One vertex of the grid: position, normal, shade and the given alpha, uv.
  render::TLitVertex GridVertex(TGridPoint point, uint8_t alpha) const;
  TMesh BuildMesh() const;

  const std::vector<TMaterialDraw>& MaterialDraws() const { return materialDraws_; }
  uint32_t FullTriangles() const { return fullTriangles_; }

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
  void RebuildDrawData();
  // World, view and light parameters of "Terra"; false when the effect is missing.
  bool SetParameters(const render::TEffectRef& effect);
  void DrawSolidParts(const render::TEffectRef& effect, const char* technique);
  void PlaceSamples();
  void UpdateHeightBounds();
  void ReadMaterials(const tinyxml2::XMLElement* properties);
  void ReadLandCells(const tinyxml2::XMLElement* properties);

  std::vector<TMaterialDraw> materialDraws_;
  int fullBuffer_ = -1;
  uint32_t fullTriangles_ = 0;
  bool missingEffectLogged_ = false;
  float highest_ = 0;
  float lowest_ = 0;
  math::Vec3 corners_[8] = {};  // the world box, for the view test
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

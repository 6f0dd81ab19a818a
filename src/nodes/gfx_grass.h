#pragma once
// TNode_GFX_TerraGrass ("Grass" GFX): terrain grass.

#include <vector>

#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"
#include "scene/node.h"

namespace kelvo::scene {

class TNode_Terra;

class TNode_GFX_TerraGrass : public TNode_GFX {
 public:
  static constexpr int kTexNameCapacity = 128;

  struct TLayer {
    char texName[kTexNameCapacity] = {};  // in "Data/Textures/Grass/"
    float minHgt = 1.5f;                  // blade height range
    float maxHgt = 1.5f;
    float minWd = 1.0f;  // blade width range
    float maxWd = 1.0f;
    std::vector<int> intencity;  // blades per grid sample, row after row
    render::TTextureRef texture;
    int buffer = -1;
    uint32_t triangles = 0;
  };

  // Blades of one layer beyond this are not planted.
  static constexpr int kMaxBladesPerLayer = 50000;

  void AttachTo(TNode* owner) override;
  void Detach() override;
  void Update(float dt) override;
  void Render() override;
  // Twelve vertices per blade: two crossed quads, corners relative to the root, which is
  // in the normal of every vertex. Draws its random numbers from `random`.
  static std::vector<render::TLitVertex> BuildBlades(const TNode_Terra& terra,
                                                     const TLayer& layer, int (*random)());
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;
  // Blades of a sample; samples beyond the layer's list have none.
  static int BladesAt(const TLayer& layer, int sampleIndex);

  std::vector<TLayer> layers;
  float time = 0;  // sways the blades

 private:
  void Plant();
  bool missingEffectLogged_ = false;
};

class TNode_GFX_TerraGrass_Desc : public TGfxDescOf<TNode_GFX_TerraGrass> {
 public:
  TNode_GFX_TerraGrass_Desc();
  const char* TypeName() const override { return "Grass"; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\GFX_TerraGrass_GUI.txt";
  }
};

}  // namespace kelvo::scene

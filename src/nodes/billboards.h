#pragma once
// TNode_BillBoards ("BillBoards"): camera-facing billboard sets.

#include <cstdint>
#include <vector>

#include "platform/math/matrix.h"
#include "render/texture_library.h"
#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_BillBoards : public TNode {
 public:
  static constexpr int kTexNameCapacity = 128;  // 127 characters and the terminator

  // One billboard, in the node's frame.
  struct TBillBoard {
    float x = 0;
    float y = 0;
    float z = 0;
    float size = 0;   // edge length in world units
    float power = 0;  // brightness 0..1
  };

  // One corner in the pool's LayoutLit, 36 bytes.
  struct TVertex {
    math::Vec3 position;
    math::Vec3 normal;
    uint32_t colour;
    float u, v;
  };

  void Init() override;
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;
  void Update(float dt) override;
  // "appear" and "vanish" move one unit per T seconds; "setPower" covers the distance in T.
  void HandleCommand(const char* command, int count, const TCommandParams& params) override;
  void StoreStartState() override;
  void RestoreStartState() override;
  // Every billboard in one triangle list through "BillBoards".
  void Render() override;

  // What the quads face with: the inverse view without its translation when bLockYAxis is
  // set, otherwise only the camera's yaw (degrees) so that billboards stay upright.
  math::Matrix Orientation(const math::Matrix& inverseView, float yawDegrees) const;
  // Six vertices per billboard, in order.
  void WriteVertices(TVertex* out, const math::Matrix& orientation) const;
  // "BillBoardBlend", "BillBoardAlpha", "BillBoardFoggedBlend" or "BillBoardFoggedAlpha".
  const char* Technique() const;

  bool bUseFog = false;
  float fog_dist = 50.0f;
  float fog_begin = 25.0f;
  bool bLockYAxis = false;
  bool bUseAlpha = false;
  char TexName[kTexNameCapacity] = "particle.jpg";  // from "Data/Textures/"
  float init_overall_power = 1.0f;
  std::vector<TBillBoard> billboards;  // in file order
  float overallPower = 1.0f;
  float targetPower = 1.0f;
  float powerRate = 1.0f;
  int vertexBuffer = -1;
  size_t bufferBillboards = 0;  // how many billboards the buffer was made for
  render::TTextureRef texture;

  KELVO_PROPERTY(TValueContainer, TNode_BillBoards, bUseFog, "UseFog", "Texture");
  KELVO_PROPERTY(TbUseFogValueContainer, TNode_BillBoards, fog_dist, "fog_distance", "Texture");
  KELVO_PROPERTY(Tfog_distValueContainer, TNode_BillBoards, fog_begin, "fog_begin", "Texture");
};

class TNode_BillBoards_Desc : public TNodeDescOf<TNode_BillBoards> {
 public:
  const char* TypeName() const override { return "BillBoards"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\BillBoards_GUI.txt";
  }
  const char* Category() const override { return "Geometry"; }
  const char* DisplayName() const override { return "BillBoards"; }
  TValueContainer* PropertyContainer() const override { return &container_; }

 private:
  mutable TNode_BillBoards::Tfog_beginValueContainer container_;
};

}  // namespace kelvo::scene

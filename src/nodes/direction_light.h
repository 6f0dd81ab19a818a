#pragma once
// TNode_DirectionLight ("DirectionLight"): a directional light.

#include "platform/math/vector.h"
#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_DirectionLight : public TNode {
 public:
  void Init() override;
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;
  // (0, -1, 0) turned by the rotation: the negated second row.
  math::Vec3 Direction() const;

  float R = 1.0f;
  float G = 1.0f;
  float B = 1.0f;
};

// What lit effects read as "Dir" and "DirColor": the first kMaxLitDirections members of the
// group "DirectionLight" in group order, each (direction, 0) and (R, G, B, 0); zeros for
// the rest.
inline constexpr int kMaxLitDirections = 4;
struct TDirectionLightSet {
  math::Vec4 dir[kMaxLitDirections] = {};
  math::Vec4 color[kMaxLitDirections] = {};
  int count = 0;
};
TDirectionLightSet GatherDirectionLights();

// The 3 x 3 orientation kept under the keys "m11" .. "m33" of a Properties element (lights
// and particle emitters store their orientation this way rather than as "Mat_Rotate").
void ReadRotationKeys(const tinyxml2::XMLElement* properties, math::Matrix* rotation);
void WriteRotationKeys(TSceneWriter& writer, const math::Matrix& rotation);

class TNode_DirectionLight_Desc : public TNodeDescOf<TNode_DirectionLight> {
 public:
  const char* TypeName() const override { return "DirectionLight"; }
  bool DrawsInPlay() const override { return false; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\DirectionLight_GUI.txt";
  }
  const char* Category() const override { return "Lighting"; }
  const char* DisplayName() const override { return "Direction"; }
};

}  // namespace kelvo::scene

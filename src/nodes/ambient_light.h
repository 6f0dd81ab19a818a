/*
 * Holds the ambient light's colour and the descriptor that tells the editor its type name,
 * category, layout file and which placement values it has, with FirstAmbientLight as the way for
 * other code to reach the light.
 */
#pragma once
// TNode_AmbientLight ("AmbientLight"): the ambient light.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_AmbientLight : public TNode {
 public:
  void Init() override;
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;

  // The defaults give a dim grey until LoadProperties reads other values.
  float R = 0.2f;
  float G = 0.2f;
  float B = 0.2f;
};

// The scene's ambient light: the first member of the group "AmbientLight", or null.
const TNode_AmbientLight* FirstAmbientLight();

class TNode_AmbientLight_Desc : public TNodeDescOf<TNode_AmbientLight> {
 public:
  const char* TypeName() const override { return "AmbientLight"; }
  // Fits the draw entry made in Init, which is there for the editor symbol.
  bool DrawsInPlay() const override { return false; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\AmbientLight_GUI.txt";
  }
  const char* Category() const override { return "Lighting"; }
  const char* DisplayName() const override { return "Ambient"; }
};

}  // namespace kelvo::scene

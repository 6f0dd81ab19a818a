/*
 * Holds a point light's radius and colour, carries them to and from the scene file, and describes
 * the type through its descriptor.
 */
#pragma once
// TNode_PointLight ("PointLight"): a point light.

#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_PointLight : public TNode {
 public:
  void Init() override;
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;

  float Radius = 10.0f;  // stored and saved; nothing in the running scene reads it
  // The three default to 1 and are stored as separate floats under their own names; no range is
  // enforced here.
  float R = 1.0f;
  float G = 1.0f;
  float B = 1.0f;
};

class TNode_PointLight_Desc : public TNodeDescOf<TNode_PointLight> {
 public:
  const char* TypeName() const override { return "PointLight"; }
  // False fits the draw entry added in Init, which only shows a symbol in the editor.
  bool DrawsInPlay() const override { return false; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override {
    return "Data\\Editor\\Node GUI\\PointLight_GUI.txt";
  }
  const char* Category() const override { return "Lighting"; }
  const char* DisplayName() const override { return "Point"; }
};

}  // namespace kelvo::scene

#pragma once
// TNode_Model ("Model"): one EMD model at the node's place, rotation and height, tinted and
// faded by commands, optionally animated by its own animation graph, drawn with a named
// effect at level 1 + drawLevel and into the glow source with "ZPass_EMD". The model is
// shared through the model library; the graph belongs to the node and is bound to the
// model only for the length of a draw.

#include <memory>

#include "scene/commands.h"
#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::model {
class TAnimGraph;
class TEMDModel;
}  // namespace kelvo::model

namespace kelvo::scene {

class TNode_Model : public TNode {
 public:
  static constexpr int kNameCapacity = 128;
  static constexpr int kEffectCapacity = 64;
  static constexpr int kBaseDrawLevel = 1;

  void Init() override;
  void SaveProperties(TSceneWriter& writer) override;
  void LoadProperties(const tinyxml2::XMLElement* properties) override;
  void Update(float dt) override;
  // "appear", "vanish", "setPower", "setColor", "Link"; the rest goes to the base.
  void HandleCommand(const char* command, int count, const TCommandParams& params) override;
  void StoreStartState() override;
  void RestoreStartState() override;
  void Release() override;
  // The frame's entry: the model with the node's own effect.
  void Render() override { DrawWithEffect(effectName); }
  virtual void DrawWithEffect(const char* effectName);
  // The glow-source entry: the model's depth with "ZPass_EMD".
  void RenderZPass() { DrawWithEffect("ZPass_EMD"); }

  // The model through the handle; null while it is not loaded.
  model::TEMDModel* GetModel() const;
  // Null when the node names no graph or its model did not load.
  model::TAnimGraph* Graph() const { return graph_.get(); }
  // A graph event's seven parameters: receiver, command and five arguments, sent on while
  // the scene plays.
  void RelayEvent(const char (&params)[7][32]) const;
  // After a copy of the fields: its own graph from the same document, its own draw level.
  void FinishClone();

  // Model handle.
  char fileName[kNameCapacity] = {};
  char directory[kNameCapacity] = {};
  int slot = -1;
  char animGraphName[kNameCapacity] = {};
  float R = 1, G = 1, B = 1, Alpha = 1;
  float AlphaRef = 0.1f;
  float startR = 1, startG = 1, startB = 1, startAlpha = 1;
  float targetR = 1, targetG = 1, targetB = 1;
  float rateR = 1, rateG = 1, rateB = 1;
  float targetAlpha = 1, alphaRate = 1;
  char effectName[kEffectCapacity] = {};
  int drawLevel = 0;  // added to kBaseDrawLevel
  float boxCorners[8][3] = {};

 private:
  // Copies as empty: a copied node loads its own graph.
  struct GraphSlot {
    GraphSlot();
    ~GraphSlot();
    GraphSlot(const GraphSlot&);
    GraphSlot& operator=(const GraphSlot&);
    model::TAnimGraph* get() const { return graph.get(); }
    std::unique_ptr<model::TAnimGraph> graph;
  };

  void SetDrawLevel(int offset);
  void LoadModel();
  void LoadGraph();
  void ApplyPlacement();
  void StoreBox(const model::TEMDModel& model);

  GraphSlot graph_;
};

class TNode_Model_Desc : public TNodeDescOf<TNode_Model> {
 public:
  const char* TypeName() const override { return "Model"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return true; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\Model_GUI.txt"; }
  const char* Category() const override { return "Geometry"; }
  const char* DisplayName() const override { return "Model"; }
  TNode* Clone(const TNode& source) const override;
};

}  // namespace kelvo::scene

#pragma once
// TNode_Triger ("Triger"): once activated it counts TimeToSend down while the scene plays,
// deactivates itself and sends its commands (all of them, or one picked at random). Because
// it deactivates before sending, a command may re-arm the same trigger (a repeating
// trigger) or arm others (chains).

#include <vector>

#include "scene/commands.h"
#include "scene/node.h"
#include "scene/value_container.h"

namespace kelvo::scene {

class TNode_Triger : public TNode {
 public:
  void Init() override;
  void SaveProperties(TSceneWriter& writer) override;
  // TimeToSend, any number of "command" elements (Node, command, p1..p5), IsRND.
  void LoadProperties(const tinyxml2::XMLElement* properties) override;
  void Update(float dt) override;
  // Activation arms the countdown.
  void SetActive(bool active) override;
  // Sends the commands now, whatever the countdown says.
  virtual void Fire();
  virtual void EditorListChanged() {}

  std::vector<TCommandRecord> commands;  // in scene-file order
  int editorSelection = -1;
  float timeToSend = 0;  // seconds from activation to firing
  float remaining = 0;   // countdown
  bool isRnd = false;    // fire one random command instead of all
};

class TNode_Triger_Desc : public TNodeDescOf<TNode_Triger> {
 public:
  const char* TypeName() const override { return "Triger"; }
  bool DrawsInPlay() const override { return false; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override { return "Data\\Editor\\Node GUI\\Triger_GUI.txt"; }
  const char* Category() const override { return "Logic"; }
  const char* DisplayName() const override { return "Triger"; }
};

}  // namespace kelvo::scene

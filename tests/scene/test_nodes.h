#pragma once
// Node types that exist only in the tests: one with a property container covering every
// record kind and an element of its own, and one that records what the scene calls.

#include <memory>
#include <string>
#include <vector>

#include "scene/node.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_values.h"
#include "scene/value_container.h"

namespace kelvo::scene::testing {

// Deletes a node made outside a scene: node types join groups and register draw entries
// of the process-wide scene in Init, which must not keep pointers to it.
struct ForgetAndDelete {
  void operator()(TNode* node) const {
    TScene::Instance().ForgetNode(node);
    delete node;
  }
};
using NodePtr = std::unique_ptr<TNode, ForgetAndDelete>;

class TTestPropsNode : public TNode {
 public:
  bool bFlag = false;
  int iCount = 7;
  float fSpeed = 1.5f;
  char cLabel[16] = "label";
  float color[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  TTextureField Cubemap;
  int extra = -1;  // read by LoadProperties, not by the container
  int loadedCalls = 0;

  KELVO_PROPERTY(TValueContainer, TTestPropsNode, bFlag, "Flag", "Properties");
  KELVO_PROPERTY(TbFlagValueContainer, TTestPropsNode, iCount, "Count", "Properties");
  KELVO_PROPERTY(TiCountValueContainer, TTestPropsNode, fSpeed, "Speed", "Properties");
  KELVO_PROPERTY(TfSpeedValueContainer, TTestPropsNode, cLabel, "Label", "Properties");
  KELVO_PROPERTY(TcLabelValueContainer, TTestPropsNode, color, "Color", "Colour");
  KELVO_PROPERTY(TcolorValueContainer, TTestPropsNode, Cubemap, "Cubemap", "Texture");

  void LoadProperties(const tinyxml2::XMLElement* properties) override {
    ReadInt(properties, "Extra", &extra);
  }
  void SaveProperties(TSceneWriter& writer) override { writer.WriteInt("Extra", extra); }
  void OnPropertiesLoaded() override { ++loadedCalls; }
};

class TTestPropsNode_Desc : public TNodeDescOf<TTestPropsNode> {
 public:
  const char* TypeName() const override { return "TestProps"; }
  bool DrawsInPlay() const override { return true; }
  bool HasPosition() const override { return true; }
  bool HasScale() const override { return true; }
  bool HasRotation() const override { return true; }
  const char* EditorLayoutFile() const override { return ""; }
  const char* Category() const override { return "Test"; }
  const char* DisplayName() const override { return "TestProps"; }
  TValueContainer* PropertyContainer() const override { return &container_; }

 private:
  mutable TTestPropsNode::TCubemapValueContainer container_;
};

// Every registered type plus TestProps in the process-wide registry.
inline void RegisterTestTypes() {
  RegisterAllTypes();
  if (FindNodeType("TestProps") == nullptr) {
    TTypeRegistry::Instance().AddNodeType(std::make_unique<TTestPropsNode_Desc>());
  }
}

// Appends "<name>:<what>" to a shared log for every call the scene makes.
class TRecNode : public TNode {
 public:
  TRecNode(std::vector<std::string>* log, const char* name, const TNode_Desc* desc = nullptr)
      : log_(log), recDesc_(desc) {
    SetName(name);
  }
  void Render() override { log_->push_back(std::string(GetName()) + ":render"); }
  void RenderGlow() { log_->push_back(std::string(GetName()) + ":glow"); }
  void Update(float dt) override {
    TNode::Update(dt);
    log_->push_back(std::string(GetName()) + ":update");
  }
  const TNode_Desc* GetDesc() const override { return recDesc_; }

 private:
  std::vector<std::string>* log_;
  const TNode_Desc* recDesc_;
};

class TRecGfx : public TNode_GFX {
 public:
  TRecGfx(std::vector<std::string>* log, const char* name) : log_(log), name_(name) {}
  void Render() override { log_->push_back(name_ + ":render"); }
  void Update(float /*dt*/) override { log_->push_back(name_ + ":update"); }
  void Restart() override { log_->push_back(name_ + ":restart"); }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

}  // namespace kelvo::scene::testing

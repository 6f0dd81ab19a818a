#pragma once
// The node model: TNode (base of every scene node), TNode_GFX (an effect attached to one
// node) and their per-type descriptors. Nodes touch no device here; drawing arrives through
// the scene's draw queue. The virtual operations keep a fixed slot order; the operations
// that only the in-program editor calls stay empty.

#include <vector>

#include "platform/math/matrix.h"

namespace tinyxml2 {
class XMLElement;
}

namespace kelvo::scene {

class TNode_Desc;
class TNode_GFX;
class TNode_GFX_Desc;
class TSceneWriter;
class TValueContainer;

constexpr int kNodeTextCapacity = 256;  // name and tree path, terminator included
constexpr int kCommandTextCapacity = 32;
constexpr int kCommandParamCount = 5;
using TCommandParams = char[kCommandParamCount][kCommandTextCapacity];

// Copies text into a fixed buffer, cut to capacity - 1; null text gives an empty buffer.
void CopyText(char* dest, int capacity, const char* text);

class TNode {
 public:
  TNode() = default;
  virtual ~TNode() = default;

  virtual void SetSelected(bool selected) { selected_ = selected; }
  virtual void Init() {}
  virtual void OnPropertiesLoaded() {}
  virtual void SaveProperties(TSceneWriter& writer);
  virtual void LoadProperties(const tinyxml2::XMLElement* properties);
  virtual void Render() {}
  virtual void RenderGfx();
  virtual void Update(float dt);
  virtual const char* GetName() const { return name_; }
  virtual void SetName(const char* name) { CopyText(name_, kNodeTextCapacity, name); }
  virtual const char* GetTreePath() const { return treePath_; }
  virtual void SetTreePath(const char* path) { CopyText(treePath_, kNodeTextCapacity, path); }
  virtual void SetShown(bool shown) { shown_ = shown; }
  virtual bool IsShown() const { return shown_; }
  virtual void SetActive(bool active) { active_ = active; }
  virtual bool IsActive() const { return active_; }
  virtual void SetUpdating(bool updating) { updating_ = updating; }
  virtual bool IsUpdating() const { return updating_; }
  virtual void SetGizmo(void* gizmo) { gizmo_ = gizmo; }
  virtual void ApplyGizmo() {}
  virtual void SyncGizmo() {}
  virtual void HandlePanelEvents() {}
  virtual void ShowPanel(bool /*show*/) {}
  virtual void ReadPanel() {}
  virtual void HandleEditorMouse(int, int, int, int, int, int, int) {}
  virtual void HandleEditorKeys() {}
  virtual void SetPosition(float x, float y, float z);
  virtual void MoveBy(float dx, float dy, float dz);
  virtual void RotateBy(float ax, float ay, float az);
  virtual void ScaleBy(float a, float b, float c);
  virtual void StoreStartState() {}
  virtual void Reserved1() {}
  virtual void Reserved2() {}
  virtual void RestoreStartState() {}
  // The generic commands ("Show", "Hide", "Activate", "Deactivate", "ResetGFX"); defined
  // with the command dispatch. Types override it for their own commands and call the base
  // for the rest. `count` is how many of the five parameters the sender supplied.
  virtual void HandleCommand(const char* command, int count, const TCommandParams& params);
  virtual void Release() {}
  // The descriptor that created the node (null for a node built without one).
  virtual const TNode_Desc* GetDesc() const { return desc_; }

  // Fields in the order of the node model; public because the scene reader, the value
  // containers and the attachment code all reach into them.
  int orderKey = 0;
  void* gizmo_ = nullptr;
  bool activeOnStartUp = true;
  bool showOnStartUp = true;
  bool shown_ = true;
  bool active_ = false;
  bool updating_ = true;
  math::Vec3 position{0, 0, 0};
  math::Vec3 scale{1, 1, 1};
  math::Matrix rotation;  // "Mat_Rotate"
  int changeCounter = 2;
  char treePath_[kNodeTextCapacity] = {};
  char name_[kNodeTextCapacity] = {};
  bool markerMesh = true;
  bool hasBounds = true;
  // max x, min x, max y, min y, max z, min z
  float bounds[6] = {0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f};
  math::Matrix world;
  bool drawnByGfx = false;
  bool free = true;
  bool selected_ = false;
  std::vector<TNode*> children;
  std::vector<TNode_GFX*> gfx;

 protected:
  // Only the descriptor's Clone copies a node.
  TNode(const TNode&) = default;
  TNode& operator=(const TNode&) = default;

 private:
  template <class T>
  friend class TNodeDescOf;
  const TNode_Desc* desc_ = nullptr;
};

class TNode_Desc {
 public:
  virtual ~TNode_Desc() = default;

  virtual bool EditorFlag1() const { return false; }
  virtual const char* TypeName() const = 0;
  virtual const char* RootKind() const { return "GeomObj"; }
  virtual bool EditorFlag2() const { return false; }
  virtual bool DrawsInPlay() const = 0;
  virtual bool HasPosition() const = 0;
  virtual bool HasScale() const = 0;
  virtual bool HasRotation() const = 0;
  virtual const char* EditorLayoutFile() const = 0;
  virtual const char* EditorPanelId() const { return ""; }
  virtual const char* Category() const = 0;
  virtual const char* DisplayName() const = 0;
  virtual TNode* Create() const = 0;
  virtual TNode* Clone(const TNode& source) const = 0;
  virtual TValueContainer* PropertyContainer() const { return nullptr; }
};

// Create and Clone for a node class T (T's fields copied by its assignment).
template <class T>
class TNodeDescOf : public TNode_Desc {
 public:
  TNode* Create() const override {
    auto* node = new T();
    node->desc_ = this;
    node->Init();
    return node;
  }
  TNode* Clone(const TNode& source) const override {
    const auto* typed = dynamic_cast<const T*>(&source);
    if (typed == nullptr) return nullptr;
    auto* node = static_cast<T*>(Create());
    *node = *typed;
    return node;
  }
};

class TNode_GFX {
 public:
  TNode_GFX() = default;
  virtual ~TNode_GFX() = default;
  TNode_GFX(const TNode_GFX&) = delete;
  TNode_GFX& operator=(const TNode_GFX&) = delete;

  virtual void SetSelected(bool selected) { selected_ = selected; }
  virtual void SaveProperties(TSceneWriter& /*writer*/) {}
  virtual void LoadProperties(const tinyxml2::XMLElement* /*properties*/) {}
  virtual void AttachTo(TNode* owner) { owner_ = owner; }
  virtual void Update(float /*dt*/) {}
  virtual void Render() {}
  virtual void SetGizmo(void* gizmo) { gizmo_ = gizmo; }
  virtual void ApplyGizmo() {}
  virtual void SyncGizmo() {}
  virtual void HandlePanelEvents() {}
  virtual void ShowPanel(bool /*show*/) {}
  virtual void FillPanel() {}
  virtual void HandleEditorMouse(int, int, int, int, int, int, int) {}
  virtual void HandleEditorKeys() {}
  virtual void Restart() {}
  virtual void Reserved1() {}
  virtual void Reserved2() {}
  virtual void Reset() {}
  virtual void Detach() {}
  virtual const TNode_GFX_Desc* GetDesc() const { return desc_; }

  TNode* Owner() const { return owner_; }

  void* gizmo_ = nullptr;
  TNode* owner_ = nullptr;
  bool selected_ = false;

 private:
  template <class T>
  friend class TGfxDescOf;
  const TNode_GFX_Desc* desc_ = nullptr;
};

class TNode_GFX_Desc {
 public:
  static constexpr int kMaxAllowed = 20;
  static constexpr int kAllowedNameCapacity = 64;

  TNode_GFX_Desc() = default;
  virtual ~TNode_GFX_Desc() = default;

  virtual const char* TypeName() const = 0;
  // Empty text for an index out of range.
  virtual const char* AllowedTypeAt(int index) const;
  virtual int AllowedTypeCount() const { return allowedCount_; }
  // Beyond the list's capacity the name is dropped.
  virtual void AddAllowedType(const char* typeName);
  virtual bool EditorFlag() const { return false; }
  virtual const char* EditorLayoutFile() const = 0;
  virtual TNode_GFX* Create() const = 0;
  virtual TNode_GFX* Clone(const TNode_GFX& source) const;
  virtual void CopySettings(const TNode_GFX& /*source*/, TNode_GFX& /*dest*/) const {}

 private:
  char allowed_[kMaxAllowed][kAllowedNameCapacity] = {};
  int allowedCount_ = 0;
};

template <class T>
class TGfxDescOf : public TNode_GFX_Desc {
 public:
  TNode_GFX* Create() const override {
    auto* effect = new T();
    effect->desc_ = this;
    return effect;
  }
};

}  // namespace kelvo::scene

#pragma once
// TScene: the one scene. Owns every node and GFX read from the scene file under two roots
// (controllers, then objects), runs their per-frame update, draws them through the draw
// queue (integer levels in ascending order, entries in registration order) and keeps the
// named node groups. Node types register draw entries and join groups through
// TScene::Instance() from their Init; a TScene built elsewhere (tests) is self-contained
// except for that. Nothing here touches a device.

#include <memory>
#include <string>
#include <vector>

#include "scene/camera_pose.h"
#include "scene/node.h"

namespace kelvo::scene {

constexpr long kSceneFail = static_cast<long>(0x80004005);  // E_FAIL
constexpr int kGroupNameCapacity = 128;
constexpr int kGlowSourceLevel = -24;  // drawn only through DrawNodeNow

// A node drawing operation (normally &TNode::Render; a type may name one of its own with
// static_cast<TNodeOp>(&TNode_X::Op)) and the GFX one.
using TNodeOp = void (TNode::*)();
using TGfxOp = void (TNode_GFX::*)();

struct TDrawEntry {
  TNode* node = nullptr;  // node entry, or
  TNodeOp nodeOp = nullptr;
  TNode_GFX* gfx = nullptr;  // GFX entry; never both
  TGfxOp gfxOp = nullptr;

  const void* Object() const;
};

struct TDrawLevel {
  int level = 0;
  std::vector<TDrawEntry> entries;
};

struct TNodeGroup {
  char name[kGroupNameCapacity] = {};
  std::vector<TNode*> nodes;  // by order key ascending, equal keys in insertion order
};

class TScene {
 public:
  // The process-wide scene.
  static TScene& Instance();

  // `pose` receives the scene file's view camera; null means the process-wide pose.
  explicit TScene(TCameraPose* pose = nullptr);
  ~TScene();
  TScene(const TScene&) = delete;
  TScene& operator=(const TScene&) = delete;

  // Declares every registered type's property container once, empties the scene and turns
  // the editor markers on.
  void Build();
  // 0, or kSceneFail when the file cannot be parsed or has no Scene element (one log line).
  long LoadScene(const char* path);
  // The same from a document in memory (need not be terminated).
  long LoadSceneFromText(const char* text, size_t size);
  // Writes the whole scene in the scene-file encoding; false when the file cannot be
  // written.
  bool SaveScene(const char* path) const;
  std::string SaveSceneToText() const;

  void StartScene();
  void Update(float dt);
  void Render(bool editorOverlay);

  bool IsPlaying() const { return playing_; }
  bool ShowEditorMarkers() const { return editorMarkers_; }
  TNode* FindNodeByName(const char* name) const;
  const TNodeGroup* FindGroup(const char* name) const;

  // A second entry of the same object at the same level is ignored.
  void AddDrawEntry(TNode* node, TNodeOp op, int level);
  void AddDrawEntry(TNode_GFX* gfx, TGfxOp op, int level);
  void RemoveDrawEntry(TNode* node, TNodeOp op);
  void RemoveDrawEntry(TNode_GFX* gfx, TGfxOp op);
  void DrawNodeNow(TNode* node, bool withGfx);
  void AddToGroup(TNode* node, const char* name);
  void RemoveFromGroup(TNode* node, const char* name);

  TNode& ControllersRoot() { return controllers_; }
  TNode& ObjectsRoot() { return objects_; }
  const TNode& ControllersRoot() const { return controllers_; }
  const TNode& ObjectsRoot() const { return objects_; }
  const std::vector<TDrawLevel>& DrawLevels() const { return levels_; }
  TCameraPose& CameraPose() { return *pose_; }

  // Deletes every node and GFX and empties the draw queue and the groups; not playing.
  void Clear();
  // Drops every draw entry of the node and of its GFX and every group membership of the
  // node; used before a node is deleted.
  void ForgetNode(const TNode* node);

 private:
  void AddEntry(const TDrawEntry& entry, int level);
  void RemoveEntry(const void* object, TNodeOp nodeOp, TGfxOp gfxOp);
  bool NodeEntryDrawable(const TDrawEntry& entry) const;
  void DrawEntry(const TDrawEntry& entry) const;
  void DeleteNodes(TNode& root);
  TNodeGroup* FindGroupMutable(const char* name);

  TNode controllers_;
  TNode objects_;
  bool playing_ = false;
  bool editorMarkers_ = false;
  std::vector<TDrawLevel> levels_;
  std::vector<std::unique_ptr<TNodeGroup>> groups_;
  TCameraPose* pose_;
};

}  // namespace kelvo::scene

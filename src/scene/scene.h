#pragma once
// TScene: the one scene. Owns every node and GFX read from the scene file under two roots
// (controllers, then objects), runs their per-frame update, draws them through the draw
// queue (integer levels in ascending order, entries in registration order) and keeps the
// named node groups. Node types register draw entries and join groups through
// TScene::Instance() from their Init; a TScene built elsewhere (tests) is self-contained
// except for that. Nothing here touches a device.

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "scene/camera_pose.h"
#include "scene/draw_queue.h"
#include "scene/node.h"

namespace kelvo::scene {

constexpr long kSceneFail = static_cast<long>(0x80004005);  // E_FAIL
constexpr int kGroupNameCapacity = 128;
constexpr int kGlowSourceLevel = -24;  // drawn only through DrawNodeNow

// A node drawing operation (normally &TNode::Render; a type may name one of its own with
// static_cast<TNodeOp>(&TNode_X::Op)) and the GFX one: TNodeOp and TGfxOp (draw_queue.h).

struct TNodeGroup {
  char name[kGroupNameCapacity] = {};
  std::vector<TNode*> nodes;  // by order key ascending, equal keys in insertion order
  std::unordered_set<const TNode*> members;  // the same nodes, for membership tests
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
  // 0, or kSceneFail when the file cannot be parsed or has no Scene element (one log line
  // naming the file, the line and the reason).
  long LoadScene(const char* path);
  // Why the last load failed ("line 3: an element is closed by another element's end tag
  // (XML_ERROR_MISMATCHED_ELEMENT)"), empty after success.
  const std::string& LoadError() const { return loadError_; }
  // Asked between nodes while a scene loads: true stops reading (what was read stays).
  void SetLoadCancel(std::function<bool()> cancel) { cancel_ = std::move(cancel); }
  bool LoadCancelled() const { return cancel_ && cancel_(); }
  // The same from a document in memory (need not be terminated); source names it in
  // messages.
  long LoadSceneFromText(const char* text, size_t size, const char* source = "text");
  // Writes the whole scene in the scene-file encoding; false when the file cannot be
  // written.
  bool SaveScene(const char* path) const;
  std::string SaveSceneToText() const;

  void StartScene();
  void Update(float dt);
  void Render(bool editorOverlay);
  // Called after every entry of the main pass (for checks of what drawing leaves behind).
  void SetDrawnHook(std::function<void(const TDrawEntry&)> hook) { drawn_ = std::move(hook); }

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
  // The draw levels and their entries as they stand (a copy, for inspection).
  std::vector<TDrawLevel> DrawLevels() const { return queue_.Levels(); }
  TCameraPose& CameraPose() { return *pose_; }

  // Deletes every node and GFX and empties the draw queue and the groups; not playing.
  void Clear();
  // Drops every draw entry of the node and of its GFX and every group membership of the
  // node; used before a node is deleted.
  void ForgetNode(const TNode* node);
  // The same for many nodes at once, in one pass over the queue and the groups.
  void ForgetNodes(const std::vector<TNode*>& nodes);

 private:
  bool NodeEntryDrawable(const TDrawEntry& entry) const;
  void DrawEntry(const TDrawEntry& entry) const;
  void DeleteNodes(TNode& root);
  TNodeGroup* FindGroupMutable(const char* name);

  TNode controllers_;
  TNode objects_;
  bool playing_ = false;
  bool editorMarkers_ = false;
  TDrawQueue queue_;
  std::vector<std::unique_ptr<TNodeGroup>> groups_;
  TCameraPose* pose_;
  std::function<bool()> cancel_;
  std::function<void(const TDrawEntry&)> drawn_;
  std::string loadError_;
};

}  // namespace kelvo::scene

/*
 * Runs the life of a scene: nodes hang under two roots, their draw entries sit in a queue by
 * level, and named groups refer to them by pointer. The per-frame update walks the roots directly,
 * controllers before objects, while drawing goes through the queue and decides for each entry
 * whether it may show. The queue and groups own no nodes, so deletion first drops their pointers
 * and then frees effects and nodes.
 */
#include "scene/scene.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "scene/registry.h"
#include "scene/value_container.h"

namespace kelvo::scene {

TCameraPose& TCameraPose::Instance() {
  static TCameraPose pose;
  return pose;
}

TScene& TScene::Instance() {
  static TScene scene;
  return scene;
}

TScene::TScene(TCameraPose* pose) : pose_(pose != nullptr ? pose : &TCameraPose::Instance()) {}

TScene::~TScene() {
  Clear();
}

// Deleting the nodes also removes their draw entries and memberships, but unlike Clear this keeps
// the playing flag and the emptied groups.
void TScene::Build() {
  for (int i = 0; i < NodeTypeCount(); ++i) {
    TValueContainer* container = NodeTypeAt(i)->PropertyContainer();
    if (container != nullptr) container->DeclareOnce();
  }
  DeleteNodes(controllers_);
  DeleteNodes(objects_);
  editorMarkers_ = true;
}

// The playing flag is raised first, so code called from the loop already sees IsPlaying as true.
// Each node stores its start state before the start-up flags are applied, and its effects restart
// after that.
void TScene::StartScene() {
  playing_ = true;
  for (TNode* root : {&controllers_, &objects_}) {
    for (TNode* node : root->children) {
      node->StoreStartState();
      node->SetShown(node->showOnStartUp);
      node->SetActive(node->activeOnStartUp);
      for (TNode_GFX* effect : node->gfx) effect->Restart();
    }
  }
}

void TScene::Update(float dt) {
  for (TNode* root : {&controllers_, &objects_}) {
    for (TNode* node : root->children) {
      if (node->IsUpdating()) node->Update(dt);
      // Effects advance even when their node is not updating.
      for (TNode_GFX* effect : node->gfx) effect->Update(dt);
    }
  }
}

// Expects an entry with a node. Outside play the type does not matter; in play it must have a
// descriptor that draws in play.
bool TScene::NodeEntryDrawable(const TDrawEntry& entry) const {
  const TNode* node = entry.node;
  if (!node->IsShown() || node->drawnByGfx) return false;
  if (!playing_) return true;
  const TNode_Desc* desc = node->GetDesc();
  return desc != nullptr && desc->DrawsInPlay();
}

void TScene::DrawEntry(const TDrawEntry& entry) const {
  if (entry.node != nullptr) {
    if (NodeEntryDrawable(entry)) (entry.node->*entry.nodeOp)();
  } else if (entry.gfx != nullptr) {
    // An effect follows its owner's visibility only: drawnByGfx is not tested, so it still runs
    // for a node whose own entry is held back.
    const TNode* owner = entry.gfx->Owner();
    if (owner != nullptr && owner->IsShown()) (entry.gfx->*entry.gfxOp)();
  }
}

void TScene::Render(bool /*editorOverlay*/) {
  // The editor's grid, selection box and manipulator are not part of this build.
  queue_.ForEach(kGlowSourceLevel, [this](const TDrawEntry& entry) {
    DrawEntry(entry);
    // The hook runs even for an entry that DrawEntry skipped as hidden.
    if (drawn_) drawn_(entry);
  });
}

void TScene::DrawNodeNow(TNode* node, bool withGfx) {
  if (node == nullptr) return;
  // No level is left out here, so this reaches the kGlowSourceLevel entries that Render skips;
  // hidden nodes still draw nothing.
  queue_.ForEach([this, node, withGfx](const TDrawEntry& entry) {
    const bool mine = entry.node == node;
    const bool mineGfx = withGfx && entry.gfx != nullptr && entry.gfx->Owner() == node;
    if (mine || mineGfx) DrawEntry(entry);
  });
}

void TScene::AddDrawEntry(TNode* node, TNodeOp op, int level) {
  if (node == nullptr || op == nullptr) return;
  TDrawEntry entry;
  entry.node = node;
  entry.nodeOp = op;
  queue_.Add(entry, level);
}

void TScene::AddDrawEntry(TNode_GFX* gfx, TGfxOp op, int level) {
  if (gfx == nullptr || op == nullptr) return;
  TDrawEntry entry;
  entry.gfx = gfx;
  entry.gfxOp = op;
  queue_.Add(entry, level);
}

void TScene::RemoveDrawEntry(TNode* node, TNodeOp op) {
  if (node != nullptr) queue_.Remove(node, op, nullptr);
}

void TScene::RemoveDrawEntry(TNode_GFX* gfx, TGfxOp op) {
  if (gfx != nullptr) queue_.Remove(gfx, nullptr, op);
}

TNodeGroup* TScene::FindGroupMutable(const char* name) {
  if (name == nullptr) return nullptr;
  // Group names are stored cut to their buffer; a lookup is cut the same way.
  char key[kGroupNameCapacity];
  CopyText(key, kGroupNameCapacity, name);
  for (auto& group : groups_) {
    if (std::strcmp(group->name, key) == 0) return group.get();
  }
  return nullptr;
}

const TNodeGroup* TScene::FindGroup(const char* name) const {
  return const_cast<TScene*>(this)->FindGroupMutable(name);
}

void TScene::AddToGroup(TNode* node, const char* name) {
  if (node == nullptr || name == nullptr) return;
  TNodeGroup* group = FindGroupMutable(name);
  if (group == nullptr) {
    auto fresh = std::make_unique<TNodeGroup>();
    CopyText(fresh->name, kGroupNameCapacity, name);
    fresh->nodes.push_back(node);
    fresh->members.insert(node);
    groups_.push_back(std::move(fresh));
    return;
  }
  if (!group->members.insert(node).second) return;
  // Members are sorted by key (node types fix their keys before joining), so the first
  // greater key is found by halving; nodes of equal keys mostly append.
  auto& nodes = group->nodes;
  // With keys 1, 3, 3, 5 a new 3 goes in before the 5, after its equals. Changing a key while the
  // node is a member would break the order this search needs.
  const auto later =
      std::upper_bound(nodes.begin(), nodes.end(), node->orderKey,
                       [](int key, const TNode* n) { return key < n->orderKey; });
  nodes.insert(later, node);
}

void TScene::RemoveFromGroup(TNode* node, const char* name) {
  TNodeGroup* group = FindGroupMutable(name);
  if (group == nullptr || group->members.erase(node) == 0) return;
  auto& nodes = group->nodes;
  const auto it = std::find(nodes.begin(), nodes.end(), node);
  if (it != nodes.end()) nodes.erase(it);
}

// Objects are searched before controllers, and the first name that matches without regard to case
// wins.
TNode* TScene::FindNodeByName(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const TNode* root : {&objects_, &controllers_}) {
    for (TNode* node : root->children) {
      if (strcasecmp(node->GetName(), name) == 0) return node;
    }
  }
  return nullptr;
}

void TScene::ForgetNode(const TNode* node) {
  if (node != nullptr) ForgetNodes({const_cast<TNode*>(node)});
}

// The nodes must still be alive, since their effect lists are read to find the effects' draw
// entries.
void TScene::ForgetNodes(const std::vector<TNode*>& nodes) {
  std::unordered_set<const void*> objects;
  std::unordered_set<const TNode*> gone;
  for (const TNode* node : nodes) {
    if (node == nullptr) continue;
    objects.insert(node);
    gone.insert(node);
    for (const TNode_GFX* effect : node->gfx) objects.insert(effect);
  }
  if (objects.empty()) return;
  queue_.Forget(objects);
  for (auto& group : groups_) {
    if (std::none_of(gone.begin(), gone.end(),
                     [&group](const TNode* n) { return group->members.count(n) != 0; })) {
      continue;
    }
    std::erase_if(group->nodes, [&gone](const TNode* n) { return gone.count(n) != 0; });
    for (const TNode* n : gone) group->members.erase(n);
  }
}

// Node types register with the process-wide scene, so a separate scene must drop its nodes there
// too. Both calls come before the deletes, or the queues and groups would hold dangling pointers.
void TScene::DeleteNodes(TNode& root) {
  ForgetNodes(root.children);
  if (this != &Instance()) Instance().ForgetNodes(root.children);
  for (TNode* node : root.children) {
    for (TNode_GFX* effect : node->gfx) delete effect;
    delete node;
  }
  root.children.clear();
}

void TScene::Clear() {
  DeleteNodes(controllers_);
  DeleteNodes(objects_);
  queue_.Clear();
  groups_.clear();
  playing_ = false;
}

}  // namespace kelvo::scene

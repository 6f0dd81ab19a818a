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

const void* TDrawEntry::Object() const {
  return node != nullptr ? static_cast<const void*>(node) : static_cast<const void*>(gfx);
}

TScene& TScene::Instance() {
  static TScene scene;
  return scene;
}

TScene::TScene(TCameraPose* pose) : pose_(pose != nullptr ? pose : &TCameraPose::Instance()) {}

TScene::~TScene() {
  Clear();
}

void TScene::Build() {
  for (int i = 0; i < NodeTypeCount(); ++i) {
    TValueContainer* container = NodeTypeAt(i)->PropertyContainer();
    if (container != nullptr) container->DeclareOnce();
  }
  DeleteNodes(controllers_);
  DeleteNodes(objects_);
  editorMarkers_ = true;
}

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
      for (TNode_GFX* effect : node->gfx) effect->Update(dt);
    }
  }
}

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
    const TNode* owner = entry.gfx->Owner();
    if (owner != nullptr && owner->IsShown()) (entry.gfx->*entry.gfxOp)();
  }
}

void TScene::Render(bool /*editorOverlay*/) {
  // The editor's grid, selection box and manipulator are not part of this build.
  for (const TDrawLevel& level : levels_) {
    if (level.level == kGlowSourceLevel) continue;
    // By index: a drawing operation may add entries.
    for (size_t i = 0; i < level.entries.size(); ++i) DrawEntry(level.entries[i]);
  }
}

void TScene::DrawNodeNow(TNode* node, bool withGfx) {
  if (node == nullptr) return;
  for (const TDrawLevel& level : levels_) {
    for (size_t i = 0; i < level.entries.size(); ++i) {
      const TDrawEntry& entry = level.entries[i];
      const bool mine = entry.node == node;
      const bool mineGfx = withGfx && entry.gfx != nullptr && entry.gfx->Owner() == node;
      if (mine || mineGfx) DrawEntry(entry);
    }
  }
}

void TScene::AddEntry(const TDrawEntry& entry, int level) {
  const void* object = entry.Object();
  if (object == nullptr) return;
  auto it = levels_.begin();
  for (; it != levels_.end() && it->level < level; ++it) {
  }
  if (it != levels_.end() && it->level == level) {
    for (const TDrawEntry& e : it->entries) {
      if (e.Object() == object) return;
    }
    it->entries.push_back(entry);
    return;
  }
  TDrawLevel fresh;
  fresh.level = level;
  fresh.entries.push_back(entry);
  levels_.insert(it, std::move(fresh));
}

void TScene::AddDrawEntry(TNode* node, TNodeOp op, int level) {
  if (node == nullptr || op == nullptr) return;
  TDrawEntry entry;
  entry.node = node;
  entry.nodeOp = op;
  AddEntry(entry, level);
}

void TScene::AddDrawEntry(TNode_GFX* gfx, TGfxOp op, int level) {
  if (gfx == nullptr || op == nullptr) return;
  TDrawEntry entry;
  entry.gfx = gfx;
  entry.gfxOp = op;
  AddEntry(entry, level);
}

void TScene::RemoveEntry(const void* object, TNodeOp nodeOp, TGfxOp gfxOp) {
  for (TDrawLevel& level : levels_) {
    auto& entries = level.entries;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->Object() == object && it->nodeOp == nodeOp && it->gfxOp == gfxOp) {
        entries.erase(it);
        return;
      }
    }
  }
}

void TScene::RemoveDrawEntry(TNode* node, TNodeOp op) {
  if (node != nullptr) RemoveEntry(node, op, nullptr);
}

void TScene::RemoveDrawEntry(TNode_GFX* gfx, TGfxOp op) {
  if (gfx != nullptr) RemoveEntry(gfx, nullptr, op);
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
    groups_.push_back(std::move(fresh));
    return;
  }
  auto& nodes = group->nodes;
  if (std::find(nodes.begin(), nodes.end(), node) != nodes.end()) return;
  const auto later = std::find_if(nodes.begin(), nodes.end(),
                                  [node](const TNode* n) { return n->orderKey > node->orderKey; });
  nodes.insert(later, node);
}

void TScene::RemoveFromGroup(TNode* node, const char* name) {
  TNodeGroup* group = FindGroupMutable(name);
  if (group == nullptr) return;
  auto& nodes = group->nodes;
  const auto it = std::find(nodes.begin(), nodes.end(), node);
  if (it != nodes.end()) nodes.erase(it);
}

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
  if (node == nullptr) return;
  const auto owned = [node](const TDrawEntry& e) {
    return e.node == node || (e.gfx != nullptr && e.gfx->Owner() == node) ||
           std::find(node->gfx.begin(), node->gfx.end(), e.gfx) != node->gfx.end();
  };
  for (TDrawLevel& level : levels_) std::erase_if(level.entries, owned);
  for (auto& group : groups_) std::erase(group->nodes, node);
}

void TScene::DeleteNodes(TNode& root) {
  for (TNode* node : root.children) {
    ForgetNode(node);
    if (this != &Instance()) Instance().ForgetNode(node);
    for (TNode_GFX* effect : node->gfx) delete effect;
    delete node;
  }
  root.children.clear();
}

void TScene::Clear() {
  DeleteNodes(controllers_);
  DeleteNodes(objects_);
  levels_.clear();
  groups_.clear();
  playing_ = false;
}

}  // namespace kelvo::scene

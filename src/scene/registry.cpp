/*
 * Holds the node and effect descriptors in two lists of one process-wide registry and finds them
 * by type name or index. The registry owns the descriptors and hands out borrowed pointers, which
 * created nodes and effects may also keep. The free functions forward to the single instance;
 * creating by name goes through the lookup to the descriptor's Create and gives null for an
 * unknown type, so types must be registered first.
 */
#include "scene/registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kelvo::scene {

namespace {
bool SameName(const char* a, const char* b) {
  // The comparison is case-sensitive, unlike that of command names, and null matches nothing, not
  // even null.
  return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

[[noreturn]] void RegistryFull(const char* what, const char* typeName) {
  std::fprintf(stderr, "kelvo: %s registry full (capacity %d) registering \"%s\"\n", what,
               TTypeRegistry::kCapacity, typeName != nullptr ? typeName : "");
  std::abort();
}
}  // namespace

TTypeRegistry& TTypeRegistry::Instance() {
  static TTypeRegistry registry;
  return registry;
}

void TTypeRegistry::AddNodeType(std::unique_ptr<TNode_Desc> desc) {
  if (desc == nullptr) return;
  // Tested before the move, while `desc` still holds the descriptor whose name the message prints.
  if (NodeTypeCount() >= kCapacity) RegistryFull("node type", desc->TypeName());
  nodeTypes_.push_back(std::move(desc));
}

void TTypeRegistry::AddGfxType(std::unique_ptr<TNode_GFX_Desc> desc) {
  if (desc == nullptr) return;
  if (GfxTypeCount() >= kCapacity) RegistryFull("GFX type", desc->TypeName());
  gfxTypes_.push_back(std::move(desc));
}

const TNode_Desc* TTypeRegistry::FindNodeType(const char* typeName) const {
  // The first match wins. Adding does not check for duplicates, so a later descriptor of the same
  // name can be reached only by index.
  for (const auto& desc : nodeTypes_) {
    if (SameName(desc->TypeName(), typeName)) return desc.get();
  }
  return nullptr;
}

const TNode_Desc* TTypeRegistry::NodeTypeAt(int index) const {
  // A negative index must be refused before the cast, which would turn it into a huge unsigned
  // value.
  if (index < 0 || index >= NodeTypeCount()) return nullptr;
  return nodeTypes_[static_cast<size_t>(index)].get();
}

const TNode_GFX_Desc* TTypeRegistry::FindGfxType(const char* typeName) const {
  for (const auto& desc : gfxTypes_) {
    if (SameName(desc->TypeName(), typeName)) return desc.get();
  }
  return nullptr;
}

const TNode_GFX_Desc* TTypeRegistry::GfxTypeAt(int index) const {
  if (index < 0 || index >= GfxTypeCount()) return nullptr;
  return gfxTypes_[static_cast<size_t>(index)].get();
}

const TNode_Desc* FindNodeType(const char* typeName) {
  return TTypeRegistry::Instance().FindNodeType(typeName);
}

TNode* CreateNode(const char* typeName) {
  const TNode_Desc* desc = FindNodeType(typeName);
  // A descriptor built on TNodeDescOf has already run Init and keeps no pointer to the node, so
  // the caller must hold on to it.
  return desc != nullptr ? desc->Create() : nullptr;
}

int NodeTypeCount() {
  return TTypeRegistry::Instance().NodeTypeCount();
}

const TNode_Desc* NodeTypeAt(int index) {
  return TTypeRegistry::Instance().NodeTypeAt(index);
}

const TNode_GFX_Desc* FindGfxType(const char* typeName) {
  return TTypeRegistry::Instance().FindGfxType(typeName);
}

TNode_GFX* CreateGfx(const char* typeName) {
  const TNode_GFX_Desc* desc = FindGfxType(typeName);
  // No allowed-type check happens here, and a TGfxDescOf effect has no owner until AttachTo.
  return desc != nullptr ? desc->Create() : nullptr;
}

int GfxTypeCount() {
  return TTypeRegistry::Instance().GfxTypeCount();
}

const TNode_GFX_Desc* GfxTypeAt(int index) {
  return TTypeRegistry::Instance().GfxTypeAt(index);
}

// The effect's descriptor lists the node types it accepts, so an empty list allows none.
// AddAllowedType cuts names to 63 characters, so a longer node type name cannot match.
bool IsGfxAllowed(const char* nodeTypeName, const char* gfxTypeName) {
  const TNode_GFX_Desc* desc = FindGfxType(gfxTypeName);
  if (desc == nullptr) return false;
  for (int i = 0; i < desc->AllowedTypeCount(); ++i) {
    if (SameName(desc->AllowedTypeAt(i), nodeTypeName)) return true;
  }
  return false;
}

}  // namespace kelvo::scene

#pragma once
// The two type registries: node types and GFX types, each in registration order with a
// capacity of 100. Types are added by one explicit list (RegisterAllTypes in the node
// library) at start-up; lookups by type name are exact and case-sensitive.

#include <memory>
#include <vector>

#include "scene/node.h"

namespace kelvo::scene {

class TTypeRegistry {
 public:
  static constexpr int kCapacity = 100;

  // The process-wide registries.
  static TTypeRegistry& Instance();

  TTypeRegistry() = default;
  TTypeRegistry(const TTypeRegistry&) = delete;
  TTypeRegistry& operator=(const TTypeRegistry&) = delete;

  // Registering beyond the capacity is a programming error: the process stops.
  void AddNodeType(std::unique_ptr<TNode_Desc> desc);
  void AddGfxType(std::unique_ptr<TNode_GFX_Desc> desc);

  const TNode_Desc* FindNodeType(const char* typeName) const;
  int NodeTypeCount() const { return static_cast<int>(nodeTypes_.size()); }
  const TNode_Desc* NodeTypeAt(int index) const;
  const TNode_GFX_Desc* FindGfxType(const char* typeName) const;
  int GfxTypeCount() const { return static_cast<int>(gfxTypes_.size()); }
  const TNode_GFX_Desc* GfxTypeAt(int index) const;

 private:
  std::vector<std::unique_ptr<TNode_Desc>> nodeTypes_;
  std::vector<std::unique_ptr<TNode_GFX_Desc>> gfxTypes_;
};

// The lookups of the process-wide registries.
const TNode_Desc* FindNodeType(const char* typeName);
TNode* CreateNode(const char* typeName);  // null for an unknown type
int NodeTypeCount();
const TNode_Desc* NodeTypeAt(int index);  // null out of range
const TNode_GFX_Desc* FindGfxType(const char* typeName);
TNode_GFX* CreateGfx(const char* typeName);  // unattached; null for an unknown type
int GfxTypeCount();
const TNode_GFX_Desc* GfxTypeAt(int index);  // null out of range
bool IsGfxAllowed(const char* nodeTypeName, const char* gfxTypeName);

// Fills the process-wide registries with every node and GFX type, once; later calls do
// nothing. Defined by the node library.
void RegisterAllTypes();
// The same list into any registry (tests use their own).
void RegisterAllTypes(TTypeRegistry& registry);

}  // namespace kelvo::scene

#pragma once
// TDrawQueue: the scene's draw entries by level, levels ascending, entries of a level in
// registration order. Adding, finding and removing an entry cost about the same whatever
// the queue holds (a scene file can make tens of thousands of entries and levels), so a
// removed entry leaves a blank that is closed up later, never while the queue is walked.

#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kelvo::scene {

class TNode;
class TNode_GFX;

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

class TDrawQueue {
 public:
  // Ignored when the entry's object has an entry at that level already.
  void Add(const TDrawEntry& entry, int level);
  // The first entry of the object with these operations, in ascending level order.
  void Remove(const void* object, TNodeOp nodeOp, TGfxOp gfxOp);
  // Every entry of every level except `skip`, in order. Entries added meanwhile are visited
  // when they land in the level being walked or a later one.
  void ForEach(int skip, const std::function<void(const TDrawEntry&)>& visit);
  void ForEach(const std::function<void(const TDrawEntry&)>& visit);
  // Drops every entry whose object is in `objects`, or that is a GFX entry whose owner is.
  void Forget(const std::unordered_set<const void*>& objects);
  void Clear();
  // The levels with their entries as they stand (for inspection).
  std::vector<TDrawLevel> Levels() const;

 private:
  struct Level {
    std::vector<TDrawEntry> slots;  // blanks (no object) where entries were removed
    size_t live = 0;
  };
  struct Place {
    int level = 0;
    size_t slot = 0;
  };

  void Blank(int level, Level& l, size_t slot);
  void Compact(int level, Level& l);
  void CompactPending();

  std::map<int, Level> levels_;
  std::unordered_map<const void*, std::vector<Place>> places_;  // each object's entries
  std::vector<int> pending_;  // levels to close up once no walk is under way
  int walking_ = 0;
};

}  // namespace kelvo::scene

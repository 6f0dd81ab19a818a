/*
 * Stores draw entries in one slot array per level, with an index from each object to its places so
 * that removal need not search. The two must agree: a live slot has one Place holding its level
 * and slot number, and code that moves or blanks a slot has to update both. Removal leaves a blank
 * and lowers `live`; Compact closes the gaps, at once when nothing walks the queue, otherwise when
 * the outermost ForEach ends.
 */
#include "scene/draw_queue.h"

#include <algorithm>

#include "scene/node.h"

namespace kelvo::scene {

const void* TDrawEntry::Object() const {
  return node != nullptr ? static_cast<const void*>(node) : static_cast<const void*>(gfx);
}

void TDrawQueue::Add(const TDrawEntry& entry, int level) {
  const void* object = entry.Object();
  if (object == nullptr) return;
  std::vector<Place>& places = places_[object];
  for (const Place& p : places) {
    // Operations are not compared, so a second entry at this level is dropped even if it would
    // call something else.
    if (p.level == level) return;
  }
  Level& l = levels_[level];
  // The size is read before the push, when it equals the index the new entry will get.
  places.push_back({level, l.slots.size()});
  l.slots.push_back(entry);
  ++l.live;
}

void TDrawQueue::Remove(const void* object, TNodeOp nodeOp, TGfxOp gfxOp) {
  auto found = places_.find(object);
  if (found == places_.end()) return;
  std::vector<Place>& places = found->second;
  auto best = places.end();
  // Places stand in the order they were added, not by level, so all are checked: added at 5 and
  // then 2, the entry at 2 goes first.
  for (auto p = places.begin(); p != places.end(); ++p) {
    const TDrawEntry& e = levels_.at(p->level).slots[p->slot];
    if (e.nodeOp != nodeOp || e.gfxOp != gfxOp) continue;
    if (best == places.end() || p->level < best->level) best = p;
  }
  if (best == places.end()) return;
  // Copied because both erase calls below invalidate `best`.
  const Place place = *best;
  places.erase(best);
  if (places.empty()) places_.erase(found);
  Blank(place.level, levels_.at(place.level), place.slot);
}

void TDrawQueue::Blank(int level, Level& l, size_t slot) {
  l.slots[slot] = TDrawEntry{};
  --l.live;
  // Closing up costs the level's size, so it waits until half the level is blanks.
  if (l.slots.size() - l.live > l.live) {
    // Moving slots under a walk would make its index skip entries. With five slots, the third
    // removal triggers this: three blanks against two live.
    if (walking_ == 0) {
      Compact(level, l);
    } else {
      pending_.push_back(level);
    }
  }
}

void TDrawQueue::Compact(int level, Level& l) {
  size_t kept = 0;
  for (size_t i = 0; i < l.slots.size(); ++i) {
    const TDrawEntry& e = l.slots[i];
    const void* object = e.Object();
    if (object == nullptr) continue;
    if (kept != i) {
      // An object has at most one place per level, so the level alone identifies the slot that
      // moved.
      for (Place& p : places_[object]) {
        if (p.level == level) p.slot = kept;
      }
      l.slots[kept] = e;
    }
    ++kept;
  }
  l.slots.resize(kept);
}

void TDrawQueue::CompactPending() {
  std::vector<int> levels;
  levels.swap(pending_);
  for (int level : levels) {
    auto it = levels_.find(level);
    // A level may be queued twice; once closed up, its size equals `live` and the repeat is
    // skipped.
    if (it != levels_.end() && it->second.slots.size() != it->second.live) {
      Compact(level, it->second);
    }
  }
}

void TDrawQueue::ForEach(const std::function<void(const TDrawEntry&)>& visit) {
  ++walking_;
  // Inserting into a std::map leaves iterators valid, so a visit may add levels.
  for (auto& [level, l] : levels_) {
    // By index and by copy: a visit may add entries, which can move the slots.
    for (size_t i = 0; i < l.slots.size(); ++i) {
      const TDrawEntry e = l.slots[i];
      if (e.Object() != nullptr) visit(e);
    }
  }
  if (--walking_ == 0) CompactPending();
}

void TDrawQueue::ForEach(int skip, const std::function<void(const TDrawEntry&)>& visit) {
  ++walking_;
  for (auto& [level, l] : levels_) {
    if (level == skip) continue;
    for (size_t i = 0; i < l.slots.size(); ++i) {
      const TDrawEntry e = l.slots[i];
      if (e.Object() != nullptr) visit(e);
    }
  }
  if (--walking_ == 0) CompactPending();
}

void TDrawQueue::Forget(const std::unordered_set<const void*>& objects) {
  if (objects.empty()) return;
  for (auto& [key, l] : levels_) {
    const int level = key;  // a structured binding cannot be captured everywhere yet
    for (size_t i = 0; i < l.slots.size(); ++i) {
      const TDrawEntry& e = l.slots[i];
      const void* object = e.Object();
      if (object == nullptr) continue;
      // Owner() reads the effect itself, so queued effects must still exist when this runs.
      const bool owned = e.gfx != nullptr && objects.count(e.gfx->Owner()) != 0;
      if (!owned && objects.count(object) == 0) continue;
      auto found = places_.find(object);
      if (found != places_.end()) {
        std::erase_if(found->second, [level](const Place& p) { return p.level == level; });
        if (found->second.empty()) places_.erase(found);
      }
      l.slots[i] = TDrawEntry{};
      --l.live;
    }
    if (walking_ == 0 && l.live != l.slots.size()) {
      Compact(level, l);
    } else if (l.live != l.slots.size()) {
      pending_.push_back(level);
    }
  }
}

void TDrawQueue::Clear() {
  levels_.clear();
  places_.clear();
  pending_.clear();
}

std::vector<TDrawLevel> TDrawQueue::Levels() const {
  std::vector<TDrawLevel> out;
  for (const auto& [level, l] : levels_) {
    TDrawLevel copy;
    copy.level = level;
    // A level whose entries are all gone is still listed, with no entries.
    for (const TDrawEntry& e : l.slots) {
      if (e.Object() != nullptr) copy.entries.push_back(e);
    }
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace kelvo::scene

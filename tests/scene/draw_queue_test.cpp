// The draw queue against the plain list of levels the scene manager's rules describe
// (walk the levels in order, one entry per object and level, removal takes the first
// match and leaves the level): random adds and removes, with walks that add and remove
// on the way, must leave both the same.
#include "scene/draw_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "scene/node.h"

namespace kelvo::scene {
namespace {

class TMark : public TNode {
 public:
  void Render() override {}
  void Glow() {}
};

const TNodeOp kRender = &TNode::Render;
const TNodeOp kGlow = static_cast<TNodeOp>(&TMark::Glow);

// The rules, written as directly as possible.
struct Reference {
  std::vector<TDrawLevel> levels;

  void Add(const TDrawEntry& entry, int level) {
    auto it = levels.begin();
    while (it != levels.end() && it->level < level) ++it;
    if (it != levels.end() && it->level == level) {
      for (const TDrawEntry& e : it->entries) {
        if (e.Object() == entry.Object()) return;
      }
      it->entries.push_back(entry);
      return;
    }
    levels.insert(it, TDrawLevel{level, {entry}});
  }
  void Remove(const void* object, TNodeOp op) {
    for (TDrawLevel& l : levels) {
      for (auto e = l.entries.begin(); e != l.entries.end(); ++e) {
        if (e->Object() == object && e->nodeOp == op) {
          l.entries.erase(e);
          return;
        }
      }
    }
  }
};

bool Same(const std::vector<TDrawLevel>& a, const std::vector<TDrawLevel>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].level != b[i].level || a[i].entries.size() != b[i].entries.size()) return false;
    for (size_t j = 0; j < a[i].entries.size(); ++j) {
      if (a[i].entries[j].node != b[i].entries[j].node ||
          a[i].entries[j].nodeOp != b[i].entries[j].nodeOp) {
        return false;
      }
    }
  }
  return true;
}

TEST(DrawQueue, RandomAddsAndRemovesFollowTheRules) {
  std::mt19937 random(12345);
  std::vector<TMark> nodes(40);
  TDrawQueue queue;
  Reference reference;
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 20000; ++step) {
    TNode* node = &nodes[static_cast<size_t>(pick(40))];
    const TNodeOp op = pick(2) == 0 ? kRender : kGlow;
    if (pick(3) != 0) {
      TDrawEntry entry;
      entry.node = node;
      entry.nodeOp = op;
      const int level = pick(12) - 4;
      queue.Add(entry, level);
      reference.Add(entry, level);
    } else {
      queue.Remove(node, op, nullptr);
      reference.Remove(node, op);
    }
    ASSERT_TRUE(Same(queue.Levels(), reference.levels)) << "after step " << step;
  }
}

// A walk sees entries added to the level it is in, skips removed ones, and the blanks it
// leaves behind are closed up once it is over.
TEST(DrawQueue, WalksSurviveAddsAndRemovesOnTheWay) {
  std::vector<TMark> nodes(6);
  TDrawQueue queue;
  auto entry = [&](int i) {
    TDrawEntry e;
    e.node = &nodes[static_cast<size_t>(i)];
    e.nodeOp = kRender;
    return e;
  };
  for (int i = 0; i < 4; ++i) queue.Add(entry(i), 10);
  std::vector<const TNode*> seen;
  queue.ForEach([&](const TDrawEntry& e) {
    seen.push_back(e.node);
    if (e.node == &nodes[0]) {
      queue.Remove(&nodes[1], kRender, nullptr);
      queue.Remove(&nodes[2], kRender, nullptr);
      queue.Add(entry(4), 10);
      queue.Add(entry(5), 3);  // before the level being walked: seen next time
    }
  });
  EXPECT_EQ(seen, (std::vector<const TNode*>{&nodes[0], &nodes[3], &nodes[4]}));
  const std::vector<TDrawLevel> levels = queue.Levels();
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0].level, 3);
  ASSERT_EQ(levels[1].entries.size(), 3u);
  EXPECT_EQ(levels[1].entries[2].node, &nodes[4]);

  // Forgetting by owner: a GFX entry goes with the node that owns it.
  TNode_GFX effect;
  effect.AttachTo(&nodes[3]);
  TDrawEntry gfx;
  gfx.gfx = &effect;
  gfx.gfxOp = &TNode_GFX::Render;
  queue.Add(gfx, 10);
  queue.Forget({&nodes[3]});
  for (const TDrawLevel& l : queue.Levels()) {
    for (const TDrawEntry& e : l.entries) {
      EXPECT_NE(e.node, &nodes[3]);
      EXPECT_NE(e.gfx, &effect);
    }
  }
}

}  // namespace
}  // namespace kelvo::scene

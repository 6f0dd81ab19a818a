#pragma once
// Near-optimal parsing: over a stretch of input, the cheapest sequence of steps under the
// current prices, found by dynamic programming over positions. The repeat-distance
// symbols depend on the steps before them, so each position carries the decoder history
// of the cheapest way to reach it.

#include <cstdint>
#include <vector>

#include "lz_window.h"
#include "rar20_blocks.h"
#include "rar20_steps.h"

namespace kelvo::rarpack {

class OptimalParser {
 public:
  // niceLen: a match this long is taken at once.
  explicit OptimalParser(uint32_t niceLen);

  // Chooses steps for the input from pos to `end` (a few thousand bytes is best), given
  // the decoder history at pos; matches may read up to `limit`. At a long match the
  // stretch ends early with that match, which may reach past `end`. Returns the steps in
  // order.
  const std::vector<Step>& Parse(LzWindow& window, uint32_t pos, uint32_t end, uint32_t limit,
                                 const MatchHistory& history, const Prices& prices);

 private:
  struct Node {
    uint32_t cost;
    uint32_t from;
    Step step;
    MatchHistory history;
  };

  void Relax(uint32_t to, uint32_t cost, uint32_t from, const Step& step);
  // Relaxes the steps from node i, or returns the long step that ends the stretch there
  // (len 0 otherwise).
  Step Expand(LzWindow& window, uint32_t pos, uint32_t i, uint32_t count, uint32_t limit,
              const Prices& prices);

  uint32_t niceLen_;
  std::vector<Node> nodes_;
  std::vector<Step> steps_;
};

}  // namespace kelvo::rarpack

#include "huffman_build.h"

#include <algorithm>
#include <numeric>

namespace kelvo::rarpack {
namespace {

// One list of the package-merge: item weights and whether each item is a leaf (else a
// package of two consecutive items of the next deeper list).
struct Level {
  std::vector<uint64_t> weight;
  std::vector<uint8_t> isLeaf;
};

Level MergeLevel(const std::vector<uint64_t>& leaves, const Level& deeper) {
  Level out;
  size_t packages = deeper.weight.size() / 2;
  out.weight.reserve(leaves.size() + packages);
  out.isLeaf.reserve(leaves.size() + packages);
  size_t li = 0;
  size_t pi = 0;
  while (li < leaves.size() || pi < packages) {
    uint64_t pw = pi < packages ? deeper.weight[2 * pi] + deeper.weight[2 * pi + 1] : 0;
    if (pi >= packages || (li < leaves.size() && leaves[li] <= pw)) {
      out.weight.push_back(leaves[li++]);
      out.isLeaf.push_back(1);
    } else {
      out.weight.push_back(pw);
      out.isLeaf.push_back(0);
      ++pi;
    }
  }
  return out;
}

}  // namespace

std::vector<uint8_t> LimitedCodeLengths(std::span<const uint32_t> freqs, int maxBits) {
  std::vector<uint8_t> lengths(freqs.size(), 0);
  std::vector<uint32_t> order;
  for (uint32_t s = 0; s < freqs.size(); ++s) {
    if (freqs[s] != 0) order.push_back(s);
  }
  if (order.empty()) return lengths;
  if (order.size() == 1) {
    lengths[order[0]] = 1;
    return lengths;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return freqs[a] < freqs[b]; });
  std::vector<uint64_t> leaves(order.size());
  for (size_t i = 0; i < order.size(); ++i) leaves[i] = freqs[order[i]];

  // levels[0] is the deepest list (only leaves), levels.back() the top one.
  std::vector<Level> levels(static_cast<size_t>(maxBits));
  levels[0].weight = leaves;
  levels[0].isLeaf.assign(leaves.size(), 1);
  for (size_t k = 1; k < levels.size(); ++k) levels[k] = MergeLevel(leaves, levels[k - 1]);

  // Take the 2n-2 cheapest items at the top; each leaf gains one bit per list it is taken
  // from, and the packages taken call for twice as many items one list deeper.
  size_t take = 2 * leaves.size() - 2;
  for (size_t k = levels.size(); k-- > 0 && take > 0;) {
    const Level& level = levels[k];
    take = std::min(take, level.weight.size());
    size_t leafCount = static_cast<size_t>(
        std::count(level.isLeaf.begin(), level.isLeaf.begin() + static_cast<ptrdiff_t>(take), 1));
    for (size_t i = 0; i < leafCount; ++i) ++lengths[order[i]];
    take = 2 * (take - leafCount);
  }
  return lengths;
}

std::vector<uint32_t> CanonicalCodes(std::span<const uint8_t> lengths) {
  uint32_t count[32] = {};
  for (uint8_t len : lengths) ++count[len];
  count[0] = 0;
  uint32_t next[32] = {};
  uint32_t code = 0;
  for (int bits = 1; bits < 32; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<uint32_t> codes(lengths.size(), 0);
  for (size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

}  // namespace kelvo::rarpack

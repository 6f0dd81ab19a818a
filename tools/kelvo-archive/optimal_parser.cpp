/*
 * Splits input into literals, matches and repeat steps by a forward shortest-path search. Parse
 * visits the positions in rising order, Expand offers the steps that start at each one, and Relax
 * keeps the cheapest arrival at each target. Every step leads forward, so a position's cost is
 * final when Parse gets there, and its history can be rebuilt from its predecessor. The path is
 * then read back through the from links. The node and step buffers are reused, so the returned
 * reference is good only until the next Parse.
 */
#include "optimal_parser.h"

#include <algorithm>
#include <array>
#include <limits>

namespace kelvo::rarpack {
namespace {

constexpr uint32_t kInfinite = std::numeric_limits<uint32_t>::max();
// Both the size of the candidate array in Expand and the limit passed to FindMatches.
constexpr int kMaxCandidates = 16;

// A long step as the format can code it: the repeat-last symbol when it fits exactly,
// else the ring or a full match, cut to the longest length each can carry.
Step LegalLongest(Step s, const MatchHistory& hist) {
  if (s.kind == Kind::kRing) {
    // Up to 8 bytes are given up to use the repeat-last symbol: after a step of 100 bytes, a ring
    // match of 108 is cut to 100, while one of 109 stays a ring step.
    if (s.ringBack == 1 && hist.lastLen >= 2 && s.len >= hist.lastLen &&
        hist.lastLen + 8 >= s.len) {
      return {Kind::kRepeatLast, 0, hist.lastLen, s.dist};
    }
    s.len = std::min(s.len, 257 + RingLengthBonus(s.dist));
  } else {
    s.len = std::min(s.len, 258 + MatchLengthBonus(s.dist));
  }
  return s;
}

}  // namespace

OptimalParser::OptimalParser(uint32_t niceLen) : niceLen_(niceLen) {}

void OptimalParser::Relax(uint32_t to, uint32_t cost, uint32_t from, const Step& step) {
  Node& n = nodes_[to];
  // The comparison is strict, so among equal costs the step offered first stays.
  if (cost < n.cost) {
    n.cost = cost;
    n.from = from;
    n.step = step;
  }
}

Step OptimalParser::Expand(LzWindow& window, uint32_t pos, uint32_t i, uint32_t count,
                           uint32_t limit, const Prices& prices) {
  const uint32_t p = pos + i;
  const uint32_t base = nodes_[i].cost;
  const MatchHistory& hist = nodes_[i].history;
  // Every position offers a literal, so each later one is reached with a finite cost and no
  // addition starts from kInfinite.
  Relax(i + 1, base + prices.main[window.Data()[p]], i, Step{});  // a literal
  const uint32_t fullMax = std::min(kMaxMatch, limit - p);
  if (fullMax < 2) return Step{};
  const uint32_t reach = std::min(p - window.HistoryStart(), kMaxDistance);

  // Everything on offer here first: a long match ends the stretch without relaxing.
  std::array<uint32_t, 5> ringLen{};
  Step longest;
  const uint8_t* data = window.Data();
  for (int back = 1; back <= 4; ++back) {
    uint32_t dist = hist.Ring(back);
    // The reach test must come before the bytes are compared, or data[p - dist] could lie before
    // the start of the history.
    if (dist == 0 || dist > reach || data[p] != data[p - dist]) continue;
    // A distance already in the ring closer by codes the same lengths as cheaply or more.
    bool repeated = false;
    for (int closer = 1; closer < back; ++closer) repeated |= hist.Ring(closer) == dist;
    if (repeated) continue;
    ringLen[back] = window.MatchLength(p, dist, fullMax);
    if (ringLen[back] > longest.len) {
      longest = {Kind::kRing, static_cast<uint8_t>(back), ringLen[back], dist};
    }
  }
  std::array<MatchCandidate, kMaxCandidates> found;
  int n = window.FindMatches(p, fullMax, reach, found.data(), kMaxCandidates);
  // Takes the last candidate as the longest, so it relies on FindMatches returning them by rising
  // length, as does the loop over covered below.
  if (n > 0 && found[n - 1].len > longest.len) {
    longest = {Kind::kMatch, 0, found[n - 1].len, found[n - 1].dist};
  }
  if (longest.len >= niceLen_) return LegalLongest(longest, hist);

  const uint32_t room = count - i;  // lengths that stay inside this stretch
  for (int back = 1; back <= 4; ++back) {
    uint32_t len = ringLen[back];
    if (len == 0) continue;
    uint32_t dist = hist.Ring(back);
    if (back == 1 && hist.lastLen >= 2 && len >= hist.lastLen && hist.lastLen <= room) {
      Relax(i + hist.lastLen, base + prices.main[kSymRepeatLast], i,
            {Kind::kRepeatLast, 0, hist.lastLen, dist});
    }
    uint32_t bonus = RingLengthBonus(dist);
    uint32_t symBits = prices.main[kSymRing + back - 1];
    // A length is coded as l - 2 - bonus, so with a bonus of 1 the shortest ring step is 3 bytes,
    // coded as 0.
    for (uint32_t l = 2 + bonus; l <= std::min(len, room); ++l) {
      int lc = LengthCode(l - 2 - bonus);
      Relax(i + l, base + symBits + prices.repLen[lc] + kLength.bits[lc], i,
            {Kind::kRing, static_cast<uint8_t>(back), l, dist});
    }
  }
  for (int j = 0; j < n; ++j) {
    if (found[j].dist <= 256 && room >= 2) {
      Step s{Kind::kShort, 0, 2, found[j].dist};
      Relax(i + 2, base + MatchBits(s, prices), i, s);
      break;
    }
  }
  // Lengths up to covered were dealt with by an earlier candidate. With candidates of 5 and 9
  // bytes and no bonus, the first is priced for lengths 3 to 5 and the second for 6 to 9.
  uint32_t covered = 2;
  for (int j = 0; j < n; ++j) {
    uint32_t dist = found[j].dist;
    uint32_t bonus = MatchLengthBonus(dist);
    uint32_t maxLen = std::min(found[j].len, 258 + bonus);
    uint32_t minLen = std::max(covered + 1, 3 + bonus);
    covered = std::max(covered, found[j].len);
    int dc = DistCode(dist - 1);
    uint32_t distBits = prices.dist[dc] + kDist.bits[dc];
    for (uint32_t l = minLen; l <= std::min(maxLen, room); ++l) {
      int lc = LengthCode(l - 3 - bonus);
      Relax(i + l, base + distBits + prices.main[kSymMatch + lc] + kLength.bits[lc], i,
            {Kind::kMatch, 0, l, dist});
    }
  }
  return Step{};
}

const std::vector<Step>& OptimalParser::Parse(LzWindow& window, uint32_t pos, uint32_t end,
                                              uint32_t limit, const MatchHistory& history,
                                              const Prices& prices) {
  const uint32_t count = end - pos;
  // One node more than there are bytes, because the last one stands for the end of the stretch.
  nodes_.resize(count + 1);
  for (Node& n : nodes_) n.cost = kInfinite;
  nodes_[0].cost = 0;
  nodes_[0].history = history;
  uint32_t last = count;
  Step tail;
  for (uint32_t i = 0; i < count; ++i) {
    Node& node = nodes_[i];
    if (i > 0) {
      // The history is filled in only now, once the cheapest way here is settled. Literals leave
      // it unchanged.
      node.history = nodes_[node.from].history;
      if (node.step.kind != Kind::kLiteral) node.history.Push(node.step.len, node.step.dist);
    }
    window.InsertUpTo(pos + i);
    // A long match is taken as it is: searching inside it rarely finds anything better.
    tail = Expand(window, pos, i, count, limit, prices);
    if (tail.len != 0) {
      last = i;
      break;
    }
  }
  steps_.clear();
  // The links run from the end to the start, hence the reversal. After a long match the walk
  // begins where that match starts, and nodes beyond it are ignored.
  for (uint32_t i = last; i > 0; i = nodes_[i].from) steps_.push_back(nodes_[i].step);
  std::reverse(steps_.begin(), steps_.end());
  if (tail.len != 0) steps_.push_back(tail);
  return steps_;
}

}  // namespace kelvo::rarpack

// pack/huffman_encoder.cpp - length-limited Huffman code lengths and canonical code assignment.
#include "pack/huffman_encoder.h"

#include <algorithm>
#include <vector>

namespace {

struct Leaf {
  uint32_t count;
  int symbol;
};

// Plain Huffman lengths by the two-queue method over leaves sorted by count; the lengths may
// exceed any limit. `leaves` has at least two entries.
void HuffmanDepths(const std::vector<Leaf>& leaves, std::vector<int>& depth) {
  const int n = int(leaves.size());
  // Nodes 0..n-1 are the leaves, n..2n-2 the merged nodes in creation order (their weights never
  // decrease, which is what makes the second queue sorted).
  std::vector<uint64_t> weight(2 * n - 1);
  std::vector<int> parent(2 * n - 1, -1);
  for (int i = 0; i < n; i++) weight[i] = leaves[i].count;
  int nextLeaf = 0;
  int nextNode = n;
  for (int made = n; made < 2 * n - 1; made++) {
    int pick[2];
    for (int& p : pick) {
      if (nextLeaf < n && (nextNode >= made || weight[nextLeaf] <= weight[nextNode])) {
        p = nextLeaf++;
      } else {
        p = nextNode++;
      }
    }
    weight[made] = weight[pick[0]] + weight[pick[1]];
    parent[pick[0]] = made;
    parent[pick[1]] = made;
  }
  // Depths from the root down: parents are always created after their children.
  std::vector<int> nodeDepth(2 * n - 1, 0);
  for (int i = 2 * n - 3; i >= 0; i--) nodeDepth[i] = nodeDepth[parent[i]] + 1;
  depth.assign(nodeDepth.begin(), nodeDepth.begin() + n);
}

}  // namespace

void BuildCodeLengths(const uint32_t* counts, int symbolCount, int maxLength, uint8_t* lengths) {
  std::vector<Leaf> leaves;
  for (int s = 0; s < symbolCount; s++) {
    lengths[s] = 0;
    if (counts[s] != 0) leaves.push_back({counts[s], s});
  }
  if (leaves.empty()) return;
  if (leaves.size() == 1) {
    lengths[leaves[0].symbol] = 1;
    return;
  }
  std::stable_sort(leaves.begin(), leaves.end(),
                   [](const Leaf& a, const Leaf& b) { return a.count < b.count; });
  std::vector<int> depth;
  HuffmanDepths(leaves, depth);

  // Clamp to the limit, then restore Kraft's inequality (sum of 2^(maxLength - length) at most
  // 2^maxLength) by lengthening the rarest symbols that are still below the limit. Leaves are
  // sorted by count, so the deepest rare leaves come first.
  const int n = int(leaves.size());
  const uint64_t capacity = uint64_t{1} << maxLength;
  uint64_t kraft = 0;
  for (int i = 0; i < n; i++) {
    depth[i] = std::min(depth[i], maxLength);
    kraft += uint64_t{1} << (maxLength - depth[i]);
  }
  while (kraft > capacity) {
    // The longest length below the limit, rarest symbol first: lengthening it frees the least
    // probability mass per bit lost.
    int best = -1;
    for (int i = 0; i < n; i++) {
      if (depth[i] < maxLength && (best < 0 || depth[i] > depth[best])) best = i;
    }
    kraft -= uint64_t{1} << (maxLength - depth[best] - 1);
    depth[best]++;
  }
  // Spend what the adjustment left over on the most frequent symbols.
  for (int i = n - 1; i >= 0; i--) {
    while (depth[i] > 1 && kraft + (uint64_t{1} << (maxLength - depth[i])) <= capacity) {
      kraft += uint64_t{1} << (maxLength - depth[i]);
      depth[i]--;
    }
  }
  for (int i = 0; i < n; i++) lengths[leaves[i].symbol] = uint8_t(depth[i]);
}

void AssignCanonicalCodes(const uint8_t* lengths, int symbolCount, uint16_t* codes) {
  int countOfLength[16] = {};
  for (int s = 0; s < symbolCount; s++) countOfLength[lengths[s]]++;
  countOfLength[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (int k = 1; k < 16; k++) {
    code = (code + uint32_t(countOfLength[k - 1])) << 1;
    next[k] = code;
  }
  for (int s = 0; s < symbolCount; s++) {
    codes[s] = lengths[s] ? uint16_t(next[lengths[s]]++) : 0;
  }
}

// The search and sort of sorted collections, over element indices: the caller supplies the
// element count and compare/swap callbacks, so these work for any element size and any store
// layout. Neither function looks outside indices [0, n).
#ifndef DIVVYLOOM_STORE_SORTED_OPS_H_
#define DIVVYLOOM_STORE_SORTED_OPS_H_

#include <cstddef>
#include <cstdint>

namespace dl {

// Which of several equal elements a search reports.
enum class SearchMode {
  kFirstEqual,
  kLastEqual,
};

// found: index is the equal element the mode selects. Not found: index is the insertion point.
struct SearchResult {
  size_t index;
  bool found;
};

// Binary search for a key; compare(i) < 0 when the key sorts before element i, 0 when equal, > 0
// after. The midpoint sequence is fixed (mid starts at (n-1)/2), so among equal elements the one
// first met is deterministic before the mode's walk to the first or last of them. When the range
// empties, the insertion point is the last midpoint compared, plus one when the key sorted after
// it. An empty collection gives index 0, not found.
template <typename Compare>
SearchResult BinarySearch(size_t n, Compare compare, SearchMode mode) {
  if (n == 0) return {0, false};
  int64_t lo = 0;
  int64_t hi = static_cast<int64_t>(n) - 1;
  int64_t mid = 0;
  int c = 0;
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    c = compare(static_cast<size_t>(mid));
    if (c == 0) {
      size_t i = static_cast<size_t>(mid);
      if (mode == SearchMode::kLastEqual) {
        while (i + 1 < n && compare(i + 1) == 0) ++i;
      } else {
        while (i > 0 && compare(i - 1) == 0) --i;
      }
      return {i, true};
    }
    if (c < 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return {static_cast<size_t>(mid) + (c > 0 ? 1 : 0), false};
}

// Sorts indices [0, n) in place with an (unstable) heap sort; compare(i, j) < 0 when element i
// sorts before element j, swap(i, j) exchanges two elements.
template <typename Compare, typename Swap>
void HeapSort(size_t n, Compare compare, Swap swap) {
  // Moves element `root` down until the heap [0, end) is ordered below it.
  auto sift_down = [&](size_t root, size_t end) {
    for (;;) {
      size_t child = 2 * root + 1;
      if (child >= end) return;
      if (child + 1 < end && compare(child, child + 1) < 0) ++child;
      if (compare(root, child) >= 0) return;
      swap(root, child);
      root = child;
    }
  };
  if (n < 2) return;
  for (size_t i = n / 2; i-- > 0;) sift_down(i, n);
  for (size_t end = n - 1; end > 0; --end) {
    swap(0, end);
    sift_down(0, end);
  }
}

}  // namespace dl

#endif  // DIVVYLOOM_STORE_SORTED_OPS_H_

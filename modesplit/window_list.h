// Internal: the list of windows that the test walks, in the order it tries
// them. Not installed.
#ifndef MODESPLIT_MODESPLIT_WINDOW_LIST_H
#define MODESPLIT_MODESPLIT_WINDOW_LIST_H

namespace modesplit {
namespace detail {

// half = N/2 < 2^30, so the largest window is 2^29 and a list holds at most
// 2 * (29 - 1) sizes and the whole sample.
constexpr int kMaxWindows = 2 * (29 - 1) + 1;

// Writes the signed window sizes into `entries` (room for kMaxWindows) and
// returns their count: 4, -4, 8, -8, ... up to the largest power of two not
// above N/2 (k for the k smallest sorted values, -k for the k largest), and
// N itself, the whole sample, last. For N < 8 the list is N alone.
//
// The sizes are found with integer arithmetic: the largest power of two not
// above N/2 is the highest set bit of N/2, which is exactly where
// floor(log2(N/2)) puts it for every int (log2 of 2^p - 1 stays below p up
// to p = 30), so the list needs no mathematics library at all.
inline int window_list(int N, int* entries) {
  int count = 0;
  const int half = N / 2;
  for (int size = 4; size <= half; size *= 2) {
    entries[count++] = size;
    entries[count++] = -size;
    if (size > half / 2) break;  // the next size would pass half (or overflow)
  }
  entries[count++] = N;
  return count;
}

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_WINDOW_LIST_H

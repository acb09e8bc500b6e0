#include "modesplit/modesplit.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "isotonic/pava_kernel.h"
#include "modesplit/ks_detail.h"
#include "modesplit/sort_detail.h"
#include "modesplit/window_list.h"

namespace modesplit {

namespace {

// A pass trace's two arrays, owned.
struct TraceArrays {
  explicit TraceArrays(size_t n) : first(new int[n]), mean(new double[n]) {}
  detail::PassTrace<false> trace() const { return {first.get(), mean.get()}; }
  std::unique_ptr<int[]> first;
  std::unique_ptr<double[]> mean;
};

// Work memory of one call, sized once for the largest window (the whole
// sample) and reused by every window: fresh memory costs about as much in
// page faults as a fit pass over it. Fits are kept as block lists, never
// written out, and come from the traces of the passes that scored them, so
// no pass runs twice.
struct Workspace {
  explicit Workspace(int N)
      : sorted(new double[static_cast<size_t>(N)]),
        scratch(new double[static_cast<size_t>(N)]),
        reverse_errors(new double[static_cast<size_t>(N)]),
        forward(static_cast<size_t>(N)),
        reverse(static_cast<size_t>(N)),
        window(static_cast<size_t>(N / 2 + 1)),
        stack(new detail::Block<false>[static_cast<size_t>(N)]) {}
  std::unique_ptr<double[]> sorted;          // the sorted copy
  std::unique_ptr<double[]> scratch;         // the sort's scratch, then forward errors, then ratios
  std::unique_ptr<double[]> reverse_errors;  // of the whole sample; then of the ratios
  TraceArrays forward;  // of the whole sample's forward pass; then of the ratios'
  TraceArrays reverse;  // of its reverse pass; then of the ratios'
  TraceArrays window;   // of a left or right window's own pass (at most N/2 values)
  std::unique_ptr<detail::Block<false>[]> stack;  // a window's blocks: count <= N of them
};

}  // namespace

int modesplit(int N, double* cutpoint, const double* samples, double threshold, int minsize) {
  *cutpoint = 0;
  if (N < 2) return 0;
  // A cut needs at least one value on each side; a smaller minsize would put
  // the peak range before the window.
  if (minsize < 1) minsize = 1;

  Workspace ws(N);
  detail::sort_into(N, ws.sorted.get(), samples, ws.scratch.get());
  const double* const sorted = ws.sorted.get();
  double* const ratios = ws.scratch.get();
  detail::Block<false>* const stack = ws.stack.get();

  // Every window's spacings are a run of the whole sample's spacings, and the
  // down-up fit is the up-down fit of the negated spacings, negated. A left
  // window's forward pass is a prefix of the whole sample's forward pass, and
  // a right window's reverse pass a prefix of its reverse pass: one pass each
  // over the whole sample gives those prefix errors and traces for every
  // window.
  using Block = detail::Block<false>;
  const int M = N - 1;
  auto negated_spacing = [sorted](int t) { return -(sorted[t + 1] - sorted[t]); };
  double* const forward_errors = ws.scratch.get();
  double* const reverse_errors = ws.reverse_errors.get();
  const detail::PassTrace<false> forward = ws.forward.trace();
  const detail::PassTrace<false> reverse = ws.reverse.trace();
  const detail::PassTrace<false> own = ws.window.trace();
  detail::pava_pass(M, detail::unweighted(negated_spacing), stack,
                    [&](int t, double r, const Block& top) {
                      forward_errors[t] = r;
                      forward.record(t, top);
                    });
  detail::pava_pass(M, detail::unweighted([&](int r) { return negated_spacing(M - 1 - r); }), stack,
                    [&](int t, double r, const Block& top) {
                      reverse_errors[t] = r;
                      reverse.record(t, top);
                    });

  int windows[detail::kMaxWindows];
  const int window_count = detail::window_list(N, windows);
  for (int w = 0; w < window_count; w++) {
    const int entry = windows[w];
    const int count = entry < 0 ? -entry : entry;
    const int m = count - 1;
    const int first = entry > 0 ? 0 : N - count;
    const double* const v = sorted + first;

    // The trough of the down-up fit: the first index of least score, where
    // score(k) = forward error of the window's first k+1 spacings + reverse
    // error of its last m-k.
    detail::UpDownBlocks<false> fitted;
    if (first == 0 && m == M) {  // the whole sample
      detail::PeakChoice choice;
      for (int k = 0; k < m; k++)
        choice.offer(k, forward_errors[k] + reverse_errors[m - 1 - k]);
      fitted = detail::blocks_around(m, choice.peak(), forward, reverse, stack);
    } else if (first == 0) {  // a left window: its own reverse pass scores
      detail::PeakChoiceFromLast choice;
      auto rev = detail::unweighted([&](int r) { return negated_spacing(m - 1 - r); });
      detail::pava_pass(m, rev, stack, [&](int r, double e, const Block& top) {
        const int k = m - 1 - r;
        choice.offer(k, forward_errors[k] + e);
        own.record(r, top);
      });
      fitted = detail::blocks_around(m, choice.peak(), forward, own, stack);
    } else {  // a right window: its own forward pass scores
      detail::PeakChoice choice;
      auto fwd = detail::unweighted([&](int t) { return negated_spacing(first + t); });
      detail::pava_pass(m, fwd, stack, [&](int k, double e, const Block& top) {
        choice.offer(k, e + reverse_errors[m - 1 - k]);
        own.record(k, top);
      });
      fitted = detail::blocks_around(m, choice.peak(), own, reverse, stack);
    }

    // Distance between the window and the sample rebuilt from the fitted
    // spacings: rebuilt[0] = v[0], rebuilt[t+1] = rebuilt[t] + fit[t].
    detail::KsDistance ks(count, count, v);
    double rebuilt = v[0];
    fitted.for_each_run(true, [&](int, int length, double f) {
      for (int t = 0; t < length; t++) {
        ks.feed(rebuilt);
        rebuilt = rebuilt + f;
      }
    });
    ks.feed(rebuilt);
    const double statistic = std::sqrt(static_cast<double>(count)) * ks.result();
    if (!(threshold <= statistic)) continue;  // a NaN threshold never passes
    // Too small to leave minsize values on each side of a cut. The ratio fit
    // of such a window could never be used, so it is not computed.
    if (2 * static_cast<long long>(minsize) > count) continue;

    // Observed over fitted spacings; a zero fitted spacing (of either sign)
    // leaves the spacing as it is, a NaN one divides.
    fitted.for_each_run(true, [&](int start, int length, double f) {
      for (int k = start; k < start + length; k++) {
        const double spacing = v[k + 1] - v[k];
        ratios[k] = f != 0 ? spacing / f : spacing;
      }
    });

    // Up-down fit of the ratios, and the first index of its largest value
    // above 0 in the range that leaves minsize values on each side (the
    // range's first index when there is none). Within a run every value is
    // the same, so a run can only win at its first index in the range.
    const int last = m - 1;
    auto ratio_fwd = detail::unweighted([ratios](int k) { return ratios[k]; });
    auto ratio_rev = detail::unweighted([ratios, last](int k) { return ratios[last - k]; });
    const auto ratio_fit =
        detail::updown_blocks(m, ratio_fwd, ratio_rev, reverse_errors, forward, reverse, stack);
    const int lo = minsize - 1;
    const int hi = m - minsize;
    int best = lo;
    double top = 0.0;
    ratio_fit.for_each_run(false, [&](int start, int length, double f) {
      const int from = std::max(start, lo);
      const int to = std::min(start + length - 1, hi);
      if (from <= to && f > top) {
        top = f;
        best = from;
      }
    });
    *cutpoint = (v[best] + v[best + 1]) * 0.5;
    return 1;
  }
  return 0;
}

int modesplit(int N, double* cutpoint, const double* samples, double threshold) {
  return modesplit(N, cutpoint, samples, threshold, kDefaultMinSize);
}

}  // namespace modesplit

#include "modesplit/modesplit.h"

#include <cmath>
#include <memory>
#include <vector>

#include "isotonic/pava_kernel.h"
#include "modesplit/ks_detail.h"
#include "modesplit/sort_detail.h"

namespace modesplit {

namespace {

// Signed window sizes in the order they are tried: k is the k smallest sorted
// values, -k the k largest, and the whole sample comes last.
std::vector<int> window_list(int N) {
  std::vector<int> windows;
  const int half = N / 2;
  const double limit = std::floor(std::log2(static_cast<double>(half)));
  for (int p = 2; limit >= p; p++) {
    const int size = static_cast<int>(std::pow(2.0, p));
    windows.push_back(size);
    windows.push_back(-size);
  }
  windows.push_back(N);
  return windows;
}

// Work memory of one call, sized once for the largest window (the whole
// sample) and reused by every window: a fresh allocation per window would
// cost as much in page faults as the fits themselves.
struct Workspace {
  explicit Workspace(int N)
      : sorted(new double[static_cast<size_t>(N)]),
        scratch(new double[static_cast<size_t>(N)]),
        reverse_errors(new double[static_cast<size_t>(N)]),
        fit(new double[static_cast<size_t>(N)]),
        stack(new detail::Block<false>[static_cast<size_t>(N)]) {}
  std::unique_ptr<double[]> sorted;          // the sorted copy
  std::unique_ptr<double[]> scratch;         // the sort's scratch, then forward errors, then ratios
  std::unique_ptr<double[]> reverse_errors;  // of the whole sample's spacings
  std::unique_ptr<double[]> fit;             // fitted spacings, then the ratio fit
  std::unique_ptr<detail::Block<false>[]> stack;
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
  double* const fit = ws.fit.get();
  double* const ratios = ws.scratch.get();
  detail::Block<false>* const stack = ws.stack.get();

  // Every window's spacings are a run of the whole sample's spacings, and the
  // down-up fit is the up-down fit of the negated spacings, negated. A left
  // window's forward pass is a prefix of the whole sample's forward pass, and
  // a right window's reverse pass a prefix of its reverse pass: one pass each
  // over the whole sample gives those prefix errors for every window.
  const int M = N - 1;
  auto negated_spacing = [sorted](int t) { return -(sorted[t + 1] - sorted[t]); };
  double* const forward_errors = ws.scratch.get();
  double* const reverse_errors = ws.reverse_errors.get();
  detail::prefix_errors(M, detail::unweighted(negated_spacing), stack, forward_errors);
  detail::prefix_errors(M, detail::unweighted([&](int r) { return negated_spacing(M - 1 - r); }),
                        stack, reverse_errors);

  for (const int entry : window_list(N)) {
    const int count = entry < 0 ? -entry : entry;
    const int m = count - 1;
    const int first = entry > 0 ? 0 : N - count;
    const double* const v = sorted + first;

    auto fwd = detail::unweighted([&](int t) { return negated_spacing(first + t); });
    auto rev = detail::unweighted([&](int r) { return negated_spacing(first + m - 1 - r); });
    detail::PeakChoice choice;
    const bool shares_forward = first == 0;
    const bool shares_reverse = first + m == M;
    if (shares_forward && shares_reverse) {
      for (int k = 0; k < m; k++)
        choice.offer(k, forward_errors[k] + reverse_errors[m - 1 - k]);
    } else if (shares_forward) {
      detail::prefix_errors(m, rev, stack, fit);
      for (int k = 0; k < m; k++)
        choice.offer(k, forward_errors[k] + fit[m - 1 - k]);
    } else {
      detail::score_forward(m, fwd, reverse_errors, stack, choice);
    }
    detail::refit_around(m, choice.peak(), fwd, rev, stack, fit, true);

    // Distance between the window and the sample rebuilt from the fitted
    // spacings: rebuilt[0] = v[0], rebuilt[t+1] = rebuilt[t] + fit[t].
    double rebuilt = v[0];
    int t = 0;
    const double ks = detail::ks_distance(count, count, v, [&] {
      const double r = rebuilt;
      if (t < m) rebuilt = rebuilt + fit[t++];
      return r;
    });
    const double statistic = std::sqrt(static_cast<double>(count)) * ks;
    if (!(threshold <= statistic)) continue;  // a NaN threshold never passes
    // Too small to leave minsize values on each side of a cut. The ratio fit
    // of such a window could never be used, so it is not computed.
    if (2 * static_cast<long long>(minsize) > count) continue;

    // Observed over fitted spacings; a zero fitted spacing (of either sign)
    // leaves the spacing as it is, a NaN one divides.
    for (int k = 0; k < m; k++) {
      const double spacing = v[k + 1] - v[k];
      ratios[k] = fit[k] != 0 ? spacing / fit[k] : spacing;
    }
    const int last = m - 1;
    detail::updown_pass(m, detail::unweighted([ratios](int k) { return ratios[k]; }),
                        detail::unweighted([ratios, last](int k) { return ratios[last - k]; }), fit,
                        ws.stack.get(), fit, false);

    // The first index of the largest ratio fit above 0, in the range that
    // leaves minsize values on each side; the range's first index otherwise.
    int best = minsize - 1;
    double top = 0.0;
    for (int k = minsize - 1; k <= m - minsize; k++) {
      if (fit[k] > top) {
        top = fit[k];
        best = k;
      }
    }
    *cutpoint = (v[best] + v[best + 1]) * 0.5;
    return 1;
  }
  return 0;
}

int modesplit(int N, double* cutpoint, const double* samples, double threshold) {
  return modesplit(N, cutpoint, samples, threshold, kDefaultMinSize);
}

}  // namespace modesplit

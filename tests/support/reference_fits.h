// Straight, unoptimised transcriptions of the fits and of the cut-point test,
// operation for operation. The library's fast kernels are checked against
// these bit for bit; they are never used by the library itself.
#ifndef MODESPLIT_TESTS_SUPPORT_REFERENCE_FITS_H
#define MODESPLIT_TESTS_SUPPORT_REFERENCE_FITS_H

#include <cmath>
#include <vector>

#include "isotonic/pava_kernel.h"
#include "isotonic/unit_scale.h"

namespace modesplit {
namespace test_support {
namespace reference {

// Looks for a cut point in a sorted sample by testing windows at both ends and then the whole,
// stopping at the first whose spacings stray far enough from a fit that falls and then rises.
// isotonic pools neighbouring blocks into a non-decreasing fit, and the two-sided fits run it on
// the values and on their reversal. Its prefix errors let them choose the turning point without a
// new fit per candidate.
inline void isotonic(int N, double* fit, double* prefix_error, const double* values,
                     const double* weights) {
  if (N <= 0) return;
  std::vector<double> count(N), W(N), S(N), Q(N);
  auto w = [&](int j) { return weights ? weights[j] : 1.0; };
  int top = 0;
  count[0] = 1;
  W[0] = w(0);
  S[0] = values[0] * w(0);
  Q[0] = (values[0] * values[0]) * w(0);
  prefix_error[0] = 0;
  for (int j = 1; j < N; j++) {
    top++;
    count[top] = 1;
    W[top] = w(j);
    S[top] = values[j] * w(j);
    Q[top] = (values[j] * values[j]) * w(j);
    prefix_error[j] = prefix_error[j - 1];
    double R = prefix_error[j];
    bool merged = false;
    while (top > 0) {
      // Equal means are pooled too, and a NaN mean, which compares false, pools everything back to
      // the first block. For 1, 3, 2 the last two join with mean 2.5, which is above 1 and stops
      // there.
      if (S[top] / W[top] > S[top - 1] / W[top - 1]) break;
      int b = top - 1;
      double eb = Q[b] - (S[b] * S[b]) / W[b];
      double et = Q[top] - (S[top] * S[top]) / W[top];
      count[b] = count[b] + count[top];
      W[b] = W[b] + W[top];
      S[b] = S[b] + S[top];
      Q[b] = Q[b] + Q[top];
      // Adds only the rise in squared error: 13 - 25/2 = 0.5 for that pair.
      R = R + ((Q[b] - (S[b] * S[b]) / W[b]) - (et + eb));
      top--;
      merged = true;
    }
    if (merged) prefix_error[j] = R;
  }
  int pos = 0;
  for (int k = 0; k <= top; k++) {
    if (count[k] > 0) {
      double mean = S[k] / W[k];
      int t = 0;
      do {
        fit[pos + t] = mean;
        t++;
      } while (static_cast<double>(t) < count[k]);
      pos = static_cast<int>(pos + count[k]);
    }
  }
}

// The prefix errors of `isotonic` with the same blocks, each merge's
// increment formed directly as W_b W_t / (W_b + W_t) (mean_t - mean_b)^2
// and gathered in a double-double sum.
inline std::vector<modesplit::detail::DoubleDouble> accurate_errors(int N, const double* values,
                                                                    const double* weights) {
  std::vector<modesplit::detail::DoubleDouble> out(N);
  std::vector<double> W(N), S(N);
  auto w = [&](int j) { return weights ? weights[j] : 1.0; };
  int top = 0;
  W[0] = w(0);
  S[0] = values[0] * w(0);
  modesplit::detail::DoubleDouble R;
  out[0] = R;
  for (int j = 1; j < N; j++) {
    top++;
    W[top] = w(j);
    S[top] = values[j] * w(j);
    while (top > 0) {
      if (S[top] / W[top] > S[top - 1] / W[top - 1]) break;
      int b = top - 1;
      double d = S[top] / W[top] - S[b] / W[b];
      double Wn = W[b] + W[top];
      R.add(W[b] * (W[top] / Wn) * (d * d));
      W[b] = Wn;
      S[b] = S[b] + S[top];
      top--;
    }
    out[j] = R;
  }
  return out;
}

// The up-down peak from the plain scores where their rounding cannot have
// decided it (detail::peak_is_certain, with the values' own sum of squares),
// else the first index of least score formed from accurate_errors.
inline int certain_peak(int N, const double* values, const double* weights, const double* ferr,
                        const double* rerr, int peak) {
  double best = ferr[peak] + rerr[N - 1 - peak];
  double second = INFINITY;
  double squares = 0;
  for (int k = 0; k < N; k++) {
    double score = ferr[k] + rerr[N - 1 - k];
    if (k != peak && score < second) second = score;
    squares += (values[k] * values[k]) * (weights ? weights[k] : 1.0);
  }
  // Every block at most N points: a looser bound than the library's, which
  // walks its traces for the largest, so this rule re-decides more often.
  const modesplit::detail::ScoreFacts facts{N, squares, N, N, ferr[N - 1], rerr[N - 1]};
  if (!std::isfinite(squares) || modesplit::detail::peak_is_certain(best, second, facts))
    return peak;
  std::vector<double> rvals(N), rw(weights ? N : 0);
  for (int j = 0; j < N; j++) {
    rvals[j] = values[N - 1 - j];
    if (weights) rw[j] = weights[N - 1 - j];
  }
  auto f = accurate_errors(N, values, weights);
  auto r = accurate_errors(N, rvals.data(), weights ? rw.data() : nullptr);
  int chosen = 0;
  auto most = modesplit::detail::DoubleDouble::sum(f[0], r[N - 1]);
  for (int k = 1; k < N; k++) {
    auto score = modesplit::detail::DoubleDouble::sum(f[k], r[N - 1 - k]);
    if (score.less(most)) {
      most = score;
      chosen = k;
    }
  }
  return chosen;
}

// How an up-down fit chooses its peak from the values it decides on, their
// weights (or null), the plain prefix errors of both passes and the plain
// peak. The public fits below take peak_rule(): certain_peak, unless a test
// puts another rule in its place. The cut-point test's windows keep the
// plain peak (plain_rule).
using PeakRule = int (*)(int N, const double* values, const double* weights, const double* ferr,
                         const double* rerr, int peak);
inline PeakRule& peak_rule() {
  static PeakRule rule = certain_peak;
  return rule;
}
inline int plain_rule(int, const double*, const double*, const double*, const double*, int peak) {
  return peak;
}

// The up-down fit whose peak `rule` chooses from the points `decide` (the
// values, or the values scaled by a power of two); the two sides of the peak
// are then fitted from the values as they are.
inline void updown_by(PeakRule rule, int N, double* fit, const double* values,
                      const double* weights, const double* decide_values) {
  if (N <= 0) return;
  std::vector<double> decide(decide_values, decide_values + N);
  std::vector<double> ffit(N), ferr(N), rfit(N), rerr(N), rvals(N), rdecide(N), rw;
  if (weights) rw.resize(N);
  for (int j = 0; j < N; j++) {
    rvals[j] = values[N - 1 - j];
    rdecide[j] = decide[N - 1 - j];
    if (weights) rw[j] = weights[N - 1 - j];
  }
  const double* rwp = weights ? rw.data() : nullptr;
  isotonic(N, ffit.data(), ferr.data(), decide.data(), weights);
  isotonic(N, rfit.data(), rerr.data(), rdecide.data(), rwp);
  int peak = 0;
  double best = ferr[0] + rerr[N - 1];
  for (int k = 1; k < N; k++) {
    double score = ferr[k] + rerr[N - 1 - k];
    if (best > score) {
      peak = k;
      best = score;
    }
  }
  peak = rule(N, decide.data(), weights, ferr.data(), rerr.data(), peak);
  isotonic(peak + 1, ffit.data(), ferr.data(), values, weights);
  isotonic(N - peak, rfit.data(), rerr.data(), rvals.data(), rwp);
  for (int m = 0; m <= peak; m++)
    fit[m] = ffit[m];
  for (int m = peak + 1; m < N; m++)
    fit[m] = rfit[N - 1 - m];
}

// Values whose squares would overflow or fall subnormal have the public
// fits' peak chosen on the values scaled by a power of two
// (isotonic/unit_scale.h).
inline void isotonic_updown(int N, double* fit, const double* values, const double* weights) {
  if (N <= 0) return;
  double largest = 0;
  for (int j = 0; j < N; j++)
    if (std::fabs(values[j]) > largest) largest = std::fabs(values[j]);
  const int e = detail::unit_exponent(largest);
  std::vector<double> decide(values, values + N);
  for (int j = 0; j < N; j++)
    decide[j] = std::ldexp(values[j], e);
  updown_by(peak_rule(), N, fit, values, weights, decide.data());
}

inline void isotonic_downup(int N, double* fit, const double* values, const double* weights) {
  if (N <= 0) return;
  std::vector<double> neg(N);
  for (int j = 0; j < N; j++)
    neg[j] = -values[j];
  isotonic_updown(N, fit, neg.data(), weights);
  for (int j = 0; j < N; j++)
    fit[j] = -fit[j];
}

inline void quick_sort(double* values, int N) {
  if (N < 2) return;
  double pivot = values[N / 2];
  int i = 0, j = N - 1;
  for (;;) {
    // Both scans stop at values equal to the pivot, which keeps them inside the array. The pivot's
    // index is at least 1, so neither part is empty and the recursion ends.
    while (pivot > values[i])
      i++;
    while (values[j] > pivot)
      j--;
    if (j <= i) break;
    double t = values[i];
    values[i] = values[j];
    values[j] = t;
    i++;
    j--;
  }
  quick_sort(values, i);
  quick_sort(values + i, N - i);
}

inline double compute_ks(int N1, int N2, const double* s1, const double* s2) {
  if (N2 <= 0) return 0;
  double result = 0;
  int i = 0;
  for (int j = 0; j < N2; j++) {
    // i never moves back, so both arrays must ascend. Ties carry it to the last equal value: with
    // four equal values in both arrays, j = 0 meets i = 3 and the result is 0.75.
    while (i + 1 < N1 && s1[i + 1] <= s2[j])
      i++;
    double d = std::fabs(static_cast<double>(j) / static_cast<double>(N2) -
                         static_cast<double>(i) / static_cast<double>(N1));
    if (d > result) result = d;
  }
  return result;
}

// NaN values are missing values: the test is that of the others, in order.
inline std::vector<double> without_nan(int N, const double* samples) {
  std::vector<double> present;
  for (int j = 0; j < N; j++)
    if (!std::isnan(samples[j])) present.push_back(samples[j]);
  return present;
}

inline int modesplit(int N, double* cutpoint, const double* samples, double threshold,
                     int minsize) {
  *cutpoint = 0;
  if (N < 2) return 0;
  if (minsize < 1) minsize = 1;
  std::vector<double> sorted = without_nan(N, samples);
  N = static_cast<int>(sorted.size());
  if (N < 2) return 0;
  quick_sort(sorted.data(), N);
  // A range whose spacings' squares would overflow or fall subnormal is
  // scaled by a power of two first, and the cut scaled back.
  const int e = detail::sample_exponent(sorted.data(), N);
  for (double& x : sorted)
    x = std::ldexp(x, e);
  std::vector<int> windows;
  int half = N / 2;
  double limit = std::floor(std::log2(static_cast<double>(half)));
  for (int p = 2; limit >= p; p++) {
    windows.push_back(static_cast<int>(std::pow(2.0, p)));
    windows.push_back(-static_cast<int>(std::pow(2.0, p)));
  }
  windows.push_back(N);
  for (int entry : windows) {
    int count = entry < 0 ? -entry : entry;
    int m = count - 1;
    std::vector<double> vals(count), spacing(m), fitted(m), rebuilt(count);
    int first = entry > 0 ? 0 : N - count;
    for (int t = 0; t < count; t++)
      vals[t] = sorted[first + t];
    for (int t = 0; t < m; t++)
      spacing[t] = vals[t + 1] - vals[t];
    for (int t = 0; t < m; t++)
      spacing[t] = -spacing[t];
    updown_by(plain_rule, m, fitted.data(), spacing.data(), nullptr, spacing.data());
    for (int t = 0; t < m; t++) {
      spacing[t] = -spacing[t];
      fitted[t] = -fitted[t];
    }
    rebuilt[0] = vals[0];
    for (int t = 0; t < m; t++)
      rebuilt[t + 1] = rebuilt[t] + fitted[t];
    double ks = compute_ks(count, count, vals.data(), rebuilt.data());
    double statistic = std::sqrt(static_cast<double>(count)) * ks;
    if (!(threshold <= statistic)) continue;
    for (int t = 0; t < m; t++)
      if (fitted[t] != 0) spacing[t] = spacing[t] / fitted[t];
    updown_by(plain_rule, m, fitted.data(), spacing.data(), nullptr, spacing.data());
    if (2 * static_cast<long long>(minsize) > count) continue;
    int best = minsize - 1;
    double top = 0.0;
    for (int t = minsize - 1; t <= m - minsize; t++) {
      if (fitted[t] > top) {
        top = fitted[t];
        best = t;
      }
    }
    *cutpoint = std::ldexp(detail::midpoint(vals[best], vals[best + 1]), -e);
    return 1;
  }
  return 0;
}

}  // namespace reference
}  // namespace test_support
}  // namespace modesplit

#endif  // MODESPLIT_TESTS_SUPPORT_REFERENCE_FITS_H

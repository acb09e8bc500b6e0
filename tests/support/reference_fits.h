// Straight, unoptimised transcriptions of the fits and of the cut-point test,
// operation for operation. The library's fast kernels are checked against
// these bit for bit; they are never used by the library itself.
#ifndef MODESPLIT_TESTS_SUPPORT_REFERENCE_FITS_H
#define MODESPLIT_TESTS_SUPPORT_REFERENCE_FITS_H

#include <cmath>
#include <vector>

#include "isotonic/unit_scale.h"

namespace modesplit {
namespace test_support {
namespace reference {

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
      if (S[top] / W[top] > S[top - 1] / W[top - 1]) break;
      int b = top - 1;
      double eb = Q[b] - (S[b] * S[b]) / W[b];
      double et = Q[top] - (S[top] * S[top]) / W[top];
      count[b] = count[b] + count[top];
      W[b] = W[b] + W[top];
      S[b] = S[b] + S[top];
      Q[b] = Q[b] + Q[top];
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

// Values whose squares would overflow or fall subnormal have their peak
// chosen on the values scaled by a power of two (isotonic/unit_scale.h); the
// two sides of the peak are then fitted from the values as they are.
inline void isotonic_updown(int N, double* fit, const double* values, const double* weights) {
  if (N <= 0) return;
  double largest = 0;
  for (int j = 0; j < N; j++)
    if (std::fabs(values[j]) > largest) largest = std::fabs(values[j]);
  const int e = detail::unit_exponent(largest);
  std::vector<double> decide(values, values + N);
  for (int j = 0; j < N; j++)
    decide[j] = std::ldexp(values[j], e);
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
  isotonic(peak + 1, ffit.data(), ferr.data(), values, weights);
  isotonic(N - peak, rfit.data(), rerr.data(), rvals.data(), rwp);
  for (int m = 0; m <= peak; m++)
    fit[m] = ffit[m];
  for (int m = peak + 1; m < N; m++)
    fit[m] = rfit[N - 1 - m];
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
  const int e = detail::range_exponent(sorted[0], sorted[N - 1]);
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
    isotonic_downup(m, fitted.data(), spacing.data(), nullptr);
    rebuilt[0] = vals[0];
    for (int t = 0; t < m; t++)
      rebuilt[t + 1] = rebuilt[t] + fitted[t];
    double ks = compute_ks(count, count, vals.data(), rebuilt.data());
    double statistic = std::sqrt(static_cast<double>(count)) * ks;
    if (!(threshold <= statistic)) continue;
    for (int t = 0; t < m; t++)
      if (fitted[t] != 0) spacing[t] = spacing[t] / fitted[t];
    double largest = 0;
    for (int t = 0; t < m; t++)
      if (spacing[t] > largest) largest = spacing[t];
    const int r = detail::unit_exponent(largest);
    for (int t = 0; t < m; t++)
      spacing[t] = std::ldexp(spacing[t], r);
    isotonic_updown(m, fitted.data(), spacing.data(), nullptr);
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

// Internal: the pool-adjacent-violators pass and the up-down fit built on it,
// as templates over where the values come from and where the fit goes, so
// that the public fits and the modesplit windows share one implementation.
// Not installed.
//
// Exactness: every block quantity is computed from the block's sums with the
// same operations, in the same order, as the textbook one-pass algorithm
// (mean S/W, error Q - (S*S)/W, running error R + (e_new - (e_top + e_below))).
// Caching a block's mean and error is exact because a block's sums change only
// when it absorbs the block above it, and both are recomputed right then.
#ifndef MODESPLIT_ISOTONIC_PAVA_KERNEL_H
#define MODESPLIT_ISOTONIC_PAVA_KERNEL_H

#include <algorithm>

#if defined(__FAST_MATH__)
#error "modesplit must not be built with -ffast-math: results are defined bit for bit"
#endif

namespace modesplit {
namespace detail {

// One block of pooled points. Without weights W equals the count exactly
// (both are sums of 1.0), so the count is kept only with weights: the smaller
// block keeps more of a deep stack in cache.
template <bool kWeighted>
struct Block {
  double W;     // sum of weights
  double S;     // sum of w*x
  double Q;     // sum of (x*x)*w
  double mean;  // S / W, as the sums stand
  double err;   // Q - (S*S)/W, as the sums stand
  double count() const { return W; }
};

template <>
struct Block<true> {
  double W, S, Q, mean, err;
  double n;  // number of points
  double count() const { return n; }
};

// A source of n points: value(j) and, when kWeighted, weight(j).
template <class ValueFn>
struct Unweighted {
  static constexpr bool kWeighted = false;
  ValueFn value;
  double weight(int) const { return 1.0; }
};

template <class ValueFn, class WeightFn>
struct Weighted {
  static constexpr bool kWeighted = true;
  ValueFn value;
  WeightFn weight;
};

template <class ValueFn>
Unweighted<ValueFn> unweighted(ValueFn fn) {
  return Unweighted<ValueFn>{fn};
}

template <class ValueFn, class WeightFn>
Weighted<ValueFn, WeightFn> weighted(ValueFn fn, WeightFn w) {
  return Weighted<ValueFn, WeightFn>{fn, w};
}

template <class Source>
using BlockOf = Block<Source::kWeighted>;

template <class Source>
inline BlockOf<Source> single_point(const Source& src, int j) {
  const double x = src.value(j);
  BlockOf<Source> b;
  if constexpr (Source::kWeighted) {
    const double w = src.weight(j);
    b.n = 1;
    b.W = w;
    b.S = x * w;
    b.Q = (x * x) * w;
    b.mean = b.S / b.W;
    b.err = b.Q - (b.S * b.S) / b.W;
  } else {
    // The weight 1.0 drops out exactly: x*1.0 == x and y/1.0 == y.
    b.W = 1.0;
    b.S = x;
    b.Q = x * x;
    b.mean = x;
    b.err = b.Q - b.S * b.S;
  }
  return b;
}

// Absorbs `top` into `below` and returns the pooled block; `running` takes the
// change of error, computed from the new sums.
template <bool kWeighted>
inline Block<kWeighted> pool(const Block<kWeighted>& below, const Block<kWeighted>& top,
                             double& running) {
  Block<kWeighted> b;
  if constexpr (kWeighted) b.n = below.n + top.n;
  b.W = below.W + top.W;
  b.S = below.S + top.S;
  b.Q = below.Q + top.Q;
  b.err = b.Q - (b.S * b.S) / b.W;
  running = running + (b.err - (top.err + below.err));
  b.mean = b.S / b.W;
  return b;
}

// One pass over points 0..n-1 of `src` (n >= 1). on_error(j, R) receives the
// running prefix error after point j, for every j in order. When kExpand,
// emit(pos, count, mean) receives the final blocks in order, pos being the
// first point of each. `stack` has room for n blocks. The top block lives in
// locals; only the blocks below it are in memory.
template <bool kExpand, class Source, class OnError, class Emit>
void pava_pass(int n, const Source& src, BlockOf<Source>* stack, OnError&& on_error, Emit&& emit) {
  constexpr bool kW = Source::kWeighted;
  BlockOf<Source> top = single_point(src, 0);
  int below = 0;  // blocks in stack[0..below-1], under `top`
  double running = 0;
  on_error(0, running);
  for (int j = 1; j < n; j++) {
    stack[below++] = top;
    top = single_point(src, j);
    // Equal means pool, and so does any comparison with a NaN mean.
    while (below > 0 && !(top.mean > stack[below - 1].mean)) {
      top = pool<kW>(stack[below - 1], top, running);
      below--;
    }
    on_error(j, running);
  }
  if constexpr (kExpand) {
    stack[below] = top;
    int pos = 0;
    for (int k = 0; k <= below; k++) {
      const double count = stack[k].count();
      // Counts are whole numbers below 2^31, so the int conversion is exact.
      emit(pos, static_cast<int>(count), stack[k].mean);
      pos = static_cast<int>(pos + count);
    }
  }
}

// The choice of peak from the scores of candidates 0, 1, 2, ... offered in
// order: the first index of least score. A NaN score never replaces the best,
// and a NaN first score is never replaced.
class PeakChoice {
 public:
  void offer(int k, double score) {
    if (k == 0) {
      best_ = score;
    } else if (best_ > score) {
      best_ = score;
      peak_ = k;
    }
  }
  int peak() const { return peak_; }

 private:
  int peak_ = 0;
  double best_ = 0;
};

// Prefix errors of one pass over n points of `src` into errors[0..n-1].
template <class Source>
void prefix_errors(int n, const Source& src, BlockOf<Source>* stack, double* errors) {
  pava_pass<false>(
      n, src, stack, [errors](int j, double r) { errors[j] = r; }, [](int, int, double) {});
}

// Offers every candidate peak k of a forward pass over `fwd`, scored as the
// forward error of y_0..y_k plus reverse_errors[n-1-k], the error of the
// falling side y_{n-1}..y_k (the peak point counts on both sides).
template <class Fwd>
void score_forward(int n, const Fwd& fwd, const double* reverse_errors, BlockOf<Fwd>* stack,
                   PeakChoice& choice) {
  pava_pass<false>(
      n, fwd, stack, [&](int k, double r) { choice.offer(k, r + reverse_errors[n - 1 - k]); },
      [](int, int, double) {});
}

// The up-down fit around a chosen peak: out[j] = sign * fit_j, where sign is
// -1 for the down-up fit of negated values (a sign flip of each mean, as
// negating the result would be). `fwd` gives y_j, `rev` gives y_{n-1-j}. The
// falling side is refitted first and writes only past the peak; the rising
// side reads only up to it: so `out` may be where `fwd` reads from.
template <class Fwd, class Rev>
void refit_around(int n, int peak, const Fwd& fwd, const Rev& rev, BlockOf<Fwd>* stack, double* out,
                  bool negate) {
  auto ignore = [](int, double) {};
  const int last = n - 1;
  // Falling side y_{n-1}..y_peak: its point r is y_{n-1-r}; the peak point
  // itself (r = n-1-peak) takes its value from the rising side.
  pava_pass<true>(n - peak, rev, stack, ignore, [&](int pos, int count, double mean) {
    const double v = negate ? -mean : mean;
    const int end = std::min(pos + count, last - peak);
    for (int r = pos; r < end; r++)
      out[last - r] = v;
  });
  pava_pass<true>(peak + 1, fwd, stack, ignore, [&](int pos, int count, double mean) {
    std::fill(out + pos, out + pos + count, negate ? -mean : mean);
  });
}

// The whole up-down fit of n >= 1 points. `errors` (n doubles) holds the
// reverse prefix errors while peaks are scored; it may be `out` itself.
// Returns the peak.
template <class Fwd, class Rev>
int updown_pass(int n, const Fwd& fwd, const Rev& rev, double* errors, BlockOf<Fwd>* stack, double* out,
                bool negate) {
  prefix_errors(n, rev, stack, errors);
  PeakChoice choice;
  score_forward(n, fwd, errors, stack, choice);
  refit_around(n, choice.peak(), fwd, rev, stack, out, negate);
  return choice.peak();
}

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_ISOTONIC_PAVA_KERNEL_H

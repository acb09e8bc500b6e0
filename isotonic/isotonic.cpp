#include "isotonic/isotonic.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "isotonic/pava_kernel.h"
#include "isotonic/unit_scale.h"

namespace modesplit {

namespace {

// Uninitialised on purpose: a pass touches only as many blocks as its stack
// grows deep, so untouched pages of a large stack cost nothing.
template <class Source>
std::unique_ptr<detail::BlockOf<Source>[]> block_stack(size_t n) {
  return std::unique_ptr<detail::BlockOf<Source>[]>(new detail::BlockOf<Source>[n]);
}

template <class Source>
void isotonic_with(int N, double* fit, double* prefix_error, const Source& src) {
  auto stack = block_stack<Source>(static_cast<size_t>(N));
  const int blocks = detail::pava_pass(
      N, src, stack.get(),
      [prefix_error](int j, double r, const detail::BlockOf<Source>&) { prefix_error[j] = r; });
  double* out = fit;
  for (int k = 0; k < blocks; k++) {
    const int size = detail::block_size(stack[k]);
    std::fill(out, out + size, stack[k].mean);
    out += size;
  }
}

// Both sides are read in full before the fit is written, so `fit` may be the
// values themselves. With `decide` (the same points scaled by a power of
// two, unit_scale.h), the peak is chosen on those, and the two sides of it
// are then fitted from the points as they are.
template <class Fwd, class Rev>
void updown_with(int N, double* fit, const Fwd& fwd, const Rev& rev,
                 const std::pair<Fwd, Rev>* decide, bool negate) {
  const size_t n = static_cast<size_t>(N);
  auto stack = block_stack<Fwd>(n + 1);  // both sides of the peak at once
  std::unique_ptr<double[]> errors(new double[n]);
  std::unique_ptr<int[]> forward_first(new int[n]), reverse_first(new int[n]);
  std::unique_ptr<double[]> forward_mean(new double[n]), reverse_mean(new double[n]);
  const detail::PassTrace<Fwd::kWeighted> forward{forward_first.get(), forward_mean.get()};
  const detail::PassTrace<Fwd::kWeighted> reverse{reverse_first.get(), reverse_mean.get()};
  auto write = [fit](int first, int length, double v) {
    std::fill(fit + first, fit + first + length, v);
  };
  if (decide == nullptr) {
    detail::updown_blocks(N, fwd, rev, errors.get(), forward, reverse, stack.get())
        .for_each_run(negate, write);
    return;
  }
  const int peak = detail::updown_blocks(N, decide->first, decide->second, errors.get(), forward,
                                         reverse, stack.get())
                       .peak;
  detail::updown_blocks_at(N, peak, fwd, rev, stack.get()).for_each_run(negate, write);
}

// The four sources of a unimodal fit: forward or reversed, as given or negated.
// `decide`: see updown_with.
template <bool kNegate>
void unimodal(int N, double* fit, const double* x, const double* w, const double* decide) {
  const int last = N - 1;
  auto forward = [](const double* v) { return [v](int j) { return kNegate ? -v[j] : v[j]; }; };
  auto reversed = [last](const double* v) {
    return [v, last](int j) { return kNegate ? -v[last - j] : v[last - j]; };
  };
  if (w == nullptr) {
    using Fwd = decltype(detail::unweighted(forward(x)));
    using Rev = decltype(detail::unweighted(reversed(x)));
    const std::pair<Fwd, Rev> scaled{detail::unweighted(forward(decide)),
                                     detail::unweighted(reversed(decide))};
    updown_with(N, fit, detail::unweighted(forward(x)), detail::unweighted(reversed(x)),
                decide == x ? nullptr : &scaled, kNegate);
  } else {
    // The reversed weights are read in place rather than copied.
    auto fw = [w](int j) { return w[j]; };
    auto rw = [w, last](int j) { return w[last - j]; };
    using Fwd = decltype(detail::weighted(forward(x), fw));
    using Rev = decltype(detail::weighted(reversed(x), rw));
    const std::pair<Fwd, Rev> scaled{detail::weighted(forward(decide), fw),
                                     detail::weighted(reversed(decide), rw)};
    updown_with(N, fit, detail::weighted(forward(x), fw), detail::weighted(reversed(x), rw),
                decide == x ? nullptr : &scaled, kNegate);
  }
}

// Values so large that their squares overflow, or so small that they fall
// subnormal, have their peak chosen scaled by a power of two (unit_scale.h),
// where the squares keep their bits: the peak of 2^k times the values is then
// theirs. Every other sequence is fitted as it is.
template <bool kNegate>
void unimodal_in_range(int N, double* fit, const double* x, const double* w) {
  double largest = 0;
  for (int j = 0; j < N; j++) {
    const double a = std::fabs(x[j]);
    largest = a > largest ? a : largest;
  }
  const int k = detail::unit_exponent(largest);
  if (k == 0) {
    unimodal<kNegate>(N, fit, x, w, x);
    return;
  }
  std::unique_ptr<double[]> scaled(new double[static_cast<size_t>(N)]);
  for (int j = 0; j < N; j++)
    scaled[j] = std::ldexp(x[j], k);
  unimodal<kNegate>(N, fit, x, w, scaled.get());
}

}  // namespace

void isotonic(int N, double* fit, double* prefix_error, const double* values,
              const double* weights) {
  if (N <= 0) return;
  auto x = [values](int j) { return values[j]; };
  if (weights == nullptr) {
    isotonic_with(N, fit, prefix_error, detail::unweighted(x));
  } else {
    auto w = [weights](int j) { return weights[j]; };
    isotonic_with(N, fit, prefix_error, detail::weighted(x, w));
  }
}

void isotonic_updown(int N, double* fit, const double* values, const double* weights) {
  if (N <= 0) return;
  unimodal_in_range<false>(N, fit, values, weights);
}

void isotonic_downup(int N, double* fit, const double* values, const double* weights) {
  if (N <= 0) return;
  unimodal_in_range<true>(N, fit, values, weights);
}

}  // namespace modesplit

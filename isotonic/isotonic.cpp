#include "isotonic/isotonic.h"

#include <algorithm>
#include <memory>

#include "isotonic/pava_kernel.h"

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
// values themselves.
template <class Fwd, class Rev>
void updown_with(int N, double* fit, const Fwd& fwd, const Rev& rev, bool negate) {
  const size_t n = static_cast<size_t>(N);
  auto stack = block_stack<Fwd>(n + 1);  // both sides of the peak at once
  std::unique_ptr<double[]> errors(new double[n]);
  std::unique_ptr<int[]> forward_first(new int[n]), reverse_first(new int[n]);
  std::unique_ptr<double[]> forward_mean(new double[n]), reverse_mean(new double[n]);
  const detail::PassTrace<Fwd::kWeighted> forward{forward_first.get(), forward_mean.get()};
  const detail::PassTrace<Fwd::kWeighted> reverse{reverse_first.get(), reverse_mean.get()};
  detail::updown_blocks(N, fwd, rev, errors.get(), forward, reverse, stack.get())
      .for_each_run(negate, [fit](int first, int length, double v) {
        std::fill(fit + first, fit + first + length, v);
      });
}

// The four sources of a unimodal fit: forward or reversed, as given or negated.
template <bool kNegate>
void unimodal(int N, double* fit, const double* x, const double* w) {
  const int last = N - 1;
  auto fwd = [x](int j) { return kNegate ? -x[j] : x[j]; };
  auto rev = [x, last](int j) { return kNegate ? -x[last - j] : x[last - j]; };
  if (w == nullptr) {
    updown_with(N, fit, detail::unweighted(fwd), detail::unweighted(rev), kNegate);
  } else {
    // The reversed weights are read in place rather than copied.
    auto fw = [w](int j) { return w[j]; };
    auto rw = [w, last](int j) { return w[last - j]; };
    updown_with(N, fit, detail::weighted(fwd, fw), detail::weighted(rev, rw), kNegate);
  }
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
  unimodal<false>(N, fit, values, weights);
}

void isotonic_downup(int N, double* fit, const double* values, const double* weights) {
  if (N <= 0) return;
  unimodal<true>(N, fit, values, weights);
}

}  // namespace modesplit

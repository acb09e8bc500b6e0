// Weighted least-squares fits of step curves to a sequence of doubles.
//
// All three routines work on caller-owned arrays of N doubles and keep no
// state between calls. `values` and `weights` are only read; a null `weights`
// means a weight of exactly 1.0 on every point. For N <= 0 they return at once
// without reading or writing anything; for N >= 1 every entry of each output
// is written. `fit` may be `values` itself (the fit then replaces the values);
// no other overlap of outputs and inputs is allowed.
//
// NaN values and zero weights are not rejected: a NaN pools with every block
// around it, and a zero weight makes every later prefix error NaN. Results are
// exact to the operation: every sum, product and quotient is taken in a fixed
// order, so the same input gives the same bits on every build.
//
// Cost: linear in N; each point is pooled at most once. Work memory is
// allocated within the call and released before it returns: a stack of up to
// N blocks of 5 doubles (6 with weights), touched only as deep as the pooling
// goes, and for the unimodal fits N doubles of prefix errors and, for each of
// their two passes, N ints and N doubles from which the fit is rebuilt
// without running the pass again. If it cannot be obtained,
// std::bad_alloc is thrown before any output is written.
#ifndef MODESPLIT_ISOTONIC_ISOTONIC_H
#define MODESPLIT_ISOTONIC_ISOTONIC_H

namespace modesplit {

// Best non-decreasing fit by pooling adjacent violators, in one pass.
// fit[j]: the fitted value. prefix_error[j]: the total weighted squared error
// of the best non-decreasing fit of values[0..j] taken alone (not of the whole
// fit cut at j). prefix_error[0] is 0; errors are never clamped and can come
// out a few ulps below zero.
void isotonic(int N, double* fit, double* prefix_error, const double* values,
              const double* weights);

// Best fit that rises up to a peak and falls after it. The peak is the first
// index of least total error, as exact arithmetic finds it over the blocks
// that the two pooling passes form: where the rounding of the computed errors
// could have decided between two candidates (heavy tails, a few values far
// from the rest), the peak is chosen again from errors whose increments are
// formed without cancellation, at a cost of two more passes and 7 doubles a
// point (8 with weights) of work memory; values whose squares would overflow
// or fall subnormal are scaled by a power of two to choose it. The peak's own
// value comes from the rising side.
void isotonic_updown(int N, double* fit, const double* values, const double* weights);

// Best fit that falls to a trough and rises after it: the up-down fit of the
// negated values, negated again (sign flips, so 0 becomes -0 and back).
void isotonic_downup(int N, double* fit, const double* values, const double* weights);

}  // namespace modesplit

#endif  // MODESPLIT_ISOTONIC_ISOTONIC_H

// Internal: the pool-adjacent-violators pass and the up-down fit built on it,
// as templates over where the values come from, so that the public fits and
// the modesplit windows share one implementation. Not installed.
//
// Exactness: every block quantity is computed from the block's sums with the
// same operations, in the same order, as the textbook one-pass algorithm
// (mean S/W, error Q - (S*S)/W, running error R + (e_new - (e_top + e_below))).
// Caching a block's mean and error is exact because a block's sums change only
// when it absorbs the block above it, and both are recomputed right then.
#ifndef MODESPLIT_ISOTONIC_PAVA_KERNEL_H
#define MODESPLIT_ISOTONIC_PAVA_KERNEL_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>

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

// One pass over points 0..n-1 of `src` (n >= 1). on_step(j, R, top)
// receives, after point j has been taken in, the running prefix error R and
// the top block, for every j in order. The final blocks are left in
// stack[0..count) in order, and their count is returned; `stack` has room for
// n blocks. The top block lives in locals while the pass runs; only the
// blocks below it are in memory.
template <class Source, class OnStep>
int pava_pass(int n, const Source& src, BlockOf<Source>* stack, OnStep&& on_step) {
  constexpr bool kW = Source::kWeighted;
  BlockOf<Source> top = single_point(src, 0);
  int below = 0;  // blocks in stack[0..below-1], under `top`
  double running = 0;
  on_step(0, running, top);
  for (int j = 1; j < n; j++) {
    const BlockOf<Source> point = single_point(src, j);
    // Equal means pool, and so does any comparison with a NaN mean. The old
    // top goes to memory only when the new point stays a block of its own.
    if (point.mean > top.mean) {
      stack[below++] = top;
      top = point;
    } else {
      top = pool<kW>(top, point, running);
      while (below > 0 && !(top.mean > stack[below - 1].mean)) {
        top = pool<kW>(stack[below - 1], top, running);
        below--;
      }
    }
    on_step(j, running, top);
  }
  stack[below] = top;
  return below + 1;
}

// Counts are whole numbers below 2^31, so the int conversion is exact.
template <bool kWeighted>
inline int block_size(const Block<kWeighted>& b) {
  return static_cast<int>(b.count());
}

// What a pass leaves behind to give the fit of any of its prefixes without
// running again: after point t the top block spans points first[t]..t and
// has mean mean[t]. A block under the top never changes until the top
// absorbs it, so the block under that one is the top block as it stood after
// point first[t]-1, and so on down to point 0.
template <bool kWeighted>
struct PassTrace {
  int* first;
  double* mean;

  void record(int t, const Block<kWeighted>& top) const {
    first[t] = t + 1 - block_size(top);
    mean[t] = top.mean;
  }

  // The blocks of the fit of points 0..last into out[0..count), in the
  // pass's order; returns count. Only the sizes and means are set.
  int blocks(int last, Block<kWeighted>* out) const {
    int count = 0;
    for (int t = last; t >= 0; t = first[t] - 1)
      count++;
    int k = count;
    for (int t = last; t >= 0; t = first[t] - 1) {
      Block<kWeighted>& b = out[--k];
      b.W = t - first[t] + 1;
      if constexpr (kWeighted) b.n = b.W;
      b.mean = mean[t];
    }
    return count;
  }
};

// The trace of an unweighted pass that needs no stack of its own: after point
// t the top block spans points first[t]..t, and its sum is sum[t]. As with
// PassTrace, the block under the top is the top as it stood after point
// first[t]-1, and so on down to point 0; the mean of a block is recomputed
// from its sum when it is needed, with the division that made it (S / W, and
// x / 1.0 == x for a single point), so it has the bits the pass compared.
struct Trace {
  int* first;
  double* sum;

  double mean(int t) const { return sum[t] / static_cast<double>(t - first[t] + 1); }

  // run(start, length, mean) for the blocks of the fit of points 0..last, in
  // ascending order. The chain of blocks runs downward, so the walk down
  // turns each link upward in place and the walk up puts it back: the trace
  // is the same afterwards, and `run` must not read it.
  template <class Run>
  void for_each_block(int last, Run&& run) const {
    int above = -1;  // the last point of the block above; none above the top
    int t = last;
    for (;;) {
      const int start = first[t];
      first[t] = above;
      if (start == 0) break;
      above = t;
      t = start - 1;
    }
    int start = 0;
    while (t >= 0) {
      const int up = first[t];
      first[t] = start;
      const int length = t - start + 1;
      run(start, length, sum[t] / static_cast<double>(length));
      start = t + 1;
      t = up;
    }
  }
};

// The sums of squares of the blocks under the top of a traced pass, in a
// stack: block d (0 the first) at base[d * dir]. A stack that grows down
// (dir -1) can share one array with one that grows up.
struct SquareStack {
  double* base;
  int dir;
  double& operator[](int d) const { return base[static_cast<std::ptrdiff_t>(d) * dir]; }
};

// A traced pass between two points, so that it can stop and go on: points
// 0..next-1 are taken in, the top block is points top_first..next-1 with the
// sums below, and `depth` blocks lie under it.
struct PassState {
  int next;
  int top_first;
  int depth;
  double W, S, Q, err, mean;
  double below_mean;  // of the block under the top, when top_first > 0
  double running;
};

// The pass of pava_pass over n >= 1 unweighted points, with the trace as its
// memory: after point j it writes first[j] and sum[j], and the blocks under
// the top are read back from there, with their sums of squares (wanted only
// while the pass runs) from a stack of at most n - 1 entries. A block's error
// is recomputed from its sums as Q - (S*S)/W, the operations that made it
// (and (x*x) - (x*x)/1.0 == (x*x) - x*x for a single point), so every
// quantity has the bits that pava_pass gives. on_step(j, R) receives the
// running prefix error after point j.
template <class ValueFn>
class TracedPass {
 public:
  TracedPass(const ValueFn& value, const Trace& trace, SquareStack squares)
      : value_(value), trace_(trace), squares_(squares) {}

  // Point 0 as the only block.
  PassState start() const {
    const double x = value_(0);
    PassState s;
    s.next = 1;
    s.top_first = 0;
    s.depth = 0;
    s.W = 1.0;
    s.S = x;
    s.Q = x * x;
    s.err = s.Q - s.S * s.S;
    s.mean = x;
    s.below_mean = 0;
    s.running = 0;
    return s;
  }

  // Takes in point s.next: a block of its own when its value is above the
  // top's mean, else pooled into the top (equal means pool, and so does any
  // comparison with a NaN). The top may then have to pool with the blocks
  // under it (settle).
  void take(PassState& s) const {
    const int j = s.next++;
    const double x = value_(j);
    const double q = x * x;
    const double e = q - x * x;
    if (x > s.mean) {
      squares_[s.depth++] = s.Q;
      s.below_mean = s.mean;
      s.top_first = j;
      s.W = 1.0;
      s.S = x;
      s.Q = q;
      s.err = e;
      s.mean = x;
    } else {
      s.W = s.W + 1.0;
      s.S = s.S + x;
      s.Q = s.Q + q;
      const double pooled = s.Q - (s.S * s.S) / s.W;
      s.running = s.running + (pooled - (e + s.err));
      s.err = pooled;
      s.mean = s.S / s.W;
    }
  }

  // Pools the top with the block under it while their means do not rise.
  void settle(PassState& s) const {
    const int* const first = trace_.first;
    const double* const sum = trace_.sum;
    while (s.top_first > 0 && !(s.mean > s.below_mean)) {
      const int b = s.top_first - 1;
      const int b_first = first[b];
      const double bW = static_cast<double>(b - b_first + 1);
      const double bS = sum[b];
      const double bQ = squares_[--s.depth];
      const double b_err = bQ - (bS * bS) / bW;
      s.W = bW + s.W;
      s.S = bS + s.S;
      s.Q = bQ + s.Q;
      const double pooled = s.Q - (s.S * s.S) / s.W;
      s.running = s.running + (pooled - (s.err + b_err));
      s.err = pooled;
      s.mean = s.S / s.W;
      s.top_first = b_first;
      if (s.top_first > 0) s.below_mean = trace_.mean(s.top_first - 1);
    }
  }

  // Settles the point taken last, records it, and goes on point by point up
  // to point end - 1, recording each.
  template <class OnStep>
  void run(PassState& s, int end, OnStep&& on_step) const {
    settle(s);
    record(s, on_step);
    while (s.next < end) {
      take(s);
      settle(s);
      record(s, on_step);
    }
  }

  // The same with a stack of `room` entries: false, with the state of no
  // further use, where a point would be taken onto a full stack.
  template <class OnStep>
  bool run_within(int room, PassState& s, int end, OnStep&& on_step) const {
    settle(s);
    record(s, on_step);
    while (s.next < end) {
      if (s.depth >= room) return false;
      take(s);
      settle(s);
      record(s, on_step);
    }
    return true;
  }

  const Trace& trace() const { return trace_; }
  const ValueFn& value() const { return value_; }
  SquareStack squares() const { return squares_; }

 private:
  template <class OnStep>
  void record(const PassState& s, OnStep&& on_step) const {
    const int j = s.next - 1;
    trace_.first[j] = s.top_first;
    trace_.sum[j] = s.S;
    on_step(j, s.running);
  }

  ValueFn value_;
  Trace trace_;
  SquareStack squares_;
};

template <class ValueFn, class OnStep>
void traced_pass(int n, const ValueFn& value, const Trace& trace, SquareStack squares,
                 OnStep&& on_step) {
  const TracedPass<ValueFn> pass(value, trace, squares);
  PassState s = pass.start();
  pass.run(s, n, on_step);
}

// The least score that is not NaN among those offered, with its candidate:
// of equal scores the first offered is kept, or the last when `later_ties`.
struct LeastScore {
  double best = std::numeric_limits<double>::infinity();
  int index = -1;
  bool later_ties = false;

  void offer(int k, double score) {
    if (score < best || (later_ties && score == best)) {
      best = score;
      index = k;
    }
  }

  // The peak of an up-down fit whose candidates were offered so that the
  // least index of least score won: that candidate, or 0 when score0 (of
  // candidate 0) is NaN, or when no score was below infinity (every score
  // then ties with candidate 0's).
  int peak(double score0) const { return std::isnan(score0) ? 0 : std::max(index, 0); }
};

// The peak from the scores of candidates 0, 1, 2, ... offered in that order:
// the choice of a LeastScore offered the same and then its peak(score 0), by
// the same rule (a test holds them to it). Its own form keeps score 0 as the
// best from the start, one comparison an offer, which the walks over a fit
// measurably need at 10^2 values.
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

// The choice of a PeakChoice, with the least score and the least of the
// others' (equal to it where another candidate ties), for peak_is_certain.
class RankedPeakChoice {
 public:
  void offer(int k, double score) {
    if (k == 0) {
      best_ = score;
    } else if (best_ > score) {
      second_ = best_;
      best_ = score;
      peak_ = k;
    } else if (score < second_) {
      second_ = score;
    }
  }
  int peak() const { return peak_; }
  double best() const { return best_; }
  double second() const { return second_; }

 private:
  int peak_ = 0;
  double best_ = 0;
  double second_ = std::numeric_limits<double>::infinity();
};

// What bounds the rounding of an up-down fit's computed scores: its n
// points, the sum of their squares times their weights (or more), the
// largest block each of its two passes formed (or more, up to n), and each
// pass's running error after its last point.
struct ScoreFacts {
  int n;
  double squares;
  int largest_forward, largest_reverse;
  double forward_end, reverse_end;
};

// A bound on how far any candidate's computed score lies from the exact
// score of the same blocks: the least exact sum of squared errors of the
// passes' own blocks (their pooling decided by their own comparisons).
//
// Why it holds (u = 2^-53, Q a block's sum of squares). A pass's running
// error telescopes into the errors Q - S*S/W of the prefix's blocks plus the
// rounding of each merge's increment (6.1 u times the merged Q) and of each
// addition to the running error (u times it). A point's square enters the
// merged Q of at most L - 1 merges, L the largest block, so the merges'
// roundings sum to at most 6.1 u L times the sum of squares, and the
// roundings that the sums S and Q of a block gather (one each a merge) move
// its error by at most 3 u L Q, since (sum |x|)^2 <= count Q; the final
// formula adds 3 u Q. The running error never exceeds its value after the
// last point by more than the bound, so the additions add at most u n
// times that. Both passes, and the sum that forms a score, give the bound
// below, doubled for what its own rounding and that of the inputs may take;
// an operation that falls subnormal adds at most 2^-1074.
inline double score_rounding_bound(const ScoreFacts& f) {
  const double u = std::numeric_limits<double>::epsilon() / 2;
  const double blocks = (10.0 * f.largest_forward + 10.0 * f.largest_reverse + 12.0) * f.squares;
  const double ends = std::fabs(f.forward_end) + std::fabs(f.reverse_end);
  const double additions = 1.01 * (f.n + 2.0) * ends;
  return 2 * u * (blocks + additions) + 64.0 * f.n * std::numeric_limits<double>::denorm_min();
}

// Whether a peak chosen from computed scores is the peak that the same
// scores give in exact arithmetic, the first index of least exact score
// where two are equal: `best` is the chosen candidate's computed score and
// `second` the least of the others' (RankedPeakChoice). When the two
// lie further apart than twice the bound, no other candidate's exact score
// can reach the chosen one's.
inline bool peak_is_certain(double best, double second, const ScoreFacts& f) {
  if (!std::isfinite(f.squares) || !std::isfinite(best)) return false;
  return second - best > 2 * score_rounding_bound(f);
}

// The largest block of a traced pass over points 0..count-1, from the
// first point of its top block after each point.
inline int largest_block(const int* first, int count) {
  int largest = 1;
  for (int t = 0; t < count; t++)
    largest = std::max(largest, t - first[t] + 1);
  return largest;
}

// A sum of doubles kept as an unevaluated pair hi + lo, |lo| <= u |hi|:
// added to by error-free transformations, so that two running sums that share
// their first terms differ by what came after, to some 2^-100 of the sum.
struct DoubleDouble {
  double hi = 0, lo = 0;

  void add(double x) {
    const double s = hi + x;
    const double v = s - hi;
    const double e = (hi - (s - v)) + (x - v);
    const double t = lo + e;
    hi = s + t;
    lo = t - (hi - s);
  }
  static DoubleDouble sum(const DoubleDouble& a, const DoubleDouble& b) {
    DoubleDouble r = a;
    r.add(b.hi);
    r.add(b.lo);
    return r;
  }
  bool less(const DoubleDouble& o) const { return hi < o.hi || (hi == o.hi && lo < o.lo); }
};

// The prefix errors of pava_pass, its blocks pooled by the same comparisons
// of the same means, but each merge's increment formed directly,
// W_b W_t / (W_b + W_t) * (mean_t - mean_b)^2, a sum of terms that are never
// negative and never cancel, gathered in a DoubleDouble. on_step(j, error).
template <class Source, class OnStep>
void accurate_pass(int n, const Source& src, BlockOf<Source>* stack, OnStep&& on_step) {
  using B = BlockOf<Source>;
  auto merge = [](const B& below, const B& top, DoubleDouble& running) {
    B b;
    if constexpr (Source::kWeighted) b.n = below.n + top.n;
    b.W = below.W + top.W;
    b.S = below.S + top.S;
    b.mean = b.S / b.W;
    const double d = top.mean - below.mean;
    running.add(below.W * (top.W / b.W) * (d * d));
    return b;
  };
  B top = single_point(src, 0);
  int below = 0;
  DoubleDouble running;
  on_step(0, running);
  for (int j = 1; j < n; j++) {
    const B point = single_point(src, j);
    if (point.mean > top.mean) {
      stack[below++] = top;
      top = point;
    } else {
      top = merge(top, point, running);
      while (below > 0 && !(top.mean > stack[below - 1].mean)) {
        top = merge(stack[below - 1], top, running);
        below--;
      }
    }
    on_step(j, running);
  }
}

// The peak of the up-down fit of n >= 1 points (fwd giving y_j, rev giving
// y_{n-1-j}) from scores formed as accurate_pass forms its errors: the
// first index of least score. For the peaks that peak_is_certain cannot
// vouch for; it allocates its own work memory of 7 doubles a point (8 with
// weights) while it runs.
template <class Fwd, class Rev>
int accurate_peak(int n, const Fwd& fwd, const Rev& rev) {
  const std::size_t size = static_cast<std::size_t>(n);
  std::unique_ptr<BlockOf<Fwd>[]> stack(new BlockOf<Fwd>[size]);
  std::unique_ptr<DoubleDouble[]> reverse(new DoubleDouble[size]);
  accurate_pass(n, rev, stack.get(), [&](int j, const DoubleDouble& e) { reverse[j] = e; });
  int peak = 0;
  DoubleDouble best;
  accurate_pass(n, fwd, stack.get(), [&](int k, const DoubleDouble& e) {
    const DoubleDouble score = DoubleDouble::sum(e, reverse[n - 1 - k]);
    if (k == 0 || score.less(best)) {
      best = score;
      peak = k;
    }
  });
  return peak;
}

// The sum of the squares of n points of `src`, times their weights, in four
// running sums (in an order of their own: it only scales a bound).
template <class Source>
double sum_of_squares(int n, const Source& src) {
  double s[4] = {0, 0, 0, 0};
  for (int j = 0; j < n; j++) {
    const double x = src.value(j);
    s[j & 3] += (x * x) * src.weight(j);
  }
  return (s[0] + s[1]) + (s[2] + s[3]);
}

// The peak of the up-down fit of n points from its computed scores, where
// peak_is_certain vouches for it, else from accurate_peak. facts(full)
// gives the ScoreFacts: bounds that cost nothing to form when `full` is
// false, tried first, and the tighter ones, which cost a walk over the
// points, only where those are not enough. Points among which there is a
// NaN or an infinity (squares that are not finite) keep the computed peak:
// their scores have no exact value to be true to.
template <class Fwd, class Rev, class Facts>
int certain_peak(int peak, double best, double second, int n, const Fwd& fwd, const Rev& rev,
                 Facts&& facts) {
  if (!(second - best > 0)) {
    // a tie, or a NaN: only the full facts can say whether the points are finite
  } else if (peak_is_certain(best, second, facts(false))) {
    return peak;
  }
  const ScoreFacts full = facts(true);
  if (!std::isfinite(full.squares) || peak_is_certain(best, second, full)) return peak;
  return accurate_peak(n, fwd, rev);
}

// run(start, length, value) for the runs of equal fitted value of an up-down
// fit, in ascending order of index; value is the block mean, or its sign flip
// when `negate` (the down-up fit of negated values, as negating the result
// would give). rising(peak, block) hands block(start, length, mean) the
// blocks over points 0..peak in ascending order, falling(block) hands
// block(length, mean) the falling side's blocks from the one that holds the
// peak point upward; that point is the rising side's.
template <class Rising, class Falling, class Run>
void for_each_updown_run(int peak, bool negate, Rising&& rising, Falling&& falling, Run&& run) {
  rising(peak,
         [&](int start, int length, double mean) { run(start, length, negate ? -mean : mean); });
  int start = peak;
  bool at_peak = true;
  falling([&](int length, double mean) {
    const int from = at_peak ? start + 1 : start;
    const int count = at_peak ? length - 1 : length;
    at_peak = false;
    if (count > 0) run(from, count, negate ? -mean : mean);
    start += length;
  });
}

// An up-down fit around its peak, kept as the blocks of its two sides: the
// rising blocks cover y_0..y_peak in order, the falling blocks cover y_{n-1}
// down to y_peak (in the order of the reverse pass). The peak point's value
// comes from the rising side.
template <bool kWeighted>
struct UpDownBlocks {
  const Block<kWeighted>* rising;
  int rising_count;
  const Block<kWeighted>* falling;
  int falling_count;
  int n;
  int peak;

  // run(first, length, value): see for_each_updown_run.
  template <class Run>
  void for_each_run(bool negate, Run&& run) const {
    for_each_updown_run(
        peak, negate,
        [this](int, auto&& block) {
          int first = 0;
          for (int k = 0; k < rising_count; k++) {
            const int size = block_size(rising[k]);
            block(first, size, rising[k].mean);
            first += size;
          }
        },
        [this](auto&& block) {
          for (int k = falling_count - 1; k >= 0; k--)
            block(block_size(falling[k]), falling[k].mean);
        },
        run);
  }
};

// The fit around `peak` from the traces of a forward pass (y_0, y_1, ...) and
// of a reverse pass (y_{n-1}, y_{n-2}, ...) over the same n points, both
// recorded at least up to the peak. `stack` has room for n + 1 blocks.
template <bool kWeighted>
UpDownBlocks<kWeighted> blocks_around(int n, int peak, const PassTrace<kWeighted>& forward,
                                      const PassTrace<kWeighted>& reverse,
                                      Block<kWeighted>* stack) {
  UpDownBlocks<kWeighted> fit;
  fit.n = n;
  fit.peak = peak;
  fit.rising = stack;
  fit.rising_count = forward.blocks(peak, stack);
  fit.falling = stack + fit.rising_count;
  fit.falling_count = reverse.blocks(n - 1 - peak, stack + fit.rising_count);
  return fit;
}

// The up-down fit of n >= 1 points around a peak chosen elsewhere: the
// rising side from a pass of fwd over points 0..peak, the falling side from
// a pass of rev over n - peak points. `stack` has room for n + 1 blocks.
template <class Fwd, class Rev>
UpDownBlocks<Fwd::kWeighted> updown_blocks_at(int n, int peak, const Fwd& fwd, const Rev& rev,
                                              BlockOf<Fwd>* stack) {
  auto ignore = [](int, double, const BlockOf<Fwd>&) {};
  UpDownBlocks<Fwd::kWeighted> fit;
  fit.n = n;
  fit.peak = peak;
  fit.rising = stack;
  fit.rising_count = pava_pass(peak + 1, fwd, stack, ignore);
  fit.falling = stack + fit.rising_count;
  fit.falling_count = pava_pass(n - peak, rev, stack + fit.rising_count, ignore);
  return fit;
}

// The up-down fit of n >= 1 points: `rev` (giving y_{n-1-j}) is passed with
// its prefix errors into `errors` (n doubles), then `fwd` (giving y_j) scores
// every candidate peak; both record their traces (n entries each). `stack`
// has room for n + 1 blocks.
template <class Fwd, class Rev>
UpDownBlocks<Fwd::kWeighted> updown_blocks(int n, const Fwd& fwd, const Rev& rev, double* errors,
                                           const PassTrace<Fwd::kWeighted>& forward,
                                           const PassTrace<Fwd::kWeighted>& reverse,
                                           BlockOf<Fwd>* stack) {
  using B = BlockOf<Fwd>;
  pava_pass(n, rev, stack, [&](int j, double r, const B& top) {
    errors[j] = r;
    reverse.record(j, top);
  });
  // Score of peak k: forward error of y_0..y_k plus reverse error of
  // y_{n-1}..y_k (the peak point counts on both sides).
  RankedPeakChoice choice;
  double forward_end = 0;
  pava_pass(n, fwd, stack, [&](int k, double r, const B& top) {
    choice.offer(k, r + errors[n - 1 - k]);
    forward.record(k, top);
    forward_end = r;
  });
  bool summed = false;
  double squares = 0;
  const int peak =
      certain_peak(choice.peak(), choice.best(), choice.second(), n, fwd, rev, [&](bool full) {
        if (!summed) squares = sum_of_squares(n, fwd);
        summed = true;
        if (!full) return ScoreFacts{n, squares, n, n, forward_end, errors[n - 1]};
        return ScoreFacts{n,
                          squares,
                          largest_block(forward.first, n),
                          largest_block(reverse.first, n),
                          forward_end,
                          errors[n - 1]};
      });
  return blocks_around(n, peak, forward, reverse, stack);
}

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_ISOTONIC_PAVA_KERNEL_H

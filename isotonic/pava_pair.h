// Internal: two independent traced passes run side by side, one step of each
// per round and no branch on the data. Not installed.
//
// Why: a traced pass spends most of its time on mispredicted branches (push
// a point or pool, and when to stop pooling), each resolved late because its
// comparison waits on a division. Here every round computes the one pool that
// either step might need and selects the outcome with masks, the two passes
// in the two lanes of a register: their divisions overlap, and nothing is
// predicted. The lanes' arithmetic is correctly rounded lane by lane
// (lane_pair.h), so every quantity has the bits of the plain pass.
#ifndef MODESPLIT_ISOTONIC_PAVA_PAIR_H
#define MODESPLIT_ISOTONIC_PAVA_PAIR_H

#include <cstddef>

#include "isotonic/lane_pair.h"
#include "isotonic/pava_kernel.h"

namespace modesplit {
namespace detail {

// A lane of a pair: its pass and state, and what becomes of its prefix
// errors. The error of point j is kept at slots[j * dir] (keep); or, when the
// pair scores, that slot holds the other pass's error that completes the
// score of candidate first_candidate + j * candidate_dir, and the score goes
// to `choice` (score).
template <class ValueFn>
struct PairLane {
  const TracedPass<ValueFn>* pass;
  PassState state;
  double* slots;
  int dir;
  int first_candidate;
  int candidate_dir;
  LeastScore choice;

  double& slot(int j) const { return slots[static_cast<std::ptrdiff_t>(j) * dir]; }
  void keep(int j, double e) const { slot(j) = e; }
  void score(int j, double e) { choice.offer(first_candidate + j * candidate_dir, e + slot(j)); }
};

// a where mask is -1, b where it is 0.
inline int select(int mask, int a, int b) {
  return b ^ ((a ^ b) & mask);
}

// max(v, 0), and v where `c` holds and 0 elsewhere, by arithmetic: whether a
// stack is empty or a block starts at point 0 follows the data, and passes
// that pool down to an empty stack time and again (the end windows' do)
// would mispredict a branch on it nearly every other round.
inline int at_least_zero(int v) {
  return v & ~(v >> 31);
}
inline int kept_if(bool c, int v) {
  return v & -static_cast<int>(c);
}

// a - b modulo 2^32. Where a deeper block (see PairedRounds) is looked for
// and there is none, the first that stands in for its start may be
// whatever the trace held there (point 0's record is written by the round
// that reads it first): its difference is masked out, and must not overflow.
inline int wrapped_difference(int a, int b) {
  return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
}

// The rounds of one pair (see paired_rounds), step by step. The names:
//
//   top     the top block of a lane's stack (points top_first..next-1);
//   under   the block under the top (points under_first..top_first-1), read
//           back from memory: its first and sum from the trace at its last
//           point, its sum of squares from the stack, its error recomputed
//           from its sums with the operations that made it;
//   deeper  the block under that one, of which only the mean is wanted: it
//           becomes the mean under the top when the top pools with under;
//   point   the next point, x.
//
// Each lane's round does what the plain pass does in its next step: when
// the top's mean does not rise above under's, the top pools with under
// (pool_under); otherwise the point is taken in, as a block of its own when
// it is above the top's mean (push_point) or pooled into the top. Both
// pools are one computation, top' = (top, or the identity when pushed) +
// (under, or the point), with -0 and 0 as the identities, which leave every
// sum's bits as they are.
//
// The top, the running error and the mean under the top live in registers:
// that mean decides every round, so it is carried, while deeper's is read
// back each round, ready before a pool can need it. What a round pushes it
// has written already: each round records the last point (its first and sum
// in the trace, the top's square in the free slot above the stack) before it
// knows whether the point is settled, and a later round writes it again
// until the lane moves on, so the last write is the settled one.
template <bool kScore, class L, class ValueA, class ValueB>
class PairedRounds {
  using Pair = typename L::Pair;
  using Mask = typename L::Mask;

 public:
  PairedRounds(PairLane<ValueA>& A, PairLane<ValueB>& B)
      : A_(A),
        B_(B),
        va_(A.pass->value()),
        vb_(B.pass->value()),
        fa_(A.pass->trace().first),
        fb_(B.pass->trace().first),
        sa_(A.pass->trace().sum),
        sb_(B.pass->trace().sum),
        qa_(&A.pass->squares()[0]),
        qb_(&B.pass->squares()[0]),
        a_{A.state.next, A.state.top_first, A.state.depth, &A.slot(A.state.next - 1), A.dir},
        b_{B.state.next, B.state.top_first, B.state.depth, &B.slot(B.state.next - 1), B.dir},
        top_{L::pair(A.state.W, B.state.W), L::pair(A.state.S, B.state.S),
             L::pair(A.state.Q, B.state.Q), L::pair(A.state.err, B.state.err),
             L::pair(A.state.mean, B.state.mean)},
        under_mean_(L::pair(A.state.below_mean, B.state.below_mean)),
        running_(L::pair(A.state.running, B.state.running)),
        best_(L::pair(A.choice.best, B.choice.best)),
        // The best candidate as the point that offered it: candidate c of
        // point j is first_candidate + j * candidate_dir, and with
        // candidate_dir = +-1 the map is its own inverse, so an index of
        // none (-1) comes back unchanged.
        best_a_((A.choice.index - A.first_candidate) * A.candidate_dir),
        best_b_((B.choice.index - B.first_candidate) * B.candidate_dir),
        later_ties_(L::mask(A.choice.later_ties, B.choice.later_ties)) {}

  bool run(int last_a, int last_b, int room) {
    while (a_.next <= last_a && b_.next <= last_b) {
      if (a_.depth + b_.depth > room - 2) return false;
      const Pair x = L::pair(va_(a_.next), vb_(b_.next));
      const Under under = load_under();
      record();
      const Mask pool_under =
          L::unless(L::greater(under.w, L::splat(0.0)), L::greater(top_.mean, under_mean_));
      const Mask push_point = L::unless(L::greater(x, top_.mean), pool_under);
      account(pool_under);
      pool(x, under, pool_under, push_point);
      advance(under, pool_under, push_point);
    }
    return true;
  }

  // The lanes' states (and choices) as the rounds left them.
  void put_back() const {
    A_.state = {
        a_.next,        a_.top_first,     a_.depth,          L::low(top_.w),      L::low(top_.s),
        L::low(top_.q), L::low(top_.err), L::low(top_.mean), L::low(under_mean_), L::low(running_)};
    B_.state = {b_.next,           b_.top_first,       b_.depth,
                L::high(top_.w),   L::high(top_.s),    L::high(top_.q),
                L::high(top_.err), L::high(top_.mean), L::high(under_mean_),
                L::high(running_)};
    if constexpr (kScore) {
      A_.choice.best = L::low(best_);
      A_.choice.index = A_.first_candidate + best_a_ * A_.candidate_dir;
      B_.choice.best = L::high(best_);
      B_.choice.index = B_.first_candidate + best_b_ * B_.candidate_dir;
    }
  }

 private:
  // The integers of a lane, in general registers.
  struct Cursor {
    int next, top_first, depth;
    double* slot;  // the error slot of the last point
    std::ptrdiff_t slot_dir;
  };
  struct Top {
    Pair w, s, q, err, mean;
  };
  struct Under {
    Pair s, q, w, err;  // w is 0 in a lane without a block under the top
    Pair deeper_mean;
    int first_a, first_b;
  };
  // Where a lane's under and deeper blocks lie. Without such a block, index
  // 0 stands in for its loads, whose values are masked out.
  struct Reach {
    int under_last, under_first, deeper_last, deeper_w;
  };

  static Reach reach(const Cursor& c, const int* first) {
    const int under_last = at_least_zero(c.top_first - 1);
    const int under_first = kept_if(c.top_first > 0, first[under_last]);
    const int deeper_last = at_least_zero(under_first - 1);
    return {under_last, under_first, deeper_last,
            wrapped_difference(under_first, first[deeper_last])};
  }

  Under load_under() const {
    const Reach ra = reach(a_, fa_), rb = reach(b_, fb_);
    Under u;
    u.s = L::load(sa_ + ra.under_last, sb_ + rb.under_last);
    u.q = L::load(qa_ + at_least_zero(a_.depth - 1), qb_ - at_least_zero(b_.depth - 1));
    u.w = L::from_ints(a_.top_first - ra.under_first, b_.top_first - rb.under_first);
    u.deeper_mean = L::div(L::load(sa_ + ra.deeper_last, sb_ + rb.deeper_last),
                           L::from_ints(ra.deeper_w, rb.deeper_w));
    u.err = L::sub(u.q, L::div(L::mul(u.s, u.s), u.w));
    u.first_a = ra.under_first;
    u.first_b = rb.under_first;
    return u;
  }

  // The record of the last point as it stands, and the top's square in the
  // free slot above each stack, kept there if the top is pushed down.
  void record() const {
    fa_[a_.next - 1] = a_.top_first;
    fb_[b_.next - 1] = b_.top_first;
    L::store(sa_ + (a_.next - 1), sb_ + (b_.next - 1), top_.s);
    L::store(qa_ + a_.depth, qb_ - b_.depth, top_.q);
  }

  // The last point's prefix error, kept or scored. A lane that pools has not
  // settled its last point: its score is a NaN, which no comparison takes
  // (nor a NaN score of a settled point).
  void account(Mask pool_under) {
    if constexpr (kScore) {
      const Pair score = L::nan_where(pool_under, L::add(running_, L::load(a_.slot, b_.slot)));
      const Mask take =
          L::either(L::less(score, best_), L::both(L::equal(score, best_), later_ties_));
      best_ = L::select(take, score, best_);
      best_a_ = select(L::low_mask(take), a_.next - 1, best_a_);
      best_b_ = select(L::high_mask(take), b_.next - 1, best_b_);
    } else {
      L::store(a_.slot, b_.slot, running_);
    }
  }

  void pool(Pair x, const Under& under, Mask pool_under, Mask push_point) {
    const Pair x_sq = L::mul(x, x);
    const Pair x_err = L::sub(x_sq, L::mul(x, x));
    const Pair s =
        L::add(L::select(push_point, L::splat(-0.0), top_.s), L::select(pool_under, under.s, x));
    const Pair q = L::add(L::zero_where(push_point, top_.q), L::select(pool_under, under.q, x_sq));
    const Pair w =
        L::add(L::zero_where(push_point, top_.w), L::select(pool_under, under.w, L::splat(1.0)));
    const Pair err = L::sub(q, L::div(L::mul(s, s), w));
    const Pair joined_err = L::add(L::select(pool_under, under.err, x_err), top_.err);
    running_ = L::add(running_, L::zero_where(push_point, L::sub(err, joined_err)));
    under_mean_ =
        L::select(pool_under, under.deeper_mean, L::select(push_point, top_.mean, under_mean_));
    top_ = {w, s, q, err, L::div(s, w)};
  }

  void advance(const Under& under, Mask pool_under, Mask push_point) {
    step(a_, L::low_mask(pool_under), L::low_mask(push_point), under.first_a);
    step(b_, L::high_mask(pool_under), L::high_mask(push_point), under.first_b);
  }

  // pool and push are -1 where they hold, 0 elsewhere.
  static void step(Cursor& c, int pool, int push, int under_first) {
    c.top_first = select(pool, under_first, select(push, c.next, c.top_first));
    c.depth += pool - push;
    c.next += 1 + pool;
    c.slot += c.slot_dir & ~static_cast<std::ptrdiff_t>(pool);
  }

  PairLane<ValueA>& A_;
  PairLane<ValueB>& B_;
  const ValueA& va_;
  const ValueB& vb_;
  int* const fa_;
  int* const fb_;
  double* const sa_;
  double* const sb_;
  double* const qa_;  // a's stack grows up from here
  double* const qb_;  // b's grows down from here
  Cursor a_, b_;
  Top top_;
  Pair under_mean_, running_, best_;
  int best_a_, best_b_;
  const Mask later_ties_;
};

// Rounds of both lanes while the next point of each is at most its `last`,
// computed with the lanes L (PairLanes, lane_pair.h, unless a test asks for
// another). The two stacks of sums of squares share one array of `room`
// entries, a's growing up from the start (dir 1) and b's down from the end
// (dir -1), and a round writes the free slot above each: when they could
// meet, the rounds stop and false is returned (the states are then of no
// use). When kScore, scores are offered instead of errors kept (see
// PairLane), whose candidate_dir must be 1 or -1.
//
// Where they cannot meet. A pass that has taken p points holds at most p - 1
// blocks under its top. So two lanes that each stop at their m - 1'th point
// (an end window's own passes, m spacings each) hold at most 2m - 4 entries
// together. And two passes from either end of the same M points, the forward
// one taken up to point h = M/2 and the reverse one down to point h - 1
// (M - h + 1 points), hold together at most M - 1: the forward pass holds h
// only when y_0 < ... < y_h, and the reverse one M - h only when y_{M-1} <
// ... < y_{h-1}, and y_{h-1} < y_h and y_h < y_{h-1} cannot both hold. In
// room M + 1 their first halves therefore never meet, and the next round
// still has the two slots it writes.
template <bool kScore, class L = PairLanes, class ValueA, class ValueB>
bool paired_rounds(PairLane<ValueA>& A, int last_a, PairLane<ValueB>& B, int last_b, int room) {
  PairedRounds<kScore, L, ValueA, ValueB> rounds(A, B);
  const bool fits = rounds.run(last_a, last_b, room);
  rounds.put_back();
  return fits;
}

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_ISOTONIC_PAVA_PAIR_H

// Internal: two independent traced passes run side by side, one step of each
// per round and no branch on the data. Not installed.
//
// Why: a traced pass spends most of its time on mispredicted branches (push
// a point or pool, and when to stop pooling), each resolved late because its
// comparison waits on a division. Here every round computes the one pool that
// either step might need and selects the outcome with masks, the two passes
// in the two lanes of SSE2 registers: their divisions overlap, and nothing is
// predicted. SSE2's divisions, products and sums are correctly rounded, lane
// by lane, so every quantity has the bits of the plain pass.
//
// A round of one lane does one of three things, as the plain pass would in
// its next step: pool the top with the block under it (when their means do
// not rise), or take in the next point, as a block of its own (when it is
// above the top's mean) or pooled into the top. The pool of the top with
// either operand (the block under it, or the point) is one computation:
// sum = (top or the identity) + (block under or point), with -0 and 0 as the
// identities, which leave every sum's bits as they are. Each round writes the
// last point's record (trace, error) before it knows whether the point is
// settled; a later round writes it again until the lane moves on, so the last
// write is the settled one.
#ifndef MODESPLIT_ISOTONIC_PAVA_PAIR_H
#define MODESPLIT_ISOTONIC_PAVA_PAIR_H

#include <limits>

#include "isotonic/pava_kernel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace modesplit {
namespace detail {

// The least non-NaN score among those offered, with its candidate: of equal
// scores the first offered is kept, or the last when `later_ties`.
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
};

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

#if defined(__SSE2__)

inline __m128d select(__m128d mask, __m128d a, __m128d b) {
  return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}
inline int select(int mask, int a, int b) {
  return b ^ ((a ^ b) & mask);
}
inline double low(__m128d v) {
  return _mm_cvtsd_f64(v);
}
inline double high(__m128d v) {
  return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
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

// a - b modulo 2^32. Where a block under the block under the top is looked
// for and there is none, the first that stands in for its start may be
// whatever the trace held there (point 0's record is written by the round
// that reads it first): its difference is masked out, and must not overflow.
inline int wrapped_difference(int a, int b) {
  return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
}

// The masks of a comparison, lane by lane, as ints (-1 where it holds).
inline int low_mask(__m128d m) {
  return _mm_cvtsi128_si32(_mm_castpd_si128(m));
}
inline int high_mask(__m128d m) {
  return _mm_cvtsi128_si32(_mm_srli_si128(_mm_castpd_si128(m), 8));
}

// Rounds of both lanes while the next point of each is at most its `last`.
// The two stacks of sums of squares share one array of `room` entries, a's
// growing up from the start (dir 1) and b's down from the end (dir -1); when
// they could meet, the rounds stop and false is returned (the states are then
// of no use). When kScore, scores are offered instead of errors kept (see
// PairLane), whose candidate_dir must be 1 or -1.
template <bool kScore, class ValueA, class ValueB>
bool paired_rounds(PairLane<ValueA>& A, int last_a, PairLane<ValueB>& B, int last_b, int room) {
  const auto& va = A.pass->value();
  const auto& vb = B.pass->value();
  int* const fa = A.pass->trace().first;
  int* const fb = B.pass->trace().first;
  double* const sa = A.pass->trace().sum;
  double* const sb = B.pass->trace().sum;
  // a's stack grows up from qa, b's down from qb.
  double* const qa = &A.pass->squares()[0];
  double* const qb = &B.pass->squares()[0];
  PassState& a = A.state;
  PassState& b = B.state;

  // The top, the running error and the mean of the block under the top live
  // in registers; the mean decides every round, so it is carried, and the
  // mean of the block under that one is read back from memory each round,
  // ready before a pool can need it. The block under the top is otherwise
  // read back from memory where a pool uses it, its error recomputed from its
  // sums with the operations that made it, so it has the bits that the pass
  // adds: a block's first and sum are in the trace at its last point, its
  // sum of squares on the stack. What a round pushes, it has written there
  // already.
  int ja = a.next, jb = b.next, ta = a.top_first, tb = b.top_first, da = a.depth, db = b.depth;
  __m128d TW = _mm_set_pd(b.W, a.W), TS = _mm_set_pd(b.S, a.S), TQ = _mm_set_pd(b.Q, a.Q);
  __m128d Te = _mm_set_pd(b.err, a.err), Tm = _mm_set_pd(b.mean, a.mean);
  __m128d Bm = _mm_set_pd(b.below_mean, a.below_mean);
  __m128d run = _mm_set_pd(b.running, a.running);
  __m128d bestv = _mm_set_pd(B.choice.best, A.choice.best);
  // The best candidate as the point that offered it: candidate c of point j
  // is first_candidate + j * candidate_dir, and with candidate_dir = +-1 the
  // map is its own inverse, so an index of none (-1) comes back unchanged.
  int ia = (A.choice.index - A.first_candidate) * A.candidate_dir;
  int ib = (B.choice.index - B.first_candidate) * B.candidate_dir;
  const __m128d later = _mm_castsi128_pd(_mm_set_epi64x(
      -static_cast<long long>(B.choice.later_ties), -static_cast<long long>(A.choice.later_ties)));
  const __m128d sign = _mm_set1_pd(-0.0), one = _mm_set1_pd(1.0), zero = _mm_setzero_pd();
  bool fits = true;
  // The error slot of each lane's last point.
  double* slot_a = &A.slot(ja - 1);
  double* slot_b = &B.slot(jb - 1);
  const std::ptrdiff_t sdir_a = A.dir, sdir_b = B.dir;

  while (ja <= last_a && jb <= last_b) {
    if (da + db > room - 2) {
      fits = false;
      break;
    }
    const __m128d X = _mm_set_pd(vb(jb), va(ja));
    // The block under the top ends at point t-1 and starts at u, the one
    // under that ends at u-1 (where there is no such block, its count is 0,
    // and index 0 stands in for its loads, whose values are masked out).
    const int ka = at_least_zero(ta - 1), kb = at_least_zero(tb - 1);
    const int ua = kept_if(ta > 0, fa[ka]), ub = kept_if(tb > 0, fb[kb]);
    const __m128d BS = _mm_loadh_pd(_mm_load_sd(sa + ka), sb + kb);
    const __m128d BQ =
        _mm_loadh_pd(_mm_load_sd(qa + at_least_zero(da - 1)), qb - at_least_zero(db - 1));
    const __m128d BW = _mm_cvtepi32_pd(_mm_set_epi32(0, 0, tb - ub, ta - ua));
    const int ca = at_least_zero(ua - 1), cb = at_least_zero(ub - 1);
    const __m128d CS = _mm_loadh_pd(_mm_load_sd(sa + ca), sb + cb);
    const __m128d CW = _mm_cvtepi32_pd(
        _mm_set_epi32(0, 0, wrapped_difference(ub, fb[cb]), wrapped_difference(ua, fa[ca])));
    const __m128d Cm = _mm_div_pd(CS, CW);
    const __m128d Be = _mm_sub_pd(BQ, _mm_div_pd(_mm_mul_pd(BS, BS), BW));

    // The record of the last point, as it stands; the free slot above each
    // stack takes the top's square, kept there if the top is pushed down.
    fa[ja - 1] = ta;
    fb[jb - 1] = tb;
    _mm_storel_pd(sa + (ja - 1), TS);
    _mm_storeh_pd(sb + (jb - 1), TS);
    _mm_storel_pd(qa + da, TQ);
    _mm_storeh_pd(qb - db, TQ);

    const __m128d has_under = _mm_cmpgt_pd(BW, zero);
    const __m128d V = _mm_andnot_pd(_mm_cmpgt_pd(Tm, Bm), has_under);  // pool with the block under
    const __m128d P = _mm_andnot_pd(V, _mm_cmpgt_pd(X, Tm));           // push the point

    if constexpr (kScore) {
      const __m128d score =
          _mm_or_pd(_mm_add_pd(run, _mm_loadh_pd(_mm_load_sd(slot_a), slot_b)), V);
      // A NaN score (and every lane that has not settled, marked NaN above)
      // compares false.
      const __m128d take =
          _mm_or_pd(_mm_cmplt_pd(score, bestv), _mm_and_pd(_mm_cmpeq_pd(score, bestv), later));
      bestv = select(take, score, bestv);
      ia = select(low_mask(take), ja - 1, ia);
      ib = select(high_mask(take), jb - 1, ib);
    } else {
      _mm_storel_pd(slot_a, run);
      _mm_storeh_pd(slot_b, run);
    }

    const __m128d Xq = _mm_mul_pd(X, X);
    const __m128d Xe = _mm_sub_pd(Xq, _mm_mul_pd(X, X));
    const __m128d PS =
        _mm_add_pd(_mm_or_pd(_mm_and_pd(P, sign), _mm_andnot_pd(P, TS)), select(V, BS, X));
    const __m128d PQ = _mm_add_pd(_mm_andnot_pd(P, TQ), select(V, BQ, Xq));
    const __m128d PW = _mm_add_pd(_mm_andnot_pd(P, TW), select(V, BW, one));
    const __m128d Pe = _mm_sub_pd(PQ, _mm_div_pd(_mm_mul_pd(PS, PS), PW));
    const __m128d Pm = _mm_div_pd(PS, PW);
    run = _mm_add_pd(run, _mm_andnot_pd(P, _mm_sub_pd(Pe, _mm_add_pd(select(V, Be, Xe), Te))));
    Bm = select(V, Cm, select(P, Tm, Bm));
    TW = PW;
    TS = PS;
    TQ = PQ;
    Te = Pe;
    Tm = Pm;

    const int pool_a = low_mask(V), pool_b = high_mask(V);
    const int push_a = low_mask(P), push_b = high_mask(P);
    ta = select(pool_a, ua, select(push_a, ja, ta));
    tb = select(pool_b, ub, select(push_b, jb, tb));
    da += pool_a - push_a;
    db += pool_b - push_b;
    ja += 1 + pool_a;
    jb += 1 + pool_b;
    slot_a += sdir_a & ~static_cast<std::ptrdiff_t>(pool_a);
    slot_b += sdir_b & ~static_cast<std::ptrdiff_t>(pool_b);
  }

  a = {ja, ta, da, low(TW), low(TS), low(TQ), low(Te), low(Tm), low(Bm), low(run)};
  b = {jb, tb, db, high(TW), high(TS), high(TQ), high(Te), high(Tm), high(Bm), high(run)};
  if constexpr (kScore) {
    A.choice.best = low(bestv);
    A.choice.index = A.first_candidate + ia * A.candidate_dir;
    B.choice.best = high(bestv);
    B.choice.index = B.first_candidate + ib * B.candidate_dir;
  }
  return fits;
}

#endif  // __SSE2__

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_ISOTONIC_PAVA_PAIR_H

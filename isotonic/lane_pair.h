// Internal: two lanes of doubles, the vocabulary in which the paired passes
// (pava_pair.h) are written once. Not installed.
//
// Two implementations of one interface: Sse2Lanes, the two lanes of an SSE2
// register, and PortableLanes, plain C++ that any compiler takes. Both give
// the same bits: SSE2's divisions, products and sums are correctly rounded
// lane by lane, as scalar double arithmetic is (the project builds with
// -ffp-contract=off, so nothing is fused), and a mask only chooses between
// values already computed. PairLanes, below, is the one the build uses: the
// only place where the paired passes depend on the target. The build option
// MODESPLIT_PORTABLE_KERNELS takes the portable one on x86-64 too, so that
// the path of every other target is tested as a whole.
//
// Pair holds a value of each lane (a, the low lane, and b); Mask holds a
// truth of each lane, as comparisons give it.
#ifndef MODESPLIT_ISOTONIC_LANE_PAIR_H
#define MODESPLIT_ISOTONIC_LANE_PAIR_H

#include <limits>

#if defined(__SSE2__) && !defined(MODESPLIT_PORTABLE_KERNELS)
#define MODESPLIT_SSE2_LANES 1
#include <emmintrin.h>
#else
#define MODESPLIT_SSE2_LANES 0
#endif

namespace modesplit {
namespace detail {

struct PortableLanes {
  struct Pair {
    double a, b;
  };
  struct Mask {
    bool a, b;
  };

  static Pair pair(double a, double b) { return {a, b}; }
  static Pair splat(double x) { return {x, x}; }
  static Pair load(const double* a, const double* b) { return {*a, *b}; }
  static void store(double* a, double* b, Pair v) {
    *a = v.a;
    *b = v.b;
  }
  static Pair from_ints(int a, int b) { return {static_cast<double>(a), static_cast<double>(b)}; }
  static double low(Pair v) { return v.a; }
  static double high(Pair v) { return v.b; }

  static Pair add(Pair x, Pair y) { return {x.a + y.a, x.b + y.b}; }
  static Pair sub(Pair x, Pair y) { return {x.a - y.a, x.b - y.b}; }
  static Pair mul(Pair x, Pair y) { return {x.a * y.a, x.b * y.b}; }
  static Pair div(Pair x, Pair y) { return {x.a / y.a, x.b / y.b}; }

  static Mask mask(bool a, bool b) { return {a, b}; }
  static Mask greater(Pair x, Pair y) { return {x.a > y.a, x.b > y.b}; }
  static Mask less(Pair x, Pair y) { return {x.a < y.a, x.b < y.b}; }
  static Mask equal(Pair x, Pair y) { return {x.a == y.a, x.b == y.b}; }
  static Mask both(Mask m, Mask n) { return {m.a && n.a, m.b && n.b}; }
  static Mask either(Mask m, Mask n) { return {m.a || n.a, m.b || n.b}; }
  static Mask unless(Mask m, Mask n) { return {m.a && !n.a, m.b && !n.b}; }  // m and not n
  // -1 where the mask holds, 0 elsewhere.
  static int low_mask(Mask m) { return -static_cast<int>(m.a); }
  static int high_mask(Mask m) { return -static_cast<int>(m.b); }

  static Pair select(Mask m, Pair x, Pair y) { return {m.a ? x.a : y.a, m.b ? x.b : y.b}; }
  static Pair zero_where(Mask m, Pair x) { return {m.a ? 0.0 : x.a, m.b ? 0.0 : x.b}; }
  // A NaN where the mask holds (which NaN is left open: every comparison
  // with one is false).
  static Pair nan_where(Mask m, Pair x) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {m.a ? nan : x.a, m.b ? nan : x.b};
  }
};

#if MODESPLIT_SSE2_LANES
struct Sse2Lanes {
  using Pair = __m128d;
  using Mask = __m128d;  // all ones (a NaN) where it holds, all zeros elsewhere

  static Pair pair(double a, double b) { return _mm_set_pd(b, a); }
  static Pair splat(double x) { return _mm_set1_pd(x); }
  static Pair load(const double* a, const double* b) { return _mm_loadh_pd(_mm_load_sd(a), b); }
  static void store(double* a, double* b, Pair v) {
    _mm_storel_pd(a, v);
    _mm_storeh_pd(b, v);
  }
  static Pair from_ints(int a, int b) { return _mm_cvtepi32_pd(_mm_set_epi32(0, 0, b, a)); }
  static double low(Pair v) { return _mm_cvtsd_f64(v); }
  static double high(Pair v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

  static Pair add(Pair x, Pair y) { return _mm_add_pd(x, y); }
  static Pair sub(Pair x, Pair y) { return _mm_sub_pd(x, y); }
  static Pair mul(Pair x, Pair y) { return _mm_mul_pd(x, y); }
  static Pair div(Pair x, Pair y) { return _mm_div_pd(x, y); }

  static Mask mask(bool a, bool b) {
    return _mm_castsi128_pd(_mm_set_epi64x(-static_cast<long long>(b), -static_cast<long long>(a)));
  }
  static Mask greater(Pair x, Pair y) { return _mm_cmpgt_pd(x, y); }
  static Mask less(Pair x, Pair y) { return _mm_cmplt_pd(x, y); }
  static Mask equal(Pair x, Pair y) { return _mm_cmpeq_pd(x, y); }
  static Mask both(Mask m, Mask n) { return _mm_and_pd(m, n); }
  static Mask either(Mask m, Mask n) { return _mm_or_pd(m, n); }
  static Mask unless(Mask m, Mask n) { return _mm_andnot_pd(n, m); }
  static int low_mask(Mask m) { return _mm_cvtsi128_si32(_mm_castpd_si128(m)); }
  static int high_mask(Mask m) { return _mm_cvtsi128_si32(_mm_srli_si128(_mm_castpd_si128(m), 8)); }

  static Pair select(Mask m, Pair x, Pair y) {
    return _mm_or_pd(_mm_and_pd(m, x), _mm_andnot_pd(m, y));
  }
  static Pair zero_where(Mask m, Pair x) { return _mm_andnot_pd(m, x); }
  static Pair nan_where(Mask m, Pair x) { return _mm_or_pd(x, m); }
};

using PairLanes = Sse2Lanes;
#else
using PairLanes = PortableLanes;
#endif

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_ISOTONIC_LANE_PAIR_H

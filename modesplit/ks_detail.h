// Internal: the distance of compute_ks fed one value of the second sample at
// a time, so that a window's rebuilt sample need not be stored. Not installed.
#ifndef MODESPLIT_MODESPLIT_KS_DETAIL_H
#define MODESPLIT_MODESPLIT_KS_DETAIL_H

#include <algorithm>
#include <cmath>
#include <limits>

namespace modesplit {
namespace detail {

class KsDistance {
 public:
  // samples1 holds N1 values; feed() is then called with samples2[0], [1], ...
  KsDistance(int N1, int N2, const double* samples1)
      : samples1_(samples1), n1_(N1), count1_(N1), count2_(N2) {}
  // The same scan of two samples of N values, taken up at value j of
  // samples2 with i where it stands and the largest distance so far.
  KsDistance(int N, const double* samples1, int i, int j, double result)
      : samples1_(samples1), n1_(N), count1_(N), count2_(N), i_(i), j_(j), result_(result) {}

  void feed(double s2) {
    // i only moves forward, and a tie advances it.
    while (i_ + 1 < n1_ && samples1_[i_ + 1] <= s2)
      i_++;
    // Two separate quotients, subtracted: the distance is defined on the
    // rounded fractions, not on (j - i) / N.
    const double d =
        std::fabs(static_cast<double>(j_) / count2_ - static_cast<double>(i_) / count1_);
    if (d > result_) result_ = d;  // a NaN distance never replaces the result
    j_++;
  }

  double result() const { return result_; }

 private:
  const double* samples1_;
  int n1_;
  double count1_;
  double count2_;
  int i_ = 0;
  int j_ = 0;
  double result_ = 0;
};

// L(r): the count of samples1[1..c) at most r, for an ascending samples1 of
// c values and a number r. Where the scan's second sample has only grown, it
// is the scan's i after the value r.
inline int ascending_count(int c, const double* samples1, double r) {
  return static_cast<int>(std::upper_bound(samples1 + 1, samples1 + c, r) - (samples1 + 1));
}

// Whether two samples of one count c pass threshold <= sqrt(c) * D, D being
// the distance of compute_ks(c, c, samples1, samples2), where samples2 is a
// running sum fed in runs: its first value, then that plus a step, and so on,
// the step changing only from one run to the next. The distance itself is
// never formed: the answer follows from the gaps |j - i| of the steps, with a
// division only at the few steps whose gap leaves it open.
//
// Why the gap decides. With 0 <= a <= c < 2^31, fl(a/c) is within 2^-54 of
// a/c, so the distance d = fl(|fl(j/c) - fl(i/c)|) of a step with gap
// g = |j - i| is within 2^-53 + 2^-54 < 2^-52 of g/c, and 1/c is far above
// 2^-51: fl((g-1)/c) < d < fl((g+1)/c). Let P(a) = fl(sqrt(c) * fl(a/c)), which
// rounding keeps nondecreasing in a, and A the least a in 0..c with
// threshold <= P(a) (c + 1 when there is none, as for a NaN threshold). The
// step's statistic fl(sqrt(c) * d) is at most P(g + 1), below the threshold
// when g + 1 < A, and at least P(g - 1), at least the threshold when g - 1 >= A.
// So a step of gap at most A - 2 can never pass, one of gap A + 1 or more
// passes, and only gaps A - 1 and A need the step's own distance. The
// statistic of the largest distance is the largest of the steps' statistics
// (rounding is monotone), so the samples pass exactly when some step does.
//
// What is left of the scan can be skipped either way: once a step passes, and
// once no later step can: i never falls and j stays below c, so every later
// gap is at most the larger of c - 1 - i and c - 2 - j.
//
// When samples1 ascends (no NaN; the caller says so) and the running sum
// only grows (each run's step is at least 0 and finite), i need not be
// followed step by step. After step j, i is the count of samples1[1..c) at
// most the value fed, L(r), so i >= j - (A - 2) holds exactly when
// samples1[j - (A - 2)] <= r and i <= j + (A - 2) exactly when
// samples1[j + A - 1] > r. Each step then costs two comparisons that do not
// wait on one another, instead of the merge's chain of loads through i. At
// the first step that either fails, or at a run that could make the sum fall
// or turn to NaN, i is found once as L(r) by bisection and the scan goes on
// the plain way.
class DistanceTest {
 public:
  DistanceTest(int count, const double* samples1, double first, double threshold, bool ascending)
      : v_(samples1), c_(count), r_(first), threshold_(threshold) {
    root_ = std::sqrt(static_cast<double>(count));
    const int least = least_passing_gap();
    open_ = least - 1;
    passing_ = least + 1;
    // Once j >= c - 1 - open_ and i >= c - open_, every later gap is below open_.
    quiet_from_ = count - 1 - open_;
    if (open_ > count - 1) {
      decided_ = true;  // no gap reaches open_: no step can pass
      return;
    }
    following_ = !ascending || open_ < 1 || std::isnan(first);
    if (!following_) quiet_value_ = v_[count - open_];
  }

  // Feeds `length` values of the running sum, adding `step` after each;
  // returns whether the answer is known, after which nothing more is read.
  bool feed(double step, int length) {
    if (decided_) return true;
    int j = j_;
    const int end = j + length;
    double r = r_;
    if (!following_) {
      if (step >= 0 && step < std::numeric_limits<double>::infinity()) {
        const double* const v = v_;
        const int open = open_;
        const int quiet_from = quiet_from_;
        // Before open and before quiet_from only i <= j + open - 1 is in
        // question (i >= j - open + 1 holds while that is at most 0). Most
        // steps take one of these two loops, whose bounds are inside
        // samples1 and which ask only what is in question.
        for (const int to = std::min(end, std::min(open, quiet_from)); j < to; j++) {
          if (v[j + open] <= r) break;
          r = r + step;
        }
        // From open to before quiet_from, both bounds.
        if (j >= open) {
          for (const int to = std::min(end, quiet_from); j < to; j++) {
            if (!(v[j - open + 1] <= r) | (v[j + open] <= r)) break;
            r = r + step;
          }
        }
        // From quiet_from on, where the last step that could pass may be
        // behind. Before open, samples1[0] <= r is asked for the lower bound,
        // which holds for a sum that starts there (a false answer only sends
        // the scan the plain way).
        if (j >= quiet_from) {
          const int c = c_;
          for (; j < end; j++) {
            const bool low = v[std::max(j - open + 1, 0)] <= r;
            const int h = j + open;
            const bool high = (h >= c) | !(v[std::min(h, c - 1)] <= r);
            if (!(low & high)) break;
            if (quiet_value_ <= r) {
              decided_ = true;
              return true;
            }
            r = r + step;
          }
        }
      }
      if (j < end) {
        following_ = true;
        i_ = ascending_count(c_, v_, r);
      }
    }
    for (; j < end; j++) {
      advance(r);
      const int gap = j > i_ ? j - i_ : i_ - j;
      if (gap >= open_ && (gap >= passing_ || threshold_ <= root_ * distance(j))) {
        decided_ = passes_ = true;
        return true;
      }
      if (j >= quiet_from_ && i_ >= c_ - open_) {
        decided_ = true;
        return true;
      }
      r = r + step;
    }
    j_ = j;
    r_ = r;
    return false;
  }

  // The answer, once every value has been fed or feed() returned true.
  bool passes() const { return passes_; }

 private:
  // A of the comment above: threshold * sqrt(c) is within a step of it, and
  // P is then walked to the least a that passes.
  int least_passing_gap() const {
    const double estimate = threshold_ * root_;
    int a;
    if (!(estimate <= c_))
      a = c_ + 1;  // also a NaN threshold
    else if (estimate <= 0)
      a = 0;
    else
      a = static_cast<int>(std::ceil(estimate));
    while (a > 0 && threshold_ <= statistic_at(a - 1))
      a--;
    while (a <= c_ && !(threshold_ <= statistic_at(a)))
      a++;
    return a;
  }

  double statistic_at(int a) const { return root_ * (static_cast<double>(a) / c_); }

  // As compute_ks forms it: two quotients, subtracted.
  double distance(int j) const {
    const double c = c_;
    return std::fabs(static_cast<double>(j) / c - static_cast<double>(i_) / c);
  }

  // i moves past every next value of samples1 that is at most s2, and stops
  // at the first that is not (a NaN stops it too), as the plain loop does.
  // The values tried four at a time: how many of them i passes is the count
  // of leading comparisons that hold, found without a branch on each. The
  // count is about one per step, and the plain loop mispredicted its end
  // nearly every time.
  void advance(double s2) {
    for (;;) {
      if (i_ + 4 >= c_) {
        while (i_ + 1 < c_ && v_[i_ + 1] <= s2)
          i_++;
        return;
      }
      const double* const p = v_ + i_;
      const int a1 = p[1] <= s2;
      const int a2 = a1 & (p[2] <= s2);
      const int a3 = a2 & (p[3] <= s2);
      const int a4 = a3 & (p[4] <= s2);
      i_ += a1 + a2 + a3 + a4;
      if (a4 == 0) return;
    }
  }

  const double* v_;
  int c_;
  double r_;  // the next value to feed
  double threshold_;
  double root_;
  int open_;     // A - 1: steps of a smaller gap cannot pass
  int passing_;  // A + 1: steps of this gap or more pass
  int quiet_from_;
  double quiet_value_ = 0;
  bool following_ = true;  // i is followed step by step
  bool decided_ = false;
  bool passes_ = false;
  int i_ = 0;
  int j_ = 0;
};

// The distance of compute_ks(c, c, samples1, samples2), samples2 a running
// sum fed in runs as DistanceTest takes it, with the bits of the plain scan
// but with quotients formed at few of its steps.
//
// Why few steps suffice. A step of gap g = |j - i| has a distance d within
// 2^-53 + 2^-54 < 2^-52 of g/c (DistanceTest's comment says why; d = 0 for
// g = 0), and 1/c > 2^-51 (c < 2^31), so a step of a narrower gap has a
// smaller distance than any step of a wider one: the largest distance is
// that of a step of the widest gap G. The scan keeps k, the widest gap it
// has met, and forms the distance only at the steps of a gap above
// b = max(k - 1, 0). As k <= G, every step of gap G >= 1 is among them, and
// every distance formed is a step's own, so the largest formed is the
// largest of all, with its bits. With G = 0 none is formed, and the result
// is 0, as every step's distance is.
//
// Whether a step's gap is above b needs no i. When samples1 ascends (no NaN;
// the caller says so) and the sum only grows from a value that is not NaN,
// i after the value r is L(r) (ascending_count), so i >= j - b exactly when
// j - b <= 0 or samples1[j - b] <= r, and i <= j + b exactly when
// j + b + 1 >= c or samples1[j + b + 1] > r: two comparisons that do not
// wait on each other. Where one fails (both cannot), i is found by a walk
// from the bound that failed, of at most g - b + 1 steps for the step's gap
// g <= the new k, so that all walks together take at most G steps and two
// more for each distance formed. At a run that could make the sum fall or
// turn to NaN, i is found once as L(r) where the scan stands and the plain
// scan (KsDistance) does the rest; it does it all when samples1 may not
// ascend or the sum starts at NaN.
class LargestDistance {
 public:
  LargestDistance(int count, const double* samples1, double first, bool ascending)
      : v_(samples1), c_(count), r_(first), plain_(count, samples1, 0, 0, 0.0) {
    following_ = !ascending || std::isnan(first);
  }

  // Feeds `length` values of the running sum, adding `step` after each.
  void feed(double step, int length) {
    int j = j_;
    const int end = j + length;
    double r = r_;
    if (!following_) {
      if (step >= 0 && step < std::numeric_limits<double>::infinity()) {
        const double* const v = v_;
        const int c = c_;
        int widest = widest_;
        int b = std::max(widest - 1, 0);
        double result = result_;
        while (j < end) {
          // Most steps take this loop, where both bounds lie inside samples1.
          if (j > b) {
            for (const int to = std::min(end, c - 1 - b); j < to; j++) {
              if (!(v[j - b] <= r) | (v[j + b + 1] <= r)) break;
              r = r + step;
            }
            if (j == end) break;
          }
          // Written so that j + b + 1 is formed only below c.
          const bool low = j <= b || v[j - b] <= r;
          const bool high = b >= c - 1 - j || r < v[j + b + 1];
          if (!(low & high)) {
            int i;
            if (!high) {
              i = j + b + 1;
              while (i + 1 < c && v[i + 1] <= r)
                i++;
            } else {
              i = j - b - 1;
              while (i > 0 && !(v[i] <= r))
                i--;
            }
            const int gap = high ? j - i : i - j;
            if (gap > widest) {
              widest = gap;
              b = std::max(widest - 1, 0);
            }
            const double d = std::fabs(static_cast<double>(j) / c - static_cast<double>(i) / c);
            if (d > result) result = d;
          }
          r = r + step;
          j++;
        }
        widest_ = widest;
        result_ = result;
      }
      if (j < end) {
        following_ = true;
        plain_ = KsDistance(c_, v_, ascending_count(c_, v_, r), j, result_);
      }
    }
    for (; j < end; j++) {
      plain_.feed(r);
      r = r + step;
    }
    j_ = j;
    r_ = r;
  }

  // The distance, once every value has been fed.
  double result() const { return following_ ? plain_.result() : result_; }

 private:
  const double* v_;
  int c_;
  double r_;  // the next value to feed
  int j_ = 0;
  int widest_ = 0;  // k of the comment above
  double result_ = 0;
  bool following_;  // the plain scan has taken over
  KsDistance plain_;
};

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_KS_DETAIL_H

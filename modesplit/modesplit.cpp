#include "modesplit/modesplit.h"

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <new>
#include <vector>

#include "isotonic/pava_kernel.h"
#include "isotonic/pava_pair.h"
#include "isotonic/unit_scale.h"
#include "modesplit/ks_detail.h"
#include "modesplit/off_limits.h"
#include "modesplit/sort_detail.h"
#include "modesplit/window_list.h"

namespace modesplit {

namespace {

using detail::Trace;

// The work memory of one call, obtained in one piece and released when the
// call returns; it is never kept for a later call. Fresh memory costs a page
// fault per page touched. Up to 32 MiB it comes from operator new: the C
// library's allocator maps a piece that large afresh only until one has been
// freed, and then hands out freed memory again, which costs no faults (at
// 10^5 values, mapping every call's 4.8 MB on its own cost 660 faults and a
// seventh of the call). A larger piece the allocator maps afresh on every
// call whatever we do, so it is mapped here and offered huge pages, of which
// a 2 MiB one takes 512 times fewer faults.
//
// On Windows every piece comes from operator new: the heap maps large pieces
// afresh by itself, and large pages need a privilege that a user's process
// does not hold.
#if defined(_WIN32)
class WorkMemory {
 public:
  explicit WorkMemory(std::size_t bytes) : base_(::operator new(bytes)) {}
  ~WorkMemory() { ::operator delete(base_); }
  WorkMemory(const WorkMemory&) = delete;
  WorkMemory& operator=(const WorkMemory&) = delete;

  void* get() const { return base_; }

 private:
  void* base_;
};
#else
class WorkMemory {
 public:
  explicit WorkMemory(std::size_t bytes) : bytes_(bytes), mapped_(bytes >= kMappedBytes) {
    if (!mapped_) {
      base_ = ::operator new(bytes);
      return;
    }
    base_ = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base_ == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(base_, bytes, MADV_HUGEPAGE);  // a refusal leaves ordinary pages
#endif
  }
  ~WorkMemory() {
    if (mapped_)
      munmap(base_, bytes_);
    else
      ::operator delete(base_);
  }
  WorkMemory(const WorkMemory&) = delete;
  WorkMemory& operator=(const WorkMemory&) = delete;

  void* get() const {
    return base_;
  }

 private:
  static constexpr std::size_t kMappedBytes = std::size_t{32} << 20;
  std::size_t bytes_;
  bool mapped_;
  void* base_ = nullptr;
};
#endif

// The plan of the work memory: six arrays of N doubles, 48 bytes per value,
// one of them split into two arrays of N ints, and what each holds in each
// phase of a call. M = N - 1 spacings; `kept` is the count of spacings of the
// largest end window that is evaluated, m those of the window that cuts.
//
// | array         | sort    | whole sample's fits   | end windows             | ratio fit and cut |
// |---------------|---------|-----------------------|-------------------------|-------------------|
// | sorted        | written | read                  | read                    | read              |
// | errors        | scratch | reverse errors; the   | [0, kept) and from M -  | reverse errors    |
// |               |         | forward ones k < kept | kept: read; between:    | [0, m)            |
// |               |         | at M-1-k, once read   | the pair's stacks when  |                   |
// |               |         |                       | spare holds the ratios  |                   |
// | forward_sum   | -       | forward trace         | from kept: a window's   | both passes'      |
// |               |         |                       | own trace; from 2 kept: | squares [0, m), or|
// |               |         |                       | the best one's, copied  | [0, 2m) in a pair |
// |               |         |                       | (the statistic)         |                   |
// | reverse_sum   | -       | reverse trace         | from kept: own squares, | reverse trace     |
// |               |         |                       | or the right window's   | [0, m), over the  |
// |               |         |                       | trace (in pairs)        | ratios reversed,  |
// |               |         |                       |                         | in a pair         |
// | forward_first | -       | forward trace         | [0, kept) walked and    | forward trace     |
// | reverse_first | -       | reverse trace         | put back; from kept:    | reverse trace     |
// |               |         |                       | own traces; forward     |                   |
// |               |         |                       | from 2 kept as its sums |                   |
// | spare         | -       | both passes' squares; | the pair's stacks, or   | the ratios [0, m),|
// |               |         | then its ratios, if   | the whole sample's      | overwritten by the|
// |               |         | it passes             | ratios, untouched       | forward sums      |
//
// Each phase takes its spans from one view of them (whole_spans(),
// end_spans(), end_window_stacks(), saved_trace(), cut_spans()). The spans
// marked "-", the errors between the end windows' when they are not stacks,
// the ratios while end windows are fitted, and all beyond m (the squares'
// 2m in a pair) while a window is cut are off limits to the phase (poisoned
// in a sanitizer build, off_limits.h): sorting(), end_windows() and
// cutting() name them.
struct Work {
  static constexpr std::size_t kBytesPerValue = 6 * sizeof(double);

  Work(void* base, int N) {
    const std::size_t n = static_cast<std::size_t>(N);
    double* const d = static_cast<double*>(base);
    size = N;
    sorted = d;
    errors = d + n;
    forward_sum = d + 2 * n;
    reverse_sum = d + 3 * n;
    forward_first = reinterpret_cast<int*>(d + 4 * n);
    reverse_first = forward_first + n;
    spare = d + 5 * n;
  }

  // The five arrays besides the sorted values, at `rest` (5N doubles), for
  // values sorted elsewhere, which are then only read.
  Work(const double* sorted_values, void* rest, int N) {
    const std::size_t n = static_cast<std::size_t>(N);
    double* const d = static_cast<double*>(rest);
    size = N;
    sorted = const_cast<double*>(sorted_values);
    errors = d;
    forward_sum = d + n;
    reverse_sum = d + 2 * n;
    forward_first = reinterpret_cast<int*>(d + 3 * n);
    reverse_first = forward_first + n;
    spare = d + 4 * n;
  }

  // What each phase may write, besides the sorted copy that the sort writes
  // (with the errors as scratch) and every later phase reads.
  struct WholeSpans {
    double* errors;
    Trace forward, reverse;
    double* squares;  // both passes' stacks
    double* ratios;   // once the fit is done
  };
  WholeSpans whole_spans() const {
    return {errors, {forward_first, forward_sum}, {reverse_first, reverse_sum}, spare, spare};
  }
  // From `kept` on; the firsts below `kept` are walked and put back, and the
  // pair's stacks go where end_window_stacks() says.
  struct EndSpans {
    Trace own, other_own;
    double* own_squares;
  };
  EndSpans end_spans(int kept) const {
    return {{forward_first + kept, forward_sum + kept},
            {reverse_first + kept, reverse_sum + kept},
            reverse_sum + kept};
  }
  // Room for a trace of `room` points where the end windows' own traces
  // never reach, from 2 kept on in the forward trace's arrays.
  struct SavedTrace {
    Trace trace;
    int room;
  };
  SavedTrace saved_trace(int kept) const {
    return {{forward_first + 2 * kept, forward_sum + 2 * kept}, size - 2 * kept};
  }
  // Besides the ratios, which the forward trace's sums overwrite.
  struct CutSpans {
    double* errors;
    Trace reverse;
    int* forward_first;
    double* squares;
  };
  CutSpans cut_spans() const {
    return {errors, {reverse_first, reverse_sum}, forward_first, forward_sum};
  }

  // The sort writes the sorted copy and uses the errors as scratch.
  detail::OffLimits sorting() const {
    return {{forward_sum, size},
            {reverse_sum, size},
            {reinterpret_cast<const double*>(forward_first), size},
            {spare, size}};
  }

  // Where the end windows' paired stacks go: spare, unless it holds the
  // whole sample's ratios, else the errors that no window reads (the whole
  // sample's beyond `kept` from either end).
  struct Stacks {
    double* base;
    int room;
  };
  Stacks end_window_stacks(bool ratios_kept, int kept) const {
    if (ratios_kept) return {errors + kept, size - 1 - 2 * kept};
    return {spare, size};
  }

  // The end windows leave alone whichever of the two has no stacks.
  detail::OffLimits end_windows(bool ratios_kept, int kept) const {
    if (ratios_kept) return {{spare, size}};
    return {{errors + kept, size - 1 - 2 * kept}};
  }

  // The ratio fit of a window of m spacings and its cut leave alone all that
  // lies beyond m in the arrays of doubles, but for the squares' `room`.
  detail::OffLimits cutting(int m, int room) const {
    return {{errors + m, size - m},
            {forward_sum + room, size - room},
            {reverse_sum + m, size - m},
            {spare + m, size - m}};
  }

  int size;
  double* sorted;
  double* errors;
  double* forward_sum;
  double* reverse_sum;
  int* forward_first;
  int* reverse_first;
  double* spare;
};

// An up-down fit of a window's m points around its peak, kept as the chains
// of two traces: the forward pass over the points (chain from the peak) and
// the reverse pass from the last point (chain from m-1-peak). The peak point
// belongs to the rising side.
struct UpDownFit {
  int m;
  int peak;
  Trace rising;
  Trace falling;

  // run(start, length, value) for the runs of equal fitted value, ascending;
  // the value is the block mean, or its sign flip when `negate` (the down-up
  // fit of the negated points).
  template <class Run>
  void for_each_run(bool negate, Run&& run) const {
    // Reverse position r is index m-1-r, so the falling chain walks up the
    // indices from the block that holds the peak point.
    detail::for_each_updown_run(
        peak, negate, [this](int last, auto&& block) { rising.for_each_block(last, block); },
        [this](auto&& block) {
          for (int r = m - 1 - peak; r >= 0; r = falling.first[r] - 1)
            block(r - falling.first[r] + 1, falling.mean(r));
        },
        run);
  }
};

// The peak of the up-down fit of m >= 2 points from its two passes side by
// side (pava_pair.h): the forward pass over forward_value(k), k = 0..m-1,
// and the reverse pass over reverse_value(r), point m-1-r, each with its
// trace, their stacks sharing squares[0, room) from either end. Score k is
// forward error k plus reverse error m-1-k, so each pass keeps the errors of
// its first half in the slot of errors[0, m) where the other pass, in its
// second half, finds the error that completes a score: forward error k < m/2
// at errors[m-1-k], reverse error r < m - m/2 at errors[r]. The first halves
// are run side by side, the pass that is behind catches up alone, then the
// second halves are scored side by side: the forward pass offers candidates
// m/2, m/2+1, ... and the reverse pass m/2-1, m/2-2, ..., 0. The peak is the
// least index among the least scores that are not NaN (the first of the
// least, as the passes in turn choose it), or 0 when score 0 is NaN. The
// first halves' stacks never meet in room m + 1 (paired_rounds says why), so
// only the second halves can find no room: then false, with the traces and
// errors of no use. In room 2m - 2 they never meet at all.
template <class ForwardValue, class ReverseValue>
bool paired_peak(int m, const ForwardValue& forward_value, const ReverseValue& reverse_value,
                 const Trace& forward_trace, const Trace& reverse_trace, double* squares, int room,
                 double* errors, int& peak) {
  using Forward = detail::TracedPass<ForwardValue>;
  using Reverse = detail::TracedPass<ReverseValue>;
  const Forward forward(forward_value, forward_trace, {squares, 1});
  const Reverse reverse(reverse_value, reverse_trace, {squares + (room - 1), -1});
  detail::PairLane<ForwardValue> a{&forward, forward.start(), errors + (m - 1), -1, 0, 1, {}};
  detail::PairLane<ReverseValue> b{&reverse, reverse.start(), errors, 1, m - 1, -1, {}};
  b.choice.later_ties = true;
  const int half_a = m / 2, half_b = m - m / 2;

  detail::paired_rounds<false>(a, half_a, b, half_b, room);
  auto catch_up = [](auto& lane, int half) {
    if (lane.state.next > half) return;
    lane.pass->run(lane.state, half, [&lane](int j, double e) { lane.keep(j, e); });
    lane.pass->take(lane.state);
  };
  catch_up(a, half_a);
  catch_up(b, half_b);

  if (!detail::paired_rounds<true>(a, m - 1, b, m - 1, room)) return false;
  auto finish = [m](auto& lane) {
    lane.pass->run(lane.state, m, [&lane](int j, double e) { lane.score(j, e); });
  };
  finish(a);
  finish(b);
  const double score0 = b.state.running + b.slot(m - 1);
  peak = (a.choice.best < b.choice.best ? a.choice : b.choice).peak(score0);
  return true;
}

// What became of the two end windows of one size fitted side by side.
enum class EndPair {
  kTaken,        // one of their fits was taken, and the search ends
  kBothOffered,  // both fits were offered and neither taken
  kNoRoom,       // no fit was offered: the stacks had no room, fit them in turn
};

// Every window's spacings are a run of the whole sample's spacings, and their
// down-up fit is the up-down fit of the negated spacings, negated. A left
// window's forward pass is a prefix of the whole sample's forward pass, and a
// right window's reverse pass a prefix of its reverse pass, so one pass each
// way over the whole sample serves every window.
class WindowFits {
 public:
  WindowFits(int N, const double* sorted, int kept, const Work::WholeSpans& whole,
             const Work::EndSpans& ends)
      : N_(N),
        M_(N - 1),
        kept_(kept),
        sorted_(sorted),
        errors_(whole.errors),
        whole_forward_(whole.forward),
        whole_reverse_(whole.reverse),
        own_(ends.own),
        other_own_(ends.other_own),
        own_sq_(ends.own_squares),
        whole_sq_(whole.squares) {}

  // The whole sample's fit, from its two passes.
  UpDownFit fit_whole() const {
    int peak;
    if (M_ >= 2 && whole_peak_paired(peak)) return {M_, peak, whole_forward_, whole_reverse_};
    detail::traced_pass(
        M_, [this](int r) { return negated_spacing(M_ - 1 - r); }, whole_reverse_, {whole_sq_, 1},
        [this](int r, double e) { errors_[r] = e; });
    detail::PeakChoice choice;
    detail::traced_pass(
        M_, [this](int k) { return negated_spacing(k); }, whole_forward_, {whole_sq_, 1},
        [this, &choice](int k, double e) {
          choice.offer(k, e + errors_[M_ - 1 - k]);
          if (k < kept_) errors_[M_ - 1 - k] = e;
        });
    return {M_, choice.peak(), whole_forward_, whole_reverse_};
  }

  // The same two passes side by side (paired_peak), their stacks sharing
  // whole_sq_ from either end: forward error k < M/2 is kept at
  // errors_[M-1-k], where the left windows read it, and reverse error
  // r < M - M/2 at errors_[r], where the right windows read it. False when
  // the second halves find no room; the passes then run in turn.
  bool whole_peak_paired(int& peak) const {
    // The spacings by value: read through `this` from paired_peak, the pair
    // took about 1 % longer in a one-group call (measured).
    return paired_peak(M_, OwnSpacing<kRight>{sorted_, 0}, OwnSpacing<kLeft>{sorted_, M_ - 1},
                       whole_forward_, whole_reverse_, whole_sq_, N_, errors_, peak);
  }

  // The fit of the `count` smallest values (left), whose own reverse pass
  // scores, or of the `count` largest, whose own forward pass scores.
  UpDownFit fit_end(bool left, int count) const {
    return left ? fit_own<kLeft>(count) : fit_own<kRight>(count);
  }

  // The fits of the `count` smallest and of the `count` largest values, from
  // their own passes side by side (pava_pair.h): the left window's trace
  // where fit_end keeps it, the right window's in the reverse trace's room
  // above `kept`, and the two stacks in squares[0..room) from either end.
  // on_fit(left, fit) is then called for the left window and the right one,
  // until it returns true (kTaken; else kBothOffered); kNoRoom, with no fit
  // handed on, when the stacks could meet, which they cannot in room N - 4
  // or more (paired_rounds: count - 1 spacings each, 2 count - 6 <= N - 6
  // entries together).
  template <class OnFit>
  EndPair fit_both_ends(int count, double* squares, int room, OnFit&& on_fit) const {
    const auto left = own_pass<kLeft>(count, own_, {squares, 1});
    const auto right = own_pass<kRight>(count, other_own_, {squares + (room - 1), -1});
    auto a = own_lane<kLeft>(count, left);
    auto b = own_lane<kRight>(count, right);
    const int m = count - 1;
    if (!detail::paired_rounds<true>(a, m - 1, b, m - 1, room)) return EndPair::kNoRoom;
    // The lane that is through settles, which only pops, and leaves its stack
    // to the other, which goes on alone.
    auto score_a = [&a](int j, double e) { a.score(j, e); };
    auto score_b = [&b](int j, double e) { b.score(j, e); };
    bool fits;
    if (a.state.next >= m) {
      left.run(a.state, m, score_a);
      fits = right.run_within(room, b.state, m, score_b);
    } else {
      right.run(b.state, m, score_b);
      fits = left.run_within(room, a.state, m, score_a);
    }
    if (!fits) return EndPair::kNoRoom;
    return on_fit(true, own_fit<kLeft>(count, a)) || on_fit(false, own_fit<kRight>(count, b))
               ? EndPair::kTaken
               : EndPair::kBothOffered;
  }

 private:
  // A left window of m+1 values is fitted by its own reverse pass: point r is
  // spacing m-1-r, and the score of candidate k = m-1-r adds the whole
  // sample's forward error k, at errors_[M-1-k]. A right window's own forward
  // pass: point t is spacing first+t, and candidate t adds the whole
  // sample's reverse error m-1-t, at errors_[m-1-t].
  static constexpr int kLeft = -1, kRight = 1;

  template <int kDir>
  struct OwnSpacing {
    const double* sorted;
    int base;
    double operator()(int j) const {
      const int t = base + kDir * j;
      return -(sorted[t + 1] - sorted[t]);
    }
  };

  template <int kDir>
  detail::TracedPass<OwnSpacing<kDir>> own_pass(int count, const Trace& trace,
                                                detail::SquareStack squares) const {
    const int m = count - 1;
    const OwnSpacing<kDir> value{sorted_, kDir == kLeft ? m - 1 : N_ - count};
    return {value, trace, squares};
  }

  template <int kDir>
  UpDownFit fit_own(int count) const {
    const auto pass = own_pass<kDir>(count, own_, {own_sq_, 1});
    auto lane = own_lane<kDir>(count, pass);
    pass.run(lane.state, count - 1, [&lane](int j, double e) { lane.score(j, e); });
    return own_fit<kDir>(count, lane);
  }

  template <int kDir>
  detail::PairLane<OwnSpacing<kDir>> own_lane(
      int count, const detail::TracedPass<OwnSpacing<kDir>>& pass) const {
    const int m = count - 1;
    detail::PairLane<OwnSpacing<kDir>> lane{&pass, pass.start(), nullptr, 0, 0, 0, {}};
    if (kDir == kLeft) {
      lane.slots = errors_ + (M_ - m);
      lane.dir = 1;
      lane.first_candidate = m - 1;
      lane.candidate_dir = -1;
      lane.choice.later_ties = true;
    } else {
      lane.slots = errors_ + (m - 1);
      lane.dir = -1;
      lane.first_candidate = 0;
      lane.candidate_dir = 1;
    }
    return lane;
  }

  // Score 0 is the left window's last point's, the right window's first,
  // whose running error is 0.
  template <int kDir>
  UpDownFit own_fit(int count, const detail::PairLane<OwnSpacing<kDir>>& lane) const {
    const int m = count - 1;
    const double score0 =
        kDir == kLeft ? lane.state.running + lane.slot(m - 1) : 0.0 + lane.slot(0);
    const int peak = lane.choice.peak(score0);
    const Trace& own = lane.pass->trace();
    return kDir == kLeft ? UpDownFit{m, peak, whole_forward_, own}
                         : UpDownFit{m, peak, own, whole_reverse_};
  }

  double negated_spacing(int t) const { return -(sorted_[t + 1] - sorted_[t]); }

  int N_, M_, kept_;
  const double* sorted_;
  double* errors_;
  Trace whole_forward_, whole_reverse_, own_, other_own_;
  double* own_sq_;
  double* whole_sq_;
};

// Whether the window's values v[0..count) pass the test against the sample
// rebuilt from the fitted spacings (rebuilt[0] = v[0], rebuilt[t+1] =
// rebuilt[t] + fit[t]): threshold <= sqrt(count) times their distance. Each
// run of the fit adds one spacing again and again, and is fed as such; once
// the answer is known the rest is not fed. The walk over the fit still runs
// to its end: it puts the trace back as it goes. `ascending`: v holds no NaN
// and ascends.
bool window_passes(int count, const double* v, const UpDownFit& fit, double threshold,
                   bool ascending) {
  detail::DistanceTest test(count, v, v[0], threshold, ascending);
  bool known = false;
  fit.for_each_run(true, [&](int, int length, double f) {
    if (!known) known = test.feed(f, length);
  });
  if (!known) test.feed(0.0, 1);
  return test.passes();
}

// Observed over fitted spacings, for the run of fitted value f from `start`;
// a zero fitted spacing (of either sign) leaves the spacing as it is, a NaN
// one divides.
void run_ratios(const double* v, int start, int length, double f, double* ratios) {
  for (int k = start; k < start + length; k++) {
    const double spacing = v[k + 1] - v[k];
    ratios[k] = f != 0 ? spacing / f : spacing;
  }
}

void window_ratios(const double* v, const UpDownFit& fit, double* ratios) {
  fit.for_each_run(
      true, [&](int start, int length, double f) { run_ratios(v, start, length, f, ratios); });
}

// The cut of a window of m+1 values that passed: the up-down fit of its
// ratios, and the first index of the fit's largest value above 0 in the range
// that leaves minsize values on each side (the range's first index when there
// is none). Within a run every value is the same, so a run can only win at its
// first index in the range. `ratios` is overwritten. `*at` is the index of the
// value below the cut.
double window_cut(int m, const double* v, double* ratios, int minsize, const Work& work, int* at) {
  // The two passes run side by side where their stacks can never meet,
  // in room 2m - 2 (paired_peak): an end window's, whose m < N/2 leaves
  // that room in the squares' array; the whole sample's run in turn.
  const int room = 2 * m;
  const bool paired = m >= 2 && room <= work.size;
  const detail::OffLimits beyond = work.cutting(m, paired ? room : m);
  const Work::CutSpans spans = work.cut_spans();
  double* const errors = spans.errors;
  const Trace reverse = spans.reverse;
  // A pass reads value k before its trace writes sum[k] over it: the forward
  // trace's sums take the ratios' place, and side by side the reverse pass
  // reads a reversed copy that its own sums take the place of.
  const Trace forward{spans.forward_first, ratios};
  int peak = 0;
  if (paired) {
    std::reverse_copy(ratios, ratios + m, reverse.sum);
    const double* const reversed = reverse.sum;
    // True in this room, always.
    paired_peak(
        m, [ratios](int k) { return ratios[k]; }, [reversed](int r) { return reversed[r]; },
        forward, reverse, spans.squares, room, errors, peak);
  } else {
    const int last = m - 1;
    detail::traced_pass(
        m, [ratios, last](int j) { return ratios[last - j]; }, reverse, {spans.squares, 1},
        [errors](int j, double e) { errors[j] = e; });
    detail::PeakChoice choice;
    detail::traced_pass(
        m, [ratios](int k) { return ratios[k]; }, forward, {spans.squares, 1},
        [&](int k, double e) { choice.offer(k, e + errors[m - 1 - k]); });
    peak = choice.peak();
  }
  const UpDownFit fit{m, peak, forward, reverse};

  const int lo = minsize - 1;
  const int hi = m - minsize;
  int best = lo;
  double top = 0.0;
  fit.for_each_run(false, [&](int start, int length, double f) {
    const int from = std::max(start, lo);
    const int to = std::min(start + length - 1, hi);
    if (from <= to && f > top) {
      top = f;
      best = from;
    }
  });
  *at = best;
  return detail::midpoint(v[best], v[best + 1]);
}

// sqrt(count) times the distance between the window's values and the sample
// rebuilt from the fitted spacings, with every rebuilt value fed: what the
// test compares with the threshold. `ascending` as for window_passes. With
// `ratios`, the window's ratios (window_ratios) are written on the same walk
// over the fit.
double window_statistic(int count, const double* v, const UpDownFit& fit, bool ascending,
                        double* ratios = nullptr) {
  detail::LargestDistance distance(count, v, v[0], ascending);
  fit.for_each_run(true, [&](int start, int length, double f) {
    distance.feed(f, length);
    if (ratios != nullptr) run_ratios(v, start, length, f, ratios);
  });
  distance.feed(0.0, 1);
  return std::sqrt(static_cast<double>(count)) * distance.result();
}

// Whether a window of `count` values can pass at all. Its distance is a
// largest fl(|fl(j/c) - fl(i/c)|) over 0 <= i, j <= c-1 (or 0), and rounding
// is monotone, so it is at most fl((c-1)/c); the statistic, rounded from a
// product with sqrt(c) > 0, is then at most fl(sqrt(c) * fl((c-1)/c)). A
// threshold above that bound (or NaN) fails the test whatever the values.
bool can_pass(int count, double threshold) {
  const double c = static_cast<double>(count);
  return threshold <= std::sqrt(c) * ((c - 1) / c);
}

// The windows of one call that can decide it: those that leave minsize values
// on each side of a cut and whose statistic can reach the threshold (every
// window, for a threshold of -infinity). The others are passed over whatever
// their values, so they are not evaluated; when none is left, nothing is.
struct Plan {
  Plan(int N, int minsize_, double threshold_) : minsize(minsize_), threshold(threshold_) {
    count = detail::window_list(N, entries);
    any = usable(N);
    for (int w = 0; w + 1 < count; w++) {
      const int size = std::abs(entries[w]);
      if (usable(size)) {
        any = true;
        kept = std::max(kept, size - 1);
      }
    }
  }

  bool usable(int size) const {
    return 2 * static_cast<long long>(minsize) <= size && can_pass(size, threshold);
  }

  int entries[detail::kMaxWindows];
  int count = 0;
  int kept = 0;  // the spacings of the largest end window evaluated
  bool any = false;
  int minsize;
  double threshold;
};

bool holds_nan(int N, const double* samples) {
  return std::any_of(samples, samples + N, [](double x) { return std::isnan(x); });
}

// A NaN is a missing value: a sample that holds any is tested as the sample of
// its other values, in their order, so that where the NaN sit cannot change
// the answer. The fast sorts note a NaN on their way and refuse the sample,
// so only a refused one is searched for them, and a sample without NaN pays
// nothing. True when the sample holds NaN; `present` then gets the others.
bool leaves_out_nan(int N, const double* samples, bool sorted_fast, std::vector<double>& present) {
  if (sorted_fast || !holds_nan(N, samples)) return false;
  present.reserve(static_cast<std::size_t>(N));
  std::copy_if(samples, samples + N, std::back_inserter(present),
               [](double x) { return !std::isnan(x); });
  return true;
}

// A sorted copy whose range is so wide that its spacings' squares would
// overflow (or whose spacings overflow, near the largest doubles), or so
// narrow that they would fall subnormal, is scaled by a power of two into
// the range where they cannot (unit_scale.h), and the cut scaled back: the
// statistic and the cut of 2^k times a sample are then those of the sample,
// the cut times 2^k. Returns the exponent applied, 0 for nearly every sample,
// which is left as it is.
int scale_sorted(int N, double* sorted) {
  const int k = detail::sample_exponent(sorted, N);
  if (k != 0)
    for (int t = 0; t < N; t++)
      sorted[t] = std::ldexp(sorted[t], k);
  return k;
}

// The same for values sorted elsewhere, which are only read: `search(work)`
// runs over a scaled copy when one is needed, else over the values as they
// are, and the cut it writes is scaled back.
template <class Search>
auto in_sample_scale(int N, const double* sorted, double* rest, double* cutpoint, Search&& search) {
  const int k = detail::sample_exponent(sorted, N);
  if (k == 0) return search(Work(sorted, rest, N));
  std::vector<double> scaled(sorted, sorted + N);
  for (double& x : scaled)
    x = std::ldexp(x, k);
  const auto result = search(Work(scaled.data(), rest, N));
  *cutpoint = std::ldexp(*cutpoint, -k);
  return result;
}

// The search of one call over its sorted copy: the first window in list order
// that passes the test and leaves minsize values on each side gives the cut.
int first_cut(int N, const Work& work, bool ascending, const Plan& plan, double* cutpoint,
              int* deciding, int* left_count) {
  const double* const sorted = work.sorted;
  const double threshold = plan.threshold;
  const int minsize = plan.minsize;

  // The whole sample comes first, though it is tried last: its fit lives in
  // memory that the end windows then reuse, and only its ratios are kept,
  // for the case that no end window cuts.
  const WindowFits fits(N, sorted, plan.kept, work.whole_spans(), work.end_spans(plan.kept));
  const UpDownFit whole = fits.fit_whole();
  bool whole_passes = false;
  if (plan.usable(N) && window_passes(N, sorted, whole, threshold, ascending)) {
    whole_passes = true;
    window_ratios(sorted, whole, work.whole_spans().ratios);
  }

  // A window that passes gives the cut; its ratios take work.spare, and the
  // end windows' phase is over.
  const int kept = plan.kept;
  detail::OffLimits end_windows = work.end_windows(whole_passes, kept);
  int at = 0;
  auto cuts = [&](bool left, int count, const UpDownFit& fit) {
    const double* const v = left ? sorted : sorted + (N - count);
    if (!window_passes(count, v, fit, threshold, ascending)) return false;
    end_windows.lift();
    window_ratios(v, fit, work.spare);
    *cutpoint = window_cut(count - 1, v, work.spare, minsize, work, &at);
    *deciding = left ? count : -count;
    *left_count = (left ? 0 : N - count) + at + 1;
    return true;
  };
  const Work::Stacks stacks = work.end_window_stacks(whole_passes, kept);
  for (int w = 0; w + 1 < plan.count; w++) {
    const int count = std::abs(plan.entries[w]);
    if (!plan.usable(count)) continue;
    // The list holds each size at the left end, then at the right end. The
    // two stacks may not fit where the whole sample's ratios are kept; the
    // two windows are then fitted in turn.
    if (plan.entries[w] > 0) {
      const EndPair ends = fits.fit_both_ends(
          count, stacks.base, stacks.room,
          [&](bool left, const UpDownFit& fit) { return cuts(left, count, fit); });
      if (ends == EndPair::kTaken) return 1;
      if (ends == EndPair::kBothOffered) {
        w++;
        continue;
      }
    }
    const bool left = plan.entries[w] > 0;
    if (cuts(left, count, fits.fit_end(left, count))) return 1;
  }
  end_windows.lift();
  if (!whole_passes) return 0;
  *cutpoint = window_cut(N - 1, sorted, work.spare, minsize, work, &at);
  *deciding = N;
  *left_count = at + 1;
  return 1;
}

// The largest statistic over the windows of the plan, and the cut that a
// threshold equal to it gives: that of the first window in list order whose
// statistic is the largest. The whole sample, last in the list, is fitted
// first and wins only when no end window reaches its statistic; an end
// window is measured exactly only when the test says it beats the best so
// far, so most are decided by the test's quick scan. A winning end
// window's own trace does not outlive the windows after it, so it is copied
// aside when it is measured, or, where there is no room, the window is
// fitted again for its cut.
double largest_statistic(int N, const Work& work, bool ascending, const Plan& plan,
                         double* cutpoint, StatisticDetails* details) {
  const double* const sorted = work.sorted;
  const WindowFits fits(N, sorted, plan.kept, work.whole_spans(), work.end_spans(plan.kept));
  const UpDownFit whole = fits.fit_whole();
  const double whole_statistic =
      window_statistic(N, sorted, whole, ascending, work.whole_spans().ratios);

  int best_entry = 0;  // the end window that beats the whole sample, if any
  double best = whole_statistic;
  const Work::SavedTrace saved = work.saved_trace(plan.kept);
  UpDownFit best_fit{};
  bool fit_saved = false;
  auto offer = [&](bool left, int count, const UpDownFit& fit) {
    const double* const v = left ? sorted : sorted + (N - count);
    // Ties go to the earlier window: the whole sample is last in the list.
    const double beat = best_entry == 0 ? best : std::nextafter(best, HUGE_VAL);
    if (!window_passes(count, v, fit, beat, ascending)) return false;
    best = window_statistic(count, v, fit, ascending);
    best_entry = left ? count : -count;
    fit_saved = fit.m <= saved.room;
    if (fit_saved) {
      // A left window's own pass is its reverse one, a right window's its
      // forward one; the other is the whole sample's, which outlives them.
      best_fit = fit;
      Trace& own = left ? best_fit.falling : best_fit.rising;
      std::copy(own.first, own.first + fit.m, saved.trace.first);
      std::copy(own.sum, own.sum + fit.m, saved.trace.sum);
      own = saved.trace;
    }
    return false;
  };
  {
    // As in first_cut, with work.spare holding the whole sample's ratios.
    const detail::OffLimits end_windows = work.end_windows(true, plan.kept);
    const Work::Stacks stacks = work.end_window_stacks(true, plan.kept);
    for (int w = 0; w + 1 < plan.count; w++) {
      const int count = std::abs(plan.entries[w]);
      if (!plan.usable(count)) continue;
      if (plan.entries[w] > 0 &&
          fits.fit_both_ends(count, stacks.base, stacks.room, [&](bool left, const UpDownFit& fit) {
            return offer(left, count, fit);
          }) == EndPair::kBothOffered) {
        w++;
        continue;
      }
      const bool left = plan.entries[w] > 0;
      offer(left, count, fits.fit_end(left, count));
    }
  }

  // Ties make the p-value too small (modesplit_ties_matter); count them
  // while the sorted copy is at hand.
  int distinct = 1;
  for (int t = 1; t < N; t++)
    distinct += sorted[t] != sorted[t - 1];
  details->distinct = distinct;

  int at = 0;
  if (best_entry == 0) {
    *cutpoint = window_cut(N - 1, sorted, work.spare, plan.minsize, work, &at);
    details->window = N;
    details->left_count = at + 1;
  } else {
    const bool left = best_entry > 0;
    const int count = std::abs(best_entry);
    const double* const v = left ? sorted : sorted + (N - count);
    window_ratios(v, fit_saved ? best_fit : fits.fit_end(left, count), work.spare);
    *cutpoint = window_cut(count - 1, v, work.spare, plan.minsize, work, &at);
    details->window = best_entry;
    details->left_count = (left ? 0 : N - count) + at + 1;
  }
  return best;
}

}  // namespace

int modesplit(int N, double* cutpoint, const double* samples, double threshold, int minsize) {
  int deciding = 0, left_count = 0;
  return modesplit(N, cutpoint, &deciding, &left_count, samples, threshold, minsize);
}

int modesplit(int N, double* cutpoint, int* window, int* left_count, const double* samples,
              double threshold, int minsize) {
  *cutpoint = 0;
  *window = 0;
  *left_count = 0;
  if (N < 2) return 0;
  // A cut needs at least one value on each side; a smaller minsize would put
  // the peak range before the window.
  if (minsize < 1) minsize = 1;
  const Plan plan(N, minsize, threshold);
  if (!plan.any) return 0;

  std::vector<double> present;
  {
    WorkMemory memory(Work::kBytesPerValue * static_cast<std::size_t>(N));
    const Work work(memory.get(), N);
    const bool ascending = [&] {
      const detail::OffLimits sorting = work.sorting();
      return detail::sort_into(N, work.sorted, samples, work.errors);
    }();
    if (!leaves_out_nan(N, samples, ascending, present)) {
      const int k = scale_sorted(N, work.sorted);
      const int found = first_cut(N, work, ascending, plan, cutpoint, window, left_count);
      if (k != 0) *cutpoint = std::ldexp(*cutpoint, -k);
      return found;
    }
  }
  return modesplit(static_cast<int>(present.size()), cutpoint, window, left_count, present.data(),
                   threshold, minsize);
}

int modesplit(int N, double* cutpoint, const double* samples, double threshold) {
  return modesplit(N, cutpoint, samples, threshold, kDefaultMinSize);
}

double modesplit_statistic(int N, double* cutpoint, StatisticDetails* details,
                           const double* samples, int minsize) {
  *cutpoint = 0;
  *details = StatisticDetails{N, 0, 0, 0};
  if (minsize < 1) minsize = 1;
  const Plan plan(N, minsize, -HUGE_VAL);
  if (N < 2 || !plan.any) {
    // Too few values to cut: only the count of those that are not NaN is left to say.
    details->used = N < 1 ? 0 : static_cast<int>(std::count_if(samples, samples + N, [](double x) {
      return !std::isnan(x);
    }));
    return std::numeric_limits<double>::quiet_NaN();
  }

  std::vector<double> present;
  {
    WorkMemory memory(Work::kBytesPerValue * static_cast<std::size_t>(N));
    const Work work(memory.get(), N);
    const bool ascending = [&] {
      const detail::OffLimits sorting = work.sorting();
      return detail::sort_into(N, work.sorted, samples, work.errors);
    }();
    if (!leaves_out_nan(N, samples, ascending, present)) {
      const int k = scale_sorted(N, work.sorted);
      const double statistic = largest_statistic(N, work, ascending, plan, cutpoint, details);
      if (k != 0) *cutpoint = std::ldexp(*cutpoint, -k);
      return statistic;
    }
  }
  return modesplit_statistic(static_cast<int>(present.size()), cutpoint, details, present.data(),
                             minsize);
}

namespace detail {

double sorted_statistic(int N, double* cutpoint, StatisticDetails* details, const double* sorted,
                        double* rest, int minsize) {
  *cutpoint = 0;
  *details = StatisticDetails{N, 0, 0, 0};
  if (minsize < 1) minsize = 1;
  const Plan plan(N, minsize, -HUGE_VAL);
  if (N < 2 || !plan.any) return std::numeric_limits<double>::quiet_NaN();
  return in_sample_scale(N, sorted, rest, cutpoint, [&](const Work& work) {
    return largest_statistic(N, work, true, plan, cutpoint, details);
  });
}

int sorted_cut(int N, double* cutpoint, int* window, int* left_count, const double* sorted,
               double* rest, double threshold, int minsize) {
  *cutpoint = 0;
  *window = 0;
  *left_count = 0;
  if (N < 2) return 0;
  if (minsize < 1) minsize = 1;
  const Plan plan(N, minsize, threshold);
  if (!plan.any) return 0;
  return in_sample_scale(N, sorted, rest, cutpoint, [&](const Work& work) {
    return first_cut(N, work, true, plan, cutpoint, window, left_count);
  });
}

int sorted_whole_cut(int N, double* cutpoint, int* left_count, const double* sorted, double* rest,
                     double threshold, int minsize) {
  *cutpoint = 0;
  *left_count = 0;
  if (N < 2) return 0;
  if (minsize < 1) minsize = 1;
  Plan plan(N, minsize, threshold);
  plan.entries[0] = N;
  plan.count = 1;
  plan.kept = 0;
  plan.any = plan.usable(N);
  if (!plan.any) return 0;
  int window = 0;
  return in_sample_scale(N, sorted, rest, cutpoint, [&](const Work& work) {
    return first_cut(N, work, true, plan, cutpoint, &window, left_count);
  });
}

}  // namespace detail

double modesplit_statistic(int N, double* cutpoint, const double* samples, int minsize) {
  StatisticDetails details;
  return modesplit_statistic(N, cutpoint, &details, samples, minsize);
}

}  // namespace modesplit

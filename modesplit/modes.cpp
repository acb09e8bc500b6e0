#include "modesplit/modes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <queue>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "isotonic/unit_scale.h"
#include "modesplit/modes_detail.h"
#include "modesplit/sort_detail.h"
#include "modesplit/ties_detail.h"
#include "modesplit/window_list.h"

namespace modesplit {

namespace {

// A part of the sorted copy that its test cut: [begin, begin + count), of
// which `left` values fall left of the cut.
struct Cut {
  double pvalue;
  double statistic;
  double cutpoint;
  int begin;
  int count;
  int left;
};

// The most significant first; of equal p-values, the leftmost.
struct LaterFirst {
  bool operator()(const Cut& a, const Cut& b) const {
    return a.pvalue != b.pvalue ? a.pvalue > b.pvalue : a.begin > b.begin;
  }
};

// modesplit's cut at `threshold` of the sorted values part[0..count), as
// sorted_cut gives it: the windows in list order, each tested as the whole
// of its own values (sorted_whole_cut), so that the search ends at the first
// that passes, having fitted only the windows before it, and never the part
// itself unless no end window passes. A window tested alone is scaled by its
// own range where the part's search scales by the part's (unit_scale.h);
// where either would scale at all, the part's own search decides.
bool first_window_cut(int count, const double* part, double* rest, double threshold, int minsize,
                      double* cutpoint, int* left) {
  auto whole_search = [&] {
    int window = 0;
    return detail::sorted_cut(count, cutpoint, &window, left, part, rest, threshold, minsize) != 0;
  };
  if (count < 2 || detail::sample_exponent(part, count) != 0) return whole_search();
  int entries[detail::kMaxWindows];
  const int windows = detail::window_list(count, entries);
  for (int w = 0; w < windows; w++) {
    const int size = std::abs(entries[w]);
    const int offset = entries[w] < 0 ? count - size : 0;
    if (detail::sample_exponent(part + offset, size) != 0) return whole_search();
    int at = 0;
    if (detail::sorted_whole_cut(size, cutpoint, &at, part + offset, rest, threshold, minsize)) {
      *left = offset + at;
      return true;
    }
  }
  return false;
}

// The sorted copy of N values and, after it, the five arrays that a test of
// N values takes, which every part's test then reuses; for spread ties, room
// for the spread values of each part, in the part's place.
class SortedParts {
 public:
  SortedParts(int N, const double* samples, Ties ties)
      : work_(new double[6 * static_cast<std::size_t>(N)]),
        sorted_(work_.get()),
        rest_(sorted_ + N) {
    detail::sort_into(N, sorted_, samples, rest_);
    if (ties == Ties::kSpread && detail::distinct_sorted(N, sorted_) < N)
      spread_.reset(new double[static_cast<std::size_t>(N)]);
  }

  const double* part(int begin) const { return sorted_ + begin; }
  double* rest() const { return rest_; }

  // What a part is tested as: its own values, or under spread ties those of
  // a part with ties spread over their cells with its own resolution (its own
  // draws, so the same part always gives the same values).
  const double* tested(int begin, int count, int* distinct, double* resolution) const {
    const double* const own = sorted_ + begin;
    *distinct = spread_ ? detail::distinct_sorted(count, own) : count;
    *resolution = 0;
    if (*distinct == count) return own;
    *resolution = detail::untie_sorted(count, spread_.get() + begin, own);
    return *resolution > 0 ? spread_.get() + begin : own;
  }

  // The statistic of `count` values tested as a part, and its p-value.
  double measure(int count, const double* tested, Null null, int minsize, double* pvalue) const {
    double cutpoint;
    StatisticDetails details;
    const double statistic =
        detail::sorted_statistic(count, &cutpoint, &details, tested, rest_, minsize);
    *pvalue = modesplit_pvalue(count, statistic, null);
    return statistic;
  }

 private:
  std::unique_ptr<double[]> work_;
  double* const sorted_;
  double* const rest_;
  std::unique_ptr<double[]> spread_;
};

}  // namespace

namespace detail {

int modes_at_thresholds(int N, Modes* modes, const double* samples, double alpha, Null null,
                        int minsize, int max_modes, Ties ties, PartThreshold threshold,
                        const Cancel* cancel, bool with_pvalues) {
  *modes = Modes{};
  if (N < 1) {
    modes->sizes.push_back(0);
    modes->resolutions.push_back(0);
    return 0;
  }
  std::vector<double> present;
  samples = detail::present_values(&N, samples, &present);
  modes->used = N;
  if (N < 2 * std::max(minsize, 1) || minsize != kDefaultMinSize) {
    modes->sizes.push_back(N);
    modes->resolutions.push_back(ties == Ties::kSpread ? modesplit_resolution(N, samples) : 0);
    modes->resolution = modes->resolutions.back();
    return 0;
  }

  const SortedParts parts(N, samples, ties);
  double* const rest = parts.rest();
  std::map<std::pair<int, int>, double> resolutions;

  // Under max_modes the cuts are taken in order of their p-values.
  const bool measured = with_pvalues || max_modes > 0;
  std::priority_queue<Cut, std::vector<Cut>, LaterFirst> pending;
  // A part is cut where the test at the level cuts it as a sample of its
  // own: at the level's threshold, which cuts exactly when p <= alpha (by the
  // first window in list order that reaches it, not always the statistic's).
  // Under spread ties a part with ties is tested as its own values spread
  // (its own resolution, its own draws), and its cut moved between two of
  // its distinct values, so that every part is a set of whole runs.
  auto test = [&](int begin, int count) {
    throw_if_cancelled(cancel);
    const double* const part = parts.part(begin);
    int distinct = 0;
    double resolution = 0;
    const double* const tested = parts.tested(begin, count, &distinct, &resolution);
    resolutions[{begin, count}] = resolution;
    // Copies of one value, whose spread is unknown, are not parted.
    if (distinct == 1) return;
    // The cut alone needs no statistic: the threshold cuts exactly when
    // p <= alpha. Measured, the part's p-value decides first, and a part
    // that rejects but is not cut is caught below.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double statistic = nan, p = nan;
    if (measured) {
      statistic = parts.measure(count, tested, null, minsize, &p);
      if (!(p <= alpha)) return;
    }
    double cutpoint = 0;
    int left = 0;
    const bool cut = first_window_cut(count, tested, rest, threshold(count, alpha, null), minsize,
                                      &cutpoint, &left);
    if (!measured && !cut) return;
    if (cut && tested != part) {
      left = whole_runs_left(count, part, left);
      if (left >= 1 && left < count) cutpoint = (part[left - 1] + part[left]) * 0.5;
    } else if (cut && ties == Ties::kKeep && distinct_sorted(count, part) < count) {
      modes->tied_cuts++;
    }
    // A part that comes back whole (or with nothing cut off) would be tested
    // again and again; it can only mean that the threshold and the p-value
    // disagree.
    if (!cut || left < 1 || left >= count)
      throw std::logic_error("modesplit_modes: a part of " + std::to_string(count) +
                             " values has p <= alpha but no cut at the level's threshold");
    pending.push(Cut{p, statistic, cutpoint, begin, count, left});
  };
  test(0, N);
  std::vector<Cut> made;
  while (!pending.empty() && (max_modes <= 0 || static_cast<int>(made.size()) + 1 < max_modes)) {
    const Cut cut = pending.top();
    pending.pop();
    made.push_back(cut);
    test(cut.begin, cut.left);
    test(cut.begin + cut.left, cut.count - cut.left);
  }

  std::sort(made.begin(), made.end(),
            [](const Cut& a, const Cut& b) { return a.begin + a.left < b.begin + b.left; });
  int from = 0;
  for (const Cut& cut : made) {
    modes->cutpoints.push_back(cut.cutpoint);
    modes->pvalues.push_back(cut.pvalue);
    modes->statistics.push_back(cut.statistic);
    modes->split.push_back(Modes::Part{cut.begin, cut.count});
    modes->sizes.push_back(cut.begin + cut.left - from);
    from = cut.begin + cut.left;
  }
  modes->sizes.push_back(N - from);
  from = 0;
  for (const int size : modes->sizes) {
    modes->resolutions.push_back(resolutions[{from, size}]);
    from += size;
  }
  modes->resolution = resolutions[{0, N}];
  return static_cast<int>(made.size());
}

}  // namespace detail

int modesplit_modes(int N, Modes* modes, const double* samples, double alpha, Null null,
                    int minsize, int max_modes, Ties ties, const Cancel* cancel,
                    bool with_pvalues) {
  return detail::modes_at_thresholds(N, modes, samples, alpha, null, minsize, max_modes, ties,
                                     modesplit_threshold, cancel, with_pvalues);
}

void modesplit_mode_pvalues(int N, Modes* modes, const double* samples, Null null, int minsize,
                            Ties ties, const Cancel* cancel) {
  std::vector<double> present;
  samples = detail::present_values(&N, samples, &present);
  if (modes->split.empty()) return;
  const SortedParts parts(N, samples, ties);
  for (std::size_t k = 0; k < modes->split.size(); k++) {
    throw_if_cancelled(cancel);
    const Modes::Part split = modes->split[k];
    int distinct = 0;
    double resolution = 0;
    const double* const tested = parts.tested(split.first, split.count, &distinct, &resolution);
    modes->statistics[k] = parts.measure(split.count, tested, null, minsize, &modes->pvalues[k]);
  }
}

void modesplit_mode_labels(int N, int* labels, const double* samples, const Modes& modes) {
  const std::vector<double>& cuts = modes.cutpoints;
  const std::size_t K = cuts.size();
  // below[k]: the values under cut k; quota[k]: of those equal to it, how
  // many go left (the sorted values left of it, less those below it).
  std::vector<long long> below(K + 1, 0);
  for (int j = 0; j < N; j++) {
    if (std::isnan(samples[j])) continue;
    below[static_cast<std::size_t>(std::upper_bound(cuts.begin(), cuts.end(), samples[j]) -
                                   cuts.begin())]++;
  }
  std::vector<long long> quota(K);
  long long under = 0, left = 0;
  for (std::size_t k = 0; k < K; k++) {
    under += below[k];
    left += modes.sizes[k];
    quota[k] = left - under;
  }
  for (int j = 0; j < N; j++) {
    const double x = samples[j];
    if (std::isnan(x)) {
      labels[j] = 0;
      continue;
    }
    const auto first = std::lower_bound(cuts.begin(), cuts.end(), x);
    const auto last = std::upper_bound(first, cuts.end(), x);
    std::size_t part = static_cast<std::size_t>(first - cuts.begin());
    // Equal to cuts [first, last): right of each whose share of ties is
    // taken, and left of the first that still has room, and so of every
    // later one, whose shares count it too.
    std::size_t k = part;
    for (; k < static_cast<std::size_t>(last - cuts.begin()); k++) {
      if (quota[k] > 0) break;
      part++;
    }
    for (; k < static_cast<std::size_t>(last - cuts.begin()); k++)
      quota[k]--;
    labels[j] = static_cast<int>(part) + 1;
  }
}

}  // namespace modesplit

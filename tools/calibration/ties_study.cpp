/*
 * Measures by simulation how rounding, and the ties it makes, changes the level and power of the
 * test and the split into modes. Each cell of a table draws its samples by index on the worker
 * threads, rounds them, tests them and adds the outcomes to atomic counters, which are read once
 * the loop has returned. Since a sample depends only on its seed and index, the counts do not
 * depend on the scheduling. Rows go to ties.md as they are finished, and the raw counts to
 * ties.tsv, except for the last table, which is in ties.md alone.
 */
#include "ties_study.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "modesplit/level_test_detail.h"
#include "modesplit/modes.h"
#include "modesplit/thread_pool_detail.h"
#include "sampling.h"
#include "text.h"

namespace calibration {
namespace {

// How a sample is rounded: to `step` standard deviations of its family, on
// a lattice shifted by a fraction of the step that changes from sample to
// sample; or, for integers, scaled to `sd` and shifted to 1000 first.
struct Rounding {
  std::string name;
  double step;    // in standard deviations; 0: not rounded
  // A positive sd selects the integer mode, and step is then ignored.
  double sd = 0;  // integers: the scale, in integer units
};

const Rounding kLevelRoundings[] = {
    {"0.01 sd", 0.01}, {"0.03 sd", 0.03},          {"0.1 sd", 0.1},          {"0.3 sd", 0.3},
    {"1 sd", 1},       {"integers, sd 10", 0, 10}, {"integers, sd 2", 0, 2},
};
const Rounding kPowerRoundings[] = {
    {"not rounded", 0}, {"0.01 sd", 0.01}, {"0.1 sd", 0.1}, {"0.3 sd", 0.3}, {"1 sd", 1},
};

// The standard deviation of each family as sampling.cpp draws it.
double family_sd(const Distribution& d) {
  // Laplace is drawn at unit scale (variance 2), t3 has variance 3 / (3 - 2) and Beta(2, 2) has 4
  // / (16 * 5) = 1/20. The default suits the normal and the exponential; a new unimodal kind with
  // another spread needs its own case, or its steps are no longer in standard deviations.
  switch (d.kind) {
    case Kind::kUniform:
      return std::sqrt(1.0 / 12);
    case Kind::kLaplace:
      return std::sqrt(2.0);
    case Kind::kStudentT3:
      return std::sqrt(3.0);
    case Kind::kBeta22:
      return std::sqrt(1.0 / 20);
    default:
      return 1;
  }
}

// Rounds x in place. Values that land on the same lattice point become the same double, so the
// ties are exact.
void round_sample(std::vector<double>& x, const Rounding& r, double sd, int index) {
  if (r.sd > 0) {
    // With sd = 1 and r.sd = 10, v = 0.37 becomes round(1003.7) = 1004. The index plays no part
    // here: all samples share the integer lattice.
    for (double& v : x)
      v = std::round(1000 + v / sd * r.sd);
    return;
  }
  // Not only a shortcut: a zero step would make q zero and the division below meaningless.
  if (r.step == 0) return;
  // The lattice's offset: the fractional parts of index times the golden ratio.
  const double offset = std::fmod(index * 0.6180339887498949, 1.0);
  const double q = r.step * sd;
  // For step 0.3, sd 1 and index 1, v = 0.5 goes to round(1.667 + 0.618) = 2 and back to (2 -
  // 0.618) * 0.3 = 0.415. A value moves by at most half a step.
  for (double& v : x)
    v = (std::round(v / q + offset) - offset) * q;
}

// Callers compare the returned p-value with 0.05 and 0.01 themselves, so one call serves both
// rates although alpha is fixed here.
modesplit::detail::LevelTestResult test_of(const std::vector<double>& x, modesplit::Ties ties) {
  modesplit::detail::LevelTestOptions o = {};
  o.alpha = 0.05;
  o.null = &modesplit::detail::kNullDistributions[0];
  o.minsize = modesplit::kDefaultMinSize;
  o.ties = ties;
  return modesplit::detail::level_test(static_cast<int>(x.size()), x.data(), o);
}

int samples_at(const Options& o, int n) {
  return n >= kLargeN ? o.samples_large : o.samples;
}

// Takes a rate rather than a count, so that rate_cell can ask for the error at the nominal level
// instead of the observed rate.
double se(double rate, long total) {
  return total > 0 ? std::sqrt(rate * (1 - rate) / total) : 0;
}

// Runs task(k) for k in [0, count) on the study's threads.
template <class Task>
void for_each_sample(long count, const Options& o, const Task& task) {
  // The tasks capture their caller's locals by reference and the counters are read straight
  // afterwards, so this must not return before the last task is done.
  modesplit::detail::parallel_for(static_cast<int>(count), o.threads,
                                  [&](int k) { task(static_cast<long>(k)); });
}

std::string rate_cell(long hits, long total, double level) {
  const double r = total > 0 ? static_cast<double>(hits) / total : 0;
  std::string text = fixed(r, 4);
  // At level 0.05 with 10000 samples the standard error is 0.0022, so the star appears above
  // 0.0544.
  if (r > level + 2 * se(level, total)) text += " *";
  return text;
}

// The rest of a table's header after its two leading columns: a column for
// each name, and the rule beneath.
void header_columns(std::ostream& md, const std::vector<std::string>& names) {
  // The caller has already written the first two header cells and the bar that closes them; each
  // name adds one cell here and one to the rule.
  for (const std::string& name : names)
    md << " " << name << " |";
  md << "\n|---|---|";
  for (std::size_t k = 0; k < names.size(); k++)
    md << "---|";
  md << "\n";
}

template <std::size_t K>
std::vector<std::string> names_of(const Rounding (&roundings)[K]) {
  std::vector<std::string> names;
  for (const Rounding& r : roundings)
    names.push_back(r.name);
  return names;
}

}  // namespace

// Writes the four tables in order and returns the run time in seconds. The output directory must
// exist already, as opening a stream does not create it.
double run_ties_study(const Options& o) {
  const auto start = std::chrono::steady_clock::now();
  std::ofstream md(o.out_dir + "/ties.md"), tsv(o.out_dir + "/ties.tsv");
  // Checked before any sampling, so an unwritable directory fails at once and not after a long
  // run.
  if (!md || !tsv) throw std::runtime_error("cannot write into " + o.out_dir);
  tsv << "table\tdistribution\trounding\tn\tsamples\tcount05\tcount01\tother05\tother01\n";

  // --- The level ---------------------------------------------------------
  const std::vector<Distribution> families = unimodal_distributions();
  md << "### The level of rounded samples, ties spread\n\n"
     << "The rate of p <= 0.05 and of p <= 0.01 (`*`: above the level by more than two "
        "standard errors); in brackets the rate at 0.05 with the ties kept, to N = 10^4. "
        "Samples per cell: "
     << o.samples << " (" << o.samples_large << " at N >= " << n_text(kLargeN) << ").\n\n";
  md << "| family | rounding |";
  std::vector<std::string> size_names;
  for (int n : o.sizes)
    size_names.push_back("N = " + n_text(n));
  header_columns(md, size_names);
  for (const Distribution& d : families) {
    for (const Rounding& r : kLevelRoundings) {
      md << "| " << d.name << " | " << r.name << " |";
      for (int n : o.sizes) {
        const int total = samples_at(o, n);
        const bool with_kept = n <= 10000;
        // New counters for each cell. Kept counts stay 0 above N = 10^4, where the kept test is
        // not run, and those zeros still reach ties.tsv.
        std::atomic<long> spread05{0}, spread01{0}, kept05{0}, kept01{0};
        for_each_sample(total, o, [&](long i) {
          std::vector<double> x;
          // Neither the seed nor the index depends on the rounding, so the rows of one family at
          // one N round the same underlying samples.
          fill_sample(d, n, static_cast<int>(i), o.seed, x);
          round_sample(x, r, family_sd(d), static_cast<int>(i));
          const auto s = test_of(x, modesplit::Ties::kSpread);
          spread05 += s.pvalue <= 0.05;
          spread01 += s.pvalue <= 0.01;
          if (with_kept) {
            const auto k = test_of(x, modesplit::Ties::kKeep);
            kept05 += k.pvalue <= 0.05;
            kept01 += k.pvalue <= 0.01;
          }
        });
        md << " " << rate_cell(spread05, total, 0.05) << ", " << rate_cell(spread01, total, 0.01);
        if (with_kept) md << " (" << fixed(static_cast<double>(kept05) / total, 2) << ")";
        md << " |";
        tsv << "level\t" << d.name << "\t" << r.name << "\t" << n << "\t" << total << "\t"
            << spread05 << "\t" << spread01 << "\t" << kept05 << "\t" << kept01 << "\n";
      }
      md << "\n";
      // Pushes the finished row out, so that a run stopped midway leaves it in the file.
      md.flush();
    }
  }
  std::fprintf(stderr, "modesplit_calibrate --ties: the level in %.0f s\n",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

  // --- Power -----------------------------------------------------------------
  md << "\n### Power on rounded two-group mixtures, ties spread\n\n"
     << "The rate of p <= 0.05 of the same samples, not rounded and rounded to a fraction of "
        "the components' standard deviation; in brackets the rounded rate less the unrounded "
        "one, in points, and its paired standard error. Samples per cell: "
     << o.samples << ".\n\n| mixture | N |";
  header_columns(md, names_of(kPowerRoundings));
  for (const Distribution& d : mixture_distributions()) {
    for (int n : o.power_sizes) {
      const int total = samples_at(o, n);
      constexpr int kR = static_cast<int>(std::size(kPowerRoundings));
      // One counter per rounding. Atomics can be neither copied nor moved, so the vectors get
      // their final size here and cannot grow.
      std::vector<std::atomic<long>> hits(kR), hits01(kR), gained(kR), lost(kR);
      for_each_sample(total, o, [&](long i) {
        std::vector<double> x, y;
        fill_sample(d, n, static_cast<int>(i), o.seed, x);
        bool plain = false;
        for (int k = 0; k < kR; k++) {
          // x stays unrounded, so each rounding starts from the original draw and not from the
          // previous rounding's result.
          y = x;
          // The components have standard deviation 1, so the step is relative to one component and
          // not to the whole mixture.
          round_sample(y, kPowerRoundings[k], 1, static_cast<int>(i));
          const auto s = test_of(y, modesplit::Ties::kSpread);
          const bool reject = s.pvalue <= 0.05;
          // The unrounded entry must stay first in kPowerRoundings: its outcome is the reference
          // for the later ones.
          if (k == 0) plain = reject;
          hits[k] += reject;
          hits01[k] += s.pvalue <= 0.01;
          // gained counts samples rejected only when rounded, lost those rejected only when not;
          // pairs that agree add to neither.
          gained[k] += reject && !plain;
          lost[k] += plain && !reject;
        }
      });
      md << "| " << d.name << " | " << n_text(n) << " |";
      for (int k = 0; k < kR; k++) {
        const double p = static_cast<double>(hits[k]) / total;
        md << " " << fixed(100 * p, 1);
        if (k > 0) {
          const double diff = static_cast<double>(gained[k] - lost[k]) / total;
          const double discordant = static_cast<double>(gained[k] + lost[k]) / total;
          // Paired error from the discordant samples: with 1000 samples, 30 gained and 10 lost,
          // diff is 0.02, discordant is 0.04 and the cell shows +2.0 ± 0.6. The max keeps a tiny
          // negative from floating-point rounding out of the root.
          const double paired_se = std::sqrt(std::max(0.0, discordant - diff * diff) / total);
          md << " (" << (diff >= 0 ? "+" : "") << fixed(100 * diff, 1) << " ± "
             << fixed(100 * paired_se, 1) << ")";
        }
        md << " |";
        // In the power rows the columns other05 and other01 hold gained and lost.
        tsv << "power\t" << d.name << "\t" << kPowerRoundings[k].name << "\t" << n << "\t" << total
            << "\t" << hits[k] << "\t" << hits01[k] << "\t" << gained[k] << "\t" << lost[k] << "\n";
      }
      md << "\n";
      md.flush();
    }
  }
  std::fprintf(stderr, "modesplit_calibrate --ties: power by %.0f s\n",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

  // --- Every mode --------------------------------------------------------
  md << "\n### The split into modes of rounded samples\n\n"
     << "Unimodal families: the fraction of samples split into more than one part at level "
        "0.05, ties spread; with the ties kept, that fraction, the mean count of parts, and the "
        "splits of samples with ties that went without a warning (N = 1000 only). Samples per "
        "cell: "
     << o.samples / 4 << ".\n\n"
     << "| family | rounding | N | spread: split | kept: split | kept: mean parts | kept: "
        "unwarned |\n|---|---|---|---|---|---|---|\n";
  const Rounding mode_roundings[] = {
      {"not rounded", 0}, {"0.1 sd", 0.1}, {"0.3 sd", 0.3}, {"1 sd", 1}};
  for (const Distribution& d : families) {
    for (const Rounding& r : mode_roundings) {
      for (int n : {1000, 10000}) {
        const int total = o.samples / 4;
        std::atomic<long> split{0}, kept_split{0}, kept_parts{0}, unwarned{0};
        for_each_sample(total, o, [&](long i) {
          std::vector<double> x;
          fill_sample(d, n, static_cast<int>(i), o.seed, x);
          round_sample(x, r, family_sd(d), static_cast<int>(i));
          modesplit::Modes m;
          split += modesplit::modesplit_modes(n, &m, x.data(), 0.05) > 0;
          // Kept ties split a sample of 10^4 into thousands of parts, each
          // tested: that costs minutes per cell, and says no more.
          if (n > 1000) return;
          modesplit::Modes k;
          const int cuts =
              modesplit::modesplit_modes(n, &k, x.data(), 0.05, modesplit::Null::kUniform,
                                         modesplit::kDefaultMinSize, 0, modesplit::Ties::kKeep);
          kept_split += cuts > 0;
          // An uncut sample counts as one part, so n cuts make n + 1 parts.
          kept_parts += cuts + 1;
          // A sample with ties that the split cut, with no warning.
          std::vector<double> sorted = x;
          // Sorting a copy brings equal values together, so one pass over neighbours finds any
          // tie.
          std::sort(sorted.begin(), sorted.end());
          const bool tied = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
          unwarned += tied && cuts > 0 && k.tied_cuts == 0;
        });
        md << "| " << d.name << " | " << r.name << " | " << n_text(n) << " | "
           << fixed(static_cast<double>(split) / total, 4) << " | ";
        if (n > 1000)
          md << "| | |\n";
        else
          md << fixed(static_cast<double>(kept_split) / total, 4) << " | "
             << fixed(static_cast<double>(kept_parts) / total, 1) << " | " << unwarned << " |\n";
        // In these rows the four count columns hold split, kept split, kept parts and unwarned; at
        // N = 10^4 the last three are 0 because they were not measured.
        tsv << "modes\t" << d.name << "\t" << r.name << "\t" << n << "\t" << total << "\t" << split
            << "\t" << kept_split << "\t" << kept_parts << "\t" << unwarned << "\n";
      }
    }
    md.flush();
  }
  md << "\nMixtures of k normal components of equal weight d standard deviations apart: the mean "
        "count of parts and the fraction with exactly k, not rounded and rounded (ties "
        "spread), the same samples; N = 1000.\n\n| k | d |";
  header_columns(md, names_of(mode_roundings));
  // Relies on unimodal_distributions() listing the normal first.
  const Distribution normal = families[0];
  for (int groups : {2, 3}) {
    for (double d : {4.0, 6.0}) {
      const int total = o.samples / 4;
      // Must equal the number of entries in mode_roundings, from which the header takes its
      // columns.
      constexpr int kR = 4;
      std::vector<std::atomic<long>> parts(kR), right(kR);
      for_each_sample(total, o, [&](long i) {
        std::vector<double> x, y;
        // The index shift gives two and three groups separate draws, starting at 2000000 and
        // 3000000, away from the low indices used by the table above. Both distances d reuse the
        // same normals.
        fill_sample(normal, 1000, static_cast<int>(i) + 1000000 * groups, o.seed, x);
        // Values are dealt to the groups in turn: for three groups and d = 4 the means are 0, 4
        // and 8, with 334, 333 and 333 values.
        for (std::size_t j = 0; j < x.size(); j++)
          x[j] += d * static_cast<double>(j % static_cast<std::size_t>(groups));
        for (int k = 0; k < kR; k++) {
          y = x;
          round_sample(y, mode_roundings[k], 1, static_cast<int>(i));
          modesplit::Modes m;
          const int cuts = modesplit::modesplit_modes(1000, &m, y.data(), 0.05);
          parts[k] += cuts + 1;
          right[k] += cuts + 1 == groups;
        }
      });
      md << "| " << groups << " | " << fixed(d, 0) << " |";
      for (int k = 0; k < kR; k++)
        md << " " << fixed(static_cast<double>(parts[k]) / total, 3) << " ("
           << fixed(static_cast<double>(right[k]) / total, 3) << ") |";
      md << "\n";
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  md << "\nRun time: " << fixed(seconds, 0) << " s on " << o.threads << " threads, seed " << o.seed
     << ".\n";
  return seconds;
}

}  // namespace calibration

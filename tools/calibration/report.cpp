/*
 * Writes the study's results as Markdown sections in tables.md and as tab-separated files beside
 * it. write_report opens the Markdown output and hands it to one section writer after another, so
 * the order of its calls is the order of the sections; each tab-separated file is opened and
 * closed by the function that fills it. Most figures come from counts already held in the cells,
 * but the threshold summaries and the fixed tied samples are computed here. The dip test's
 * sections and columns need dip_p to be filled before the report starts.
 */
#include "report.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "dip_test.h"
#include "modesplit/modesplit.h"
#include "modesplit/significance.h"
#include "sampling.h"
#include "text.h"

namespace calibration {

namespace {

// Owns one open file. A writer has to end with close(), which turns any write error into an
// exception; the destructor closes silently and serves the case where an exception unwinds past an
// open file.
class Output {
 public:
  explicit Output(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "w")) {
    if (!file_) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() {
    if (file_) std::fclose(file_);
  }
  // Member function: `this` is argument 1, the format argument 2.
  __attribute__((format(printf, 2, 3))) void print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(file_, format, args);
    va_end(args);
  }
  // The text is written as it stands, so a percent sign appears once in strings passed here, but
  // must be doubled in the formats given to print().
  void put(const std::string& text) { std::fputs(text.c_str(), file_); }
  void close() {
    // print() and put() ignore their results, so earlier failures are collected here from the
    // stream's error flag. It has to be read before fclose, after which the stream no longer
    // exists.
    const bool ok = !std::ferror(file_);
    // fclose stands first in the condition so that it runs whatever ok says; it also flushes, and
    // can be the first call to meet a full disk.
    if (std::fclose(file_) != 0 || !ok) {
      // Cleared before the throw, or the destructor would close the same stream again.
      file_ = nullptr;
      throw std::runtime_error("cannot write " + path_);
    }
    file_ = nullptr;
  }

 private:
  std::string path_;
  FILE* file_;
};

// An index of kGridCount means that no threshold of the grid was enough. Index 0 gives "0.50", and
// an index past the end gives "> 3.00".
std::string threshold_text(int i) {
  return i < kGridCount ? fixed(grid_threshold(i), 2)
                        : "> " + fixed(grid_threshold(kGridHigh - kGridLow), 2);
}

// The counts become a percentage without its sign: 30 hits of 2000 give "1.5".
std::string percent(long hits, long total, int decimals = 1) {
  return fixed(100 * rate(hits, total), decimals);
}

// A share of the cuts: "-" when there were none to share.
std::string share_of_cuts(long hits, long cuts) {
  // Without cuts the share has no denominator, and "-" keeps that case apart from a true share of
  // 0 %.
  return cuts > 0 ? percent(hits, cuts) : "-";
}

std::string percent_se(long hits, long total) {
  return percent(hits, total, 2) + " ± " + fixed(100 * std_error(hits, total), 2);
}

// Every threshold of the grid, for the unimodal and the rounded samples.
void write_false_cut_tsv(const Study& study, const std::string& dir) {
  Output tsv(dir + "/false_cut.tsv");
  tsv.put("distribution\tN\tthreshold\tsamples\tcuts\trate\tse\n");
  // The list holds pointers because a braced list of the vectors themselves would copy every cell.
  for (const std::vector<Cell>* group : {&study.null_cells, &study.rounded_cells}) {
    for (const Cell& c : *group) {
      for (int i = 0; i < kGridCount; ++i) {
        const int cuts = c.cuts_at(i);
        tsv.print("%s\t%d\t%.2f\t%d\t%d\t%.6f\t%.6f\n", c.dist->name.c_str(), c.n,
                  grid_threshold(i), c.samples(), cuts, rate(cuts, c.samples()),
                  std_error(cuts, c.samples()));
      }
    }
  }
  tsv.close();
}

// One table per unimodal distribution, on the coarse grid.
void write_false_cut_tables(Output& md, const Study& study, const std::vector<int>& sizes) {
  md.put("## False-cut rate of unimodal samples\n\n");
  for (const Distribution& d : study.unimodal) {
    md.print("**%s**: false-cut rate in %%, ± one standard error\n\n| threshold |", d.name.c_str());
    for (int n : sizes)
      md.print(" N = %s |", n_text(n).c_str());
    md.put("\n|---|");
    // The separator row needs as many cells as the header: the threshold column written above,
    // then one per size.
    for (size_t k = 0; k < sizes.size(); ++k)
      md.put("---|");
    md.put("\n");
    // The labels carry one decimal, so kCoarseStep has to keep the thresholds on whole tenths;
    // otherwise neighbouring rows could show the same label.
    for (int i = 0; i < kGridCount; i += kCoarseStep) {
      md.print("| %.1f |", grid_threshold(i));
      for (int n : sizes) {
        const Cell& c = find_cell(study.null_cells, d, n);
        md.print(" %s |", percent_se(c.cuts_at(i), c.samples()).c_str());
      }
      md.put("\n");
    }
    md.put("\n");
  }
}

// Fills the Markdown table and safe.tsv in the same pass, so both show the same thresholds. The
// file gets one row per distribution and, after them, a row named "safe" for each N and level.
void write_safe_thresholds(Output& md, const Study& study, const std::vector<SafeThresholds>& safe,
                           const Options& o) {
  Output safe_tsv(o.out_dir + "/safe.tsv");
  safe_tsv.put("N\tlevel\tdistribution\tthreshold\trate\tse\n");
  md.put(
      "## Thresholds that hold the false-cut rate to 5 % and 1 %\n\n"
      "The smallest threshold of the grid 0.50, 0.51, ..., 3.00 whose estimated false-cut rate "
      "is at most the level; the last column is the largest over the distributions.\n\n");
  for (int l = 0; l < kLevelCount; ++l) {
    md.print("**%s %%**\n\n| N |", fixed(kLevels[l] * 100, 0).c_str());
    for (const Distribution& d : study.unimodal)
      md.print(" %s |", d.name.c_str());
    md.put(" safe |\n|---|");
    // The <= adds one cell for the "safe" column: with 4 distributions the loop writes 5 cells,
    // which with the N column makes 6.
    for (size_t k = 0; k <= study.unimodal.size(); ++k)
      md.put("---|");
    md.put("\n");
    for (int n : o.sizes) {
      md.print("| %s |", n_text(n).c_str());
      for (const Distribution& d : study.unimodal) {
        const Cell& c = find_cell(study.null_cells, d, n);
        const int i = safe_index(c, kLevels[l]);
        md.print(" %s |", threshold_text(i).c_str());
        // i can be kGridCount, which is not an index of the grid. The row then carries zero cuts
        // beside "> 3.00", and its rate is no measured value.
        const int cuts = i < kGridCount ? c.cuts_at(i) : 0;
        safe_tsv.print("%d\t%.2f\t%s\t%s\t%.6f\t%.6f\n", n, kLevels[l], d.name.c_str(),
                       threshold_text(i).c_str(), rate(cuts, c.samples()),
                       std_error(cuts, c.samples()));
      }
      // A larger index is a larger threshold, so the stored index is the strictest one that a
      // distribution asked for at this N.
      const int largest = safe_at(safe, n).index[l];
      md.print(" **%s** |\n", threshold_text(largest).c_str());
      // The two empty fields keep the row at six columns; a threshold taken over several
      // distributions has no single rate or error.
      safe_tsv.print("%d\t%.2f\tsafe\t%s\t\t\n", n, kLevels[l], threshold_text(largest).c_str());
    }
    md.put("\n");
  }
  safe_tsv.close();
}

// Power on the mixtures at each level, as modesplit_test gives it (a cut
// where the p-value is at most the level, under each null), and the dip test
// beside it.
void write_power(Output& md, const Study& study, const Options& o) {
  const bool have_dip = !o.dip_script.empty();
  Output power_tsv(o.out_dir + "/power.tsv");
  power_tsv.put(
      "N\tseparation\tshare\tlevel\tthreshold\tsamples\tcuts\tpower\tse\tbetween_means\tdip_"
      "rejections\tdip_power\tdip_se\tconservative_threshold\tconservative_cuts\tconservative_"
      "power\n");
  md.put(
      "## Power on two-group normal mixtures\n\n"
      "Components N(0, 1) and N(d, 1), each value from the first with the given share. "
      "modesplit_test at the level: a cut where p <= level, under the uniform null (at the "
      "threshold of its N and level, modesplit_threshold) and under the conservative one; "
      "\"between\" is the share of the uniform null's cuts that fall between the two means "
      "(0 < cut < d).");
  if (have_dip) md.put(" The dip test rejects at p <= level, on the same samples.");
  md.put("\n\n| N | d | shares |");
  for (double level : kLevels) {
    const std::string p = fixed(level * 100, 0);
    md.print(" threshold (%s %%) | p <= %s %% | between | conservative |", p.c_str(), p.c_str());
    if (have_dip) md.print(" dip %s %% |", p.c_str());
  }
  md.put("\n|---|---|---|");
  // The number of cells per level must match the header loop above: four, or five with the dip
  // test. Two levels with the dip test give 3 + 2 * 5 = 13 columns.
  for (int l = 0; l < kLevelCount; ++l)
    md.put(have_dip ? "---|---|---|---|---|" : "---|---|---|---|");
  md.put("\n");
  for (int n : o.power_sizes) {
    for (const Distribution& d : study.mixtures) {
      const Cell& c = find_cell(study.mixture_cells, d, n);
      // For a mixture, a is the distance between the means and b the first component's share as a
      // fraction, so b = 0.3 prints as "30/70".
      md.print("| %s | %s | %s |", n_text(n).c_str(), fixed(d.a, 0).c_str(),
               (fixed(d.b * 100, 0) + "/" + fixed(100 - d.b * 100, 0)).c_str());
      for (int l = 0; l < kLevelCount; ++l) {
        // This threshold is computed for N and the level and need not lie on the grid, so the cuts
        // are counted by summarize_cuts and not looked up with cuts_at.
        const double threshold = modesplit::modesplit_threshold(n, kLevels[l]);
        const double conservative_threshold =
            modesplit::modesplit_threshold(n, kLevels[l], modesplit::Null::kConservative);
        // Both summaries use the same cell, so the two powers differ through the threshold alone
        // and not through chance in the samples.
        const CutSummary s = summarize_cuts(c, threshold, o);
        const CutSummary sc = summarize_cuts(c, conservative_threshold, o);
        md.print(" %s | %s | %s | %s |", fixed(threshold, 2).c_str(),
                 percent(s.cuts, c.samples()).c_str(),
                 share_of_cuts(s.between_means, s.cuts).c_str(),
                 percent(sc.cuts, c.samples()).c_str());
        // Without a dip script dip_p is not filled. The Markdown table then drops its dip column,
        // while power.tsv keeps all 16 columns and writes zeros in the dip ones.
        const long dip = have_dip ? dip_rejections(c, kLevels[l]) : 0;
        if (have_dip) md.print(" %s |", percent(dip, c.samples()).c_str());
        // %.17g has enough digits to read the thresholds back as exactly the same doubles. The
        // arguments must follow the order of the header row written above.
        power_tsv.print(
            "%d\t%g\t%g\t%.2f\t%.17g\t%d\t%ld\t%.6f\t%.6f\t%.6f\t%ld\t%.6f\t%.6f\t%.17g\t%ld\t%."
            "6f\n",
            n, d.a, d.b, kLevels[l], threshold, c.samples(), s.cuts, rate(s.cuts, c.samples()),
            std_error(s.cuts, c.samples()), rate(s.between_means, s.cuts), dip,
            rate(dip, c.samples()), std_error(dip, c.samples()), conservative_threshold, sc.cuts,
            rate(sc.cuts, c.samples()));
      }
      md.put("\n");
    }
  }
  md.put("\n");
  power_tsv.close();
}

// Called only when a dip script was given. The unimodal cells were sent to the script only at the
// --power-n sizes, so the table runs over those and not over all of --n.
void write_dip_on_unimodal(Output& md, const Study& study, const Options& o) {
  md.put(
      "## The dip test on the unimodal samples\n\n"
      "Rejection rate in % at p <= level, on the same samples as the false-cut tables.\n\n"
      "| distribution |");
  for (int n : o.power_sizes)
    md.print(" 5 %%, N = %s | 1 %%, N = %s |", n_text(n).c_str(), n_text(n).c_str());
  md.put("\n|---|");
  for (size_t k = 0; k < o.power_sizes.size(); ++k)
    md.put("---|---|");
  md.put("\n");
  for (const Distribution& d : study.unimodal) {
    md.print("| %s |", d.name.c_str());
    for (int n : o.power_sizes) {
      const Cell& c = find_cell(study.null_cells, d, n);
      // The header above names 5 % and 1 % in fixed text, so kLevels must keep those two values in
      // that order.
      for (double level : kLevels)
        md.print(" %s |", percent(dip_rejections(c, level), c.samples(), 2).c_str());
    }
    md.put("\n");
  }
  md.put("\n");
}

// One row per sample and N: a few fixed thresholds and the safe ones, since
// the full grid would say little more than "always" for most of them; then
// where the cuts fall at the safe thresholds of the 5 % level.
void write_rounded(Output& md, const Study& study, const std::vector<SafeThresholds>& safe,
                   const Options& o) {
  md.put(
      "## Rounded normal data\n\n"
      "z standard normal; round() halves away from zero, as MATLAB's; U(a,b) a jitter uniform "
      "on (a, b). False-cut rate in %, ± one standard error.\n\n"
      "| sample | N | 1.0 | 1.5 | 2.0 | 3.0 | safe 5 % | safe 1 % |\n"
      "|---|---|---|---|---|---|---|---|\n");
  for (const Distribution& d : study.rounded) {
    for (int n : o.power_sizes) {
      const Cell& c = find_cell(study.rounded_cells, d, n);
      md.print("| %s | %s |", d.name.c_str(), n_text(n).c_str());
      // These are thresholds in hundredths, turned into grid indices: on a grid that starts at
      // 0.50, 150 stands for 1.50 and has index 100. They have to match the fixed column titles
      // above.
      for (int k : {100, 150, 200, 300})
        md.print(" %s |", percent_se(c.cuts_at(k - kGridLow), c.samples()).c_str());
      for (int l = 0; l < kLevelCount; ++l) {
        const int i = safe_at(safe, n).index[l];
        // A safe threshold beyond the grid has no counted cuts, so the cell stays blank but the
        // column remains.
        md.print(" %s |", i < kGridCount ? percent_se(c.cuts_at(i), c.samples()).c_str() : "");
      }
      md.put("\n");
    }
  }
  md.put("\n");
  md.put(
      "At the safe thresholds (5 % level), where the cuts fall: \"at a value\" is the share of "
      "the cuts equal to a value of the sample, \"at min/max\" equal to its smallest or largest "
      "value, \"at 0\" equal to 0 (which MATLAB's result cannot tell from no cut).\n\n"
      "| sample | N | threshold | cut | at a value | at min/max | at 0 |\n"
      "|---|---|---|---|---|---|---|\n");
  Output ties_tsv(o.out_dir + "/ties.tsv");
  ties_tsv.put("distribution\tN\tthreshold\tsamples\tcuts\tat_value\tat_extreme\tat_zero\n");
  for (const Distribution& d : study.rounded) {
    for (int n : o.power_sizes) {
      const Cell& c = find_cell(study.rounded_cells, d, n);
      // Index 0 is the 5 % level, as the text above the table says; reordering kLevels would
      // change what these rows show.
      const int i = safe_at(safe, n).index[0];
      // With no threshold on the grid that holds the level there is nothing to evaluate, so this N
      // gets no row in either output.
      if (i >= kGridCount) continue;
      // The cells' counts per threshold do not tell where a cut fell, so the cell is evaluated
      // again at this one threshold.
      const CutSummary s = summarize_cuts(c, grid_threshold(i), o);
      md.print("| %s | %s | %.2f | %s | %s | %s | %s |\n", d.name.c_str(), n_text(n).c_str(),
               grid_threshold(i), percent(s.cuts, s.samples).c_str(),
               share_of_cuts(s.at_value, s.cuts).c_str(),
               share_of_cuts(s.at_extreme, s.cuts).c_str(),
               share_of_cuts(s.at_zero, s.cuts).c_str());
      ties_tsv.print("%s\t%d\t%.2f\t%ld\t%ld\t%ld\t%ld\t%ld\n", d.name.c_str(), n,
                     grid_threshold(i), s.samples, s.cuts, s.at_value, s.at_extreme, s.at_zero);
    }
  }
  md.put("\n");
  ties_tsv.close();
}

// A few fixed tied samples, and sample 0 at N = 1000 of round(z*2).
void write_tie_examples(Output& md, const Study& study, const Options& o) {
  // Picks the rounded distribution with a = 2 and b = 0, which is round(z*2) without jitter.
  // study.rounded must contain it, because the iterator is dereferenced below.
  const auto coarse = std::find_if(
      study.rounded.begin(), study.rounded.end(),
      [](const Distribution& d) { return d.kind == Kind::kRounded && d.a == 2 && d.b == 0; });
  struct Example {
    std::string name;
    std::vector<double> x;
  };
  std::vector<Example> examples;
  for (int n : {8, 16, 100, 1000, 100000})
    examples.push_back(
        {"constant, N = " + n_text(n), std::vector<double>(static_cast<size_t>(n), 1.0)});
  examples.push_back({"1 1 1 1 2 2 2 2", {1, 1, 1, 1, 2, 2, 2, 2}});
  {
    std::vector<double> x(50, 1.0);
    x.insert(x.end(), 50, 2.0);
    examples.push_back({"50 ones, 50 twos", x});
  }
  {
    std::vector<double> x;
    for (int v = 1; v <= 10; ++v)
      x.insert(x.end(), 10, v);
    examples.push_back({"1..10, ten of each", x});
  }
  {
    std::vector<double> x;
    // The same seed, N and index give the same values as in the simulation, so this example is one
    // of the samples behind the tables above.
    fill_sample(*coarse, 1000, 0, o.seed, x);
    examples.push_back({coarse->name + ", N = 1000, sample 0", x});
  }
  md.put("## Fixed tied samples\n\n");
  Output tsv(o.out_dir + "/tie_examples.tsv");
  md.put(
      "The cut at thresholds 1 and 3 (\"none\": no cut), how many values lie below, at and above "
      "the cut at threshold 1, and the sorted positions (1-based) of the values equal to it.\n\n"
      "| sample | largest threshold that cuts | cut at 1 | cut at 3 | values < cut | = cut | > cut "
      "| "
      "positions of = cut | min, max |\n"
      "|---|---|---|---|---|---|---|---|---|\n");
  tsv.put("sample\tlargest_threshold\tcut_at_1\tcut_at_3\tbelow\tequal\tabove\n");
  for (const Example& e : examples) {
    const int n = static_cast<int>(e.x.size());
    const double largest = largest_cut_threshold(e.x);
    double cut = 0, cut3 = 0;
    const int found = modesplit::modesplit(n, &cut, e.x.data(), 1.0);
    const int found3 = modesplit::modesplit(n, &cut3, e.x.data(), 3.0);
    long below = 0, equal = 0, above = 0;
    for (double v : e.x)
      (v < cut ? below : v == cut ? equal : above)++;
    const std::string cut_text = found ? fixed(cut, 2) : "none";
    const std::string cut3_text = found3 ? fixed(cut3, 2) : "none";
    // In sorted order the values equal to the cut follow directly after the smaller ones: below =
    // 4 and equal = 3 give "5 to 7". The text is empty when no value equals the cut.
    const std::string positions =
        equal > 0 ? std::to_string(below + 1) + " to " + std::to_string(below + equal) : "";
    const auto range = std::minmax_element(e.x.begin(), e.x.end());
    md.print("| %s | %.4f | %s | %s | %ld | %ld | %ld | %s | %g, %g |\n", e.name.c_str(), largest,
             cut_text.c_str(), cut3_text.c_str(), below, equal, above, positions.c_str(),
             *range.first, *range.second);
    tsv.print("%s\t%.6f\t%s\t%s\t%ld\t%ld\t%ld\n", e.name.c_str(), largest, cut_text.c_str(),
              cut3_text.c_str(), below, equal, above);
  }
  md.put("\n");
  tsv.close();
}

}  // namespace

// start is taken by the caller before the simulation, so the returned seconds cover the whole run
// and not just the report. The caller prints them.
double write_report(const Study& study, const std::vector<SafeThresholds>& safe, const Options& o,
                    std::chrono::steady_clock::time_point start) {
  Output md(o.out_dir + "/tables.md");
  // The width of uint64_t is fixed but its underlying type differs between platforms, so the cast
  // makes the argument match %llu.
  md.print("Seed %llu; %d samples per distribution and N (%d at N >= %s).\n\n",
           static_cast<unsigned long long>(o.seed), o.samples, o.samples_large,
           n_text(kLargeN).c_str());
  write_false_cut_tsv(study, o.out_dir);
  write_false_cut_tables(md, study, o.sizes);
  write_safe_thresholds(md, study, safe, o);
  write_power(md, study, o);
  if (!o.dip_script.empty()) write_dip_on_unimodal(md, study, o);
  write_rounded(md, study, safe, o);
  write_tie_examples(md, study, o);

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  md.print("Run time: %.0f s with %d threads.\n", seconds, o.threads);
  // Closed last, so a failed write in any section surfaces as an exception before the caller can
  // announce the tables.
  md.close();
  return seconds;
}

}  // namespace calibration

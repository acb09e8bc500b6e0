// The R front end over the C++ libraries. The R functions (R/modesplit.R)
// check and convert their arguments and carry the documentation; these
// functions take checked values, call the libraries and hand back new R
// objects. No numerics of their own.
//
// Many samples run on the library's threads. Only the calling thread touches
// R: it takes every sample's pointer and length before the threads start,
// watches them meanwhile (asking R whether the user interrupted), and makes
// the R results once they are joined. Nothing of R runs on another thread.
#include <Rcpp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mda/mda.h"
#include "mda/mda_io.h"
#include "modesplit/cancel.h"
#include "modesplit/level_test_detail.h"
#include "modesplit/modes.h"
#include "modesplit/modesplit.h"
#include "modesplit/significance.h"
#include "modesplit/thread_pool_detail.h"
#include "modesplit/ties.h"

namespace {

using modesplit::detail::LevelTestOptions;
using modesplit::detail::LevelTestResult;

// A sample as the library reads it: R's own doubles, read in place.
struct Sample {
  const double* data;
  int count;
};

Sample as_sample(const Rcpp::NumericVector& x) {
  return Sample{x.begin(), static_cast<int>(x.size())};
}

// The samples of a list of double vectors (R/modesplit.R converts and checks
// them), kept alive by the list the caller holds.
std::vector<Sample> as_samples(const Rcpp::List& samples) {
  std::vector<Sample> out;
  out.reserve(static_cast<std::size_t>(samples.size()));
  for (R_xlen_t i = 0; i < samples.size(); i++) {
    SEXP s = samples[i];
    out.push_back(Sample{REAL(s), static_cast<int>(Rf_xlength(s))});
  }
  return out;
}

// R_CheckUserInterrupt jumps out of the function that calls it; run inside
// R_ToplevelExec, the jump ends there and only says that it happened.
void check_interrupt(void*) {
  R_CheckUserInterrupt();
}

bool interrupt_pending() {
  return R_ToplevelExec(check_interrupt, nullptr) == FALSE;
}

// Runs task(0, cancel), ..., task(count - 1, cancel) on `workers` threads of
// their own while this thread watches for a user interrupt between pauses; on
// one, the threads take no more tasks and `cancel` is requested, which the
// long tasks look at as they go (cancel.h), and the interrupt is raised here
// once they are joined. A task's exception (std::bad_alloc) reaches R as an
// error.
template <class Task>
void run_on_threads(std::size_t count, int workers, const Task& task) {
  if (count == 0) return;
  modesplit::Cancel cancel;
  bool interrupted = false;
  try {
    modesplit::detail::parallel_for_watched(
        count, workers, [&task, &cancel](std::size_t i) { task(i, &cancel); },
        [&interrupted, &cancel] {
          interrupted = interrupt_pending();
          if (interrupted) cancel.request();
          return interrupted;
        });
  } catch (const modesplit::Cancelled&) {
    if (!interrupted) throw;
  }
  if (interrupted) throw Rcpp::internal::InterruptedException();
}

// Runs work(cancel) on a thread of its own while this thread watches for a
// user interrupt, which cancels it; the interrupt is raised here once the
// work has stopped. For the long calls on one sample (a simulated p-value, a
// large split into modes), which stop between replicates and parts.
template <class Work>
void run_interruptible(const Work& work) {
  if (!modesplit::detail::run_cancellable(work, interrupt_pending))
    throw Rcpp::internal::InterruptedException();
}

const modesplit::detail::NullDistribution& null_named(const std::string& name) {
  const auto* null = modesplit::detail::find_null(name.c_str());
  if (null == nullptr) Rcpp::stop("internal: unknown null '%s'", name);
  return *null;
}

modesplit::Ties ties_named(const std::string& name) {
  const auto* treatment = modesplit::detail::find_ties(name.c_str());
  if (treatment == nullptr) Rcpp::stop("internal: unknown ties treatment '%s'", name);
  return treatment->ties;
}

}  // namespace

// [[Rcpp::export(.null_names)]]
Rcpp::CharacterVector null_names() {
  Rcpp::CharacterVector names;
  for (const auto& null : modesplit::detail::kNullDistributions)
    names.push_back(null.name);
  return names;
}

// [[Rcpp::export(.ties_names)]]
Rcpp::CharacterVector ties_names() {
  Rcpp::CharacterVector names;
  for (const auto& treatment : modesplit::detail::kTiesTreatments)
    names.push_back(treatment.name);
  return names;
}

// [[Rcpp::export(.null_simulated)]]
Rcpp::LogicalVector null_simulated() {
  Rcpp::LogicalVector simulated;
  for (const auto& null : modesplit::detail::kNullDistributions)
    simulated.push_back(null.simulated);
  return simulated;
}

// [[Rcpp::export(.default_minsize)]]
int default_minsize() {
  return modesplit::kDefaultMinSize;
}

// [[Rcpp::export(.cut)]]
double cut(Rcpp::NumericVector x, double threshold, int minsize) {
  const Sample s = as_sample(x);
  double cut = 0;
  modesplit::modesplit(s.count, &cut, s.data, threshold, minsize);
  return cut;
}

// [[Rcpp::export(.cut_many)]]
Rcpp::NumericVector cut_many(Rcpp::List samples, double threshold, int minsize, int workers) {
  const std::vector<Sample> s = as_samples(samples);
  std::vector<double> cuts(s.size());
  run_on_threads(s.size(), workers, [&](std::size_t i, const modesplit::Cancel*) {
    modesplit::modesplit(s[i].count, &cuts[i], s[i].data, threshold, minsize);
  });
  return Rcpp::NumericVector(cuts.begin(), cuts.end());
}

namespace {

LevelTestOptions level_options(double alpha, const std::string& null, int minsize, int simulate,
                               double seed, bool refuse_nan, const std::string& ties, int threads) {
  LevelTestOptions o = {};
  o.alpha = alpha;
  o.null = &null_named(null);
  o.minsize = minsize;
  o.replicates = simulate;
  // R has no 64-bit integer: the seed comes as a double holding a whole
  // number in [0, 2^53].
  o.seed = static_cast<std::uint64_t>(seed);
  o.threads = threads;
  o.refuse_nan = refuse_nan;
  o.ties = ties_named(ties);
  return o;
}

}  // namespace

// One list per field, each with one entry per sample: statistic, p.value,
// cutpoint, threshold, reject, n, window, left_count, simulated, resolution,
// warn_of_ties, distinct, refused_nan, unchecked_n.
// [[Rcpp::export(.level_test_many)]]
Rcpp::List level_test_many(Rcpp::List samples, double alpha, std::string null, int minsize,
                           int simulate, double seed, bool refuse_nan, std::string ties,
                           int workers, int threads) {
  const std::vector<Sample> s = as_samples(samples);
  const LevelTestOptions o =
      level_options(alpha, null, minsize, simulate, seed, refuse_nan, ties, threads);
  std::vector<LevelTestResult> r(s.size());
  if (s.size() == 1 && o.replicates > 0) {
    // One sample's simulation takes the threads itself, and stops on an
    // interrupt between replicates.
    run_interruptible([&](const modesplit::Cancel& cancel) {
      LevelTestOptions with = o;
      with.cancel = &cancel;
      r[0] = modesplit::detail::level_test(s[0].count, s[0].data, with);
    });
  } else if (s.size() == 1) {
    r[0] = modesplit::detail::level_test(s[0].count, s[0].data, o);
  } else {
    run_on_threads(s.size(), workers, [&](std::size_t i, const modesplit::Cancel* cancel) {
      LevelTestOptions cancellable = o;
      cancellable.cancel = cancel;
      r[i] = modesplit::detail::level_test(s[i].count, s[i].data, cancellable);
    });
  }
  const R_xlen_t n = static_cast<R_xlen_t>(r.size());
  Rcpp::NumericVector statistic(n), pvalue(n), cutpoint(n), threshold(n), resolution(n);
  Rcpp::LogicalVector reject(n), simulated(n), warn_of_ties(n), refused_nan(n), unchecked_n(n);
  Rcpp::IntegerVector used(n), window(n), left_count(n), distinct(n);
  for (R_xlen_t i = 0; i < n; i++) {
    const LevelTestResult& t = r[static_cast<std::size_t>(i)];
    statistic[i] = t.statistic;
    pvalue[i] = t.pvalue;
    cutpoint[i] = t.cutpoint;
    threshold[i] = t.threshold;
    reject[i] = t.reject;
    used[i] = t.n;
    window[i] = t.window;
    left_count[i] = t.left_count;
    simulated[i] = t.simulated;
    resolution[i] = t.resolution;
    warn_of_ties[i] = modesplit::detail::warn_of_ties(t, o);
    distinct[i] = t.distinct;
    refused_nan[i] = t.refused_nan;
    unchecked_n[i] = t.unchecked_n;
  }
  return Rcpp::List::create(
      Rcpp::Named("statistic") = statistic, Rcpp::Named("p.value") = pvalue,
      Rcpp::Named("cutpoint") = cutpoint, Rcpp::Named("threshold") = threshold,
      Rcpp::Named("reject") = reject, Rcpp::Named("n") = used, Rcpp::Named("window") = window,
      Rcpp::Named("left_count") = left_count, Rcpp::Named("simulated") = simulated,
      Rcpp::Named("resolution") = resolution, Rcpp::Named("warn_of_ties") = warn_of_ties,
      Rcpp::Named("distinct") = distinct, Rcpp::Named("refused_nan") = refused_nan,
      Rcpp::Named("unchecked_n") = unchecked_n);
}

// The largest size at which the p-values were checked against fresh
// simulation; a test of more values warns.
// [[Rcpp::export(.checked_size)]]
int checked_size() {
  return modesplit::kPValueCheckedUpTo;
}

// [[Rcpp::export(.threshold)]]
double level_threshold(int n, double alpha, std::string null) {
  return modesplit::modesplit_threshold(n, alpha, null_named(null).null);
}

namespace {

struct ModesAnswer {
  modesplit::Modes modes;
  std::vector<int> labels;
};

Rcpp::List modes_list(const ModesAnswer& a) {
  const modesplit::Modes& m = a.modes;
  return Rcpp::List::create(
      Rcpp::Named("cutpoints") = Rcpp::NumericVector(m.cutpoints.begin(), m.cutpoints.end()),
      Rcpp::Named("labels") = Rcpp::IntegerVector(a.labels.begin(), a.labels.end()),
      Rcpp::Named("p.values") = Rcpp::NumericVector(m.pvalues.begin(), m.pvalues.end()),
      Rcpp::Named("statistics") = Rcpp::NumericVector(m.statistics.begin(), m.statistics.end()),
      Rcpp::Named("sizes") = Rcpp::IntegerVector(m.sizes.begin(), m.sizes.end()),
      Rcpp::Named("n") = m.used, Rcpp::Named("resolution") = m.resolution,
      Rcpp::Named("resolutions") = Rcpp::NumericVector(m.resolutions.begin(), m.resolutions.end()),
      Rcpp::Named("tied_cuts") = m.tied_cuts);
}

}  // namespace

// One list (cutpoints, labels, p.values, statistics, sizes, n, resolution,
// resolutions, tied_cuts) per sample.
// [[Rcpp::export(.modes_many)]]
Rcpp::List modes_many(Rcpp::List samples, double alpha, std::string null, int minsize,
                      int max_modes, std::string ties, int workers) {
  const std::vector<Sample> s = as_samples(samples);
  const modesplit::Null which = null_named(null).null;
  const modesplit::Ties treatment = ties_named(ties);
  std::vector<ModesAnswer> answers(s.size());
  const auto split = [&](std::size_t i, const modesplit::Cancel* cancel) {
    ModesAnswer& a = answers[i];
    modesplit::modesplit_modes(s[i].count, &a.modes, s[i].data, alpha, which, minsize, max_modes,
                               treatment, cancel);
    a.labels.resize(static_cast<std::size_t>(s[i].count));
    modesplit::modesplit_mode_labels(s[i].count, a.labels.data(), s[i].data, a.modes);
  };
  if (s.size() == 1 && s[0].count >= modesplit::detail::kCancellableModesSize) {
    // A large sample's split stops on an interrupt between its parts.
    run_interruptible([&](const modesplit::Cancel& cancel) { split(0, &cancel); });
  } else {
    run_on_threads(s.size(), workers, split);
  }
  Rcpp::List out(static_cast<R_xlen_t>(answers.size()));
  for (std::size_t i = 0; i < answers.size(); i++)
    out[static_cast<R_xlen_t>(i)] = modes_list(answers[i]);
  return out;
}

// The sample with its ties spread over their cells, in its own order, with
// the resolution as its attribute.
// [[Rcpp::export(.untie)]]
Rcpp::NumericVector untie(Rcpp::NumericVector x) {
  Rcpp::NumericVector untied(x.size());
  const double resolution =
      modesplit::modesplit_untie(static_cast<int>(x.size()), untied.begin(), x.begin());
  untied.attr("resolution") = resolution;
  return untied;
}

// --- Mda files -----------------------------------------------------------------

// [[Rcpp::export(.mda_types)]]
Rcpp::CharacterVector mda_types() {
  Rcpp::CharacterVector names;
  for (const auto& type : modesplit::kMdaTypes)
    names.push_back(type.name);
  return names;
}

// [[Rcpp::export(.mda_max_elements)]]
double mda_max_elements() {
  return static_cast<double>(modesplit::MDA_MAX_ELEMENTS);
}

// [[Rcpp::export(.mda_max_dims)]]
int mda_max_dims() {
  return modesplit::MDA_MAX_DIMS;
}

namespace {

// The reason for a status, with the path and what the call was: the words
// of the other front ends.
std::string mda_message(const char* what, const std::string& path, modesplit::MdaStatus status,
                        int os_error, const std::string& detail) {
  std::string message =
      std::string(what) + ": '" + path + "' " + modesplit::mdaStatusText(status) + detail;
  if (os_error != 0) message += std::string(" (") + std::strerror(os_error) + ")";
  return message;
}

std::string sizes_text(int count, const int* sizes) {
  std::string text;
  for (int k = 0; k < count; k++)
    text += (k ? "x" : "") + std::to_string(sizes[k]);
  return text;
}

}  // namespace

// The header of an Mda file: list(type = name, dim = sizes); an R error
// naming the path and the reason when the file is refused.
// [[Rcpp::export(.mda_info)]]
Rcpp::List mda_info(std::string path) {
  modesplit::MdaFileReader reader(path.c_str());
  const modesplit::MdaStatus status = reader.status();
  if (status != modesplit::MdaStatus::kOk && status != modesplit::MdaStatus::kTooLarge) {
    std::string detail;
    if (status == modesplit::MdaStatus::kNotRegularFile && reader.fileKind())
      detail = std::string(" (") + reader.fileKind() + ")";
    Rcpp::stop(mda_message("mda_info", path, status, reader.osError(), detail));
  }
  const char* type = modesplit::mdaTypeName(reader.dataType());
  return Rcpp::List::create(
      Rcpp::Named("type") = type ? type : "",
      Rcpp::Named("dim") = Rcpp::IntegerVector(reader.sizes(), reader.sizes() + reader.dimCount()));
}

// The elements of an Mda file as doubles in storage order (R's own order),
// with the header's sizes as their dim.
// [[Rcpp::export(.read_mda)]]
Rcpp::NumericVector read_mda(std::string path) {
  modesplit::MdaFileReader reader(path.c_str());
  modesplit::MdaStatus status = reader.status();
  std::string detail;
  if (status == modesplit::MdaStatus::kUnknownType) {
    detail = " (" + std::to_string(reader.dataType()) + ")";
  } else if (status == modesplit::MdaStatus::kNotRegularFile && reader.fileKind()) {
    detail = std::string(" (") + reader.fileKind() + ")";
  } else if (status == modesplit::MdaStatus::kTruncated ||
             status == modesplit::MdaStatus::kTooLarge) {
    detail = " (sizes " + sizes_text(reader.dimCount(), reader.sizes()) + ")";
  }
  if (status != modesplit::MdaStatus::kOk)
    Rcpp::stop(mda_message("read_mda", path, status, reader.osError(), detail));
  Rcpp::NumericVector out(static_cast<R_xlen_t>(reader.count()));
  status = reader.readElements(out.begin());
  if (status != modesplit::MdaStatus::kOk)
    Rcpp::stop(mda_message("read_mda", path, status, 0,
                           " (sizes " + sizes_text(reader.dimCount(), reader.sizes()) + ")"));
  out.attr("dim") = Rcpp::IntegerVector(reader.sizes(), reader.sizes() + reader.dimCount());
  return out;
}

// Writes the doubles of `x` in storage order under the header of `dim`,
// encoded as the type named `type`; the file is whole or not at all.
// [[Rcpp::export(.write_mda)]]
void write_mda(std::string path, Rcpp::NumericVector x, Rcpp::IntegerVector dim, std::string type) {
  const int code = modesplit::mdaTypeCode(type.c_str());
  if (code == 0) Rcpp::stop("internal: unknown Mda type '%s'", type);
  modesplit::MdaFileWriter writer(path.c_str(), code, static_cast<int>(dim.size()), dim.begin());
  if (writer.status() != modesplit::MdaStatus::kOk)
    Rcpp::stop(mda_message("write_mda", path, writer.status(), writer.osError(), ""));
  writer.writeElements(x.begin(), static_cast<long long>(x.size()));
  const modesplit::MdaStatus status = writer.close();
  if (status != modesplit::MdaStatus::kOk)
    Rcpp::stop(mda_message("write_mda", path, status, writer.osError(), ""));
}

// a * b + c, as this package's sources compile it: 0 for the probe's values
// (1 + 2^-30, 1 - 2^-30, -1) when the product is rounded before the sum, as
// every build of the library does; -2^-60 when the compiler fused them.
// [[Rcpp::export(.multiply_add)]]
double multiply_add(double a, double b, double c) {
  return a * b + c;
}

// [[Rcpp::export(.reads_like_level)]]
bool reads_like_level(double threshold, int n) {
  return modesplit::detail::reads_like_level(threshold, n);
}

/*
 * Runs the dip test as a child process on a background thread and brings back one p-value per
 * sample. DipTest's constructor starts the thread, on which run_dip draws each sample, streams it
 * through DipProcess, ends the stream, reads the result file and slices the p-values into the
 * cells. An exception on that thread is parked in error_ and leaves through DipTest::finish(),
 * after the join. The cells' dip_p may therefore be read, here by dip_rejections, only once
 * finish() has returned.
 */
#include "dip_test.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "sampling.h"

extern char** environ;

namespace calibration {

namespace {

// The script's process, with a pipe on its standard input.
class DipProcess {
 public:
  DipProcess(const std::string& rscript, const std::string& script, const std::string& out_file)
      : out_file_(out_file) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets the read end as descriptor 0 and closes both originals. If it kept the write
    // end open, it would never see end of file on its own input.
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<std::string> args = {rscript, "--vanilla", script, out_file};
    std::vector<char*> argv;
    // argv holds pointers into the strings of args, so args must stay alive and unchanged until
    // the spawn call has returned.
    for (auto& a : args)
      argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, rscript.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the read end closed, a write after the child's exit fails instead
    // of blocking on a full pipe that nobody reads.
    close(fds[0]);
    // posix_spawnp returns the error number itself, so rc and not errno goes to strerror.
    if (rc != 0) {
      close(fds[1]);
      throw std::runtime_error("cannot run " + rscript + ": " + std::strerror(rc));
    }
    pipe_ = fdopen(fds[1], "wb");
    if (!pipe_) {
      close(fds[1]);
      // The destructor does not run for an object whose constructor throws, so the child is reaped
      // here.
      wait_child();
      throw std::runtime_error("fdopen failed");
    }
  }
  DipProcess(const DipProcess&) = delete;
  DipProcess& operator=(const DipProcess&) = delete;
  ~DipProcess() {
    // The pipe is closed before the wait: a script still reading needs the end of its input to
    // finish, and waiting first could block for ever.
    if (pipe_) std::fclose(pipe_);
    if (pid_ > 0) wait_child();
    std::remove(out_file_.c_str());
  }

  // Returns false when the script has stopped reading.
  bool send(const std::vector<double>& x) {
    const int32_t n = static_cast<int32_t>(x.size());
    // x must not be empty, since front() and back() are taken. The pair is stored before the
    // write, so finish() expects a result even for a sample whose write failed.
    ends_.push_back({x.front(), x.back()});
    return std::fwrite(&n, sizeof n, 1, pipe_) == 1 &&
           std::fwrite(x.data(), sizeof(double), x.size(), pipe_) == x.size();
  }

  // Ends the stream, waits for the script and returns its p-values in order.
  std::vector<double> finish() {
    const int32_t end = 0;
    const bool ok = std::fwrite(&end, sizeof end, 1, pipe_) == 1;
    // fclose flushes what stdio still buffers, so it can fail although each fwrite succeeded; both
    // outcomes are checked once the child has been reaped.
    const bool closed = std::fclose(pipe_) == 0;
    pipe_ = nullptr;
    const int status = wait_child();
    if (!ok || !closed || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      throw std::runtime_error("the dip test script failed (exit status " +
                               std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
    // Per sample: the p-value, then the first and the last value it read.
    std::ifstream in(out_file_, std::ios::binary);
    // Two samples, for example, need exactly 6 doubles, or 48 bytes: a shorter file fails the
    // read, a longer one the peek() after it.
    std::vector<double> record(3 * ends_.size());
    in.read(reinterpret_cast<char*>(record.data()),
            static_cast<std::streamsize>(record.size() * sizeof(double)));
    if (!in || in.peek() != std::char_traits<char>::eof())
      throw std::runtime_error("the dip test script wrote the wrong number of results");
    std::vector<double> p(ends_.size());
    for (size_t k = 0; k < ends_.size(); ++k) {
      // The comparison is exact because the values travel as raw doubles, with no rounding through
      // text.
      if (record[3 * k + 1] != ends_[k].first || record[3 * k + 2] != ends_[k].second)
        throw std::runtime_error("the dip test script read sample " + std::to_string(k) +
                                 " out of step");
      p[k] = record[3 * k];
    }
    return p;
  }

 private:
  int wait_child() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Marks the child as reaped, so the destructor does not wait for it a second time.
    pid_ = -1;
    return status;
  }

  std::string out_file_;
  pid_t pid_ = -1;
  FILE* pipe_ = nullptr;
  std::vector<std::pair<double, double>> ends_;  // first and last value of each sample sent
};

// Streams every sample of the cells, in order, to the script and stores the
// p-values in the cells.
void run_dip(const std::vector<Cell*>& cells, const Options& o) {
  const auto start = std::chrono::steady_clock::now();
  DipProcess dip(o.rscript, o.dip_script, o.out_dir + "/dip_pvalues.tmp");
  std::vector<double> x;
  for (Cell* c : cells) {
    for (int s = 0; s < c->samples(); ++s) {
      fill_sample(*c->dist, c->n, s, o.seed, x);
      if (!dip.send(x)) break;
    }
  }
  const std::vector<double> p = dip.finish();
  size_t k = 0;
  for (Cell* c : cells) {
    // p is one flat list in sending order, so this loop must visit the cells as the loop above
    // does. Cells of 3 and 2 samples take p[0..2] and p[3..4].
    c->dip_p.assign(p.begin() + static_cast<long>(k),
                    p.begin() + static_cast<long>(k) + c->samples());
    k += static_cast<size_t>(c->samples());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "modesplit_calibrate: dip test: %zu samples in %.1f s\n", p.size(), seconds);
}

}  // namespace

// The thread holds a reference to o and pointers to the cells, so both must outlive it.
DipTest::DipTest(std::vector<Cell*> cells, const Options& o)
    : thread_([this, cells = std::move(cells), &o] {
        // An exception that left the thread's function would end the whole program through
        // std::terminate.
        try {
          run_dip(cells, o);
        } catch (...) {
          error_ = std::current_exception();
        }
      }) {}

DipTest::~DipTest() {
  if (thread_.joinable()) thread_.join();
}

void DipTest::finish() {
  if (thread_.joinable()) thread_.join();
  if (error_) std::rethrow_exception(error_);
}

long dip_rejections(const Cell& c, double level) {
  return std::count_if(c.dip_p.begin(), c.dip_p.end(), [level](double p) { return p <= level; });
}

}  // namespace calibration

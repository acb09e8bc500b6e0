// Runs a program of the build and captures what it printed, for the tests of
// the commands.
#ifndef MODESPLIT_TESTS_SUPPORT_PROCESS_H
#define MODESPLIT_TESTS_SUPPORT_PROCESS_H

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace modesplit {
namespace test_support {

struct ProcessResult {
  int exit_code = -1;      // -1: did not exit normally
  bool timed_out = false;  // killed when `timeout` was up
  std::string out;
  std::string err;
};

// A directory of this test process alone (tests of one program run as
// separate processes at the same time), removed with everything in it when
// the process ends. Ends in '/'.
inline const std::string& scratch_dir() {
  struct Dir {
    std::string path;
    Dir() {
      const char* base = std::getenv("TMPDIR");
      std::string pattern =
          std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/modesplit-test-XXXXXX";
      if (mkdtemp(&pattern[0]) != nullptr) path = pattern + "/";
    }
    ~Dir() {
      if (path.empty()) return;
      nftw(
          path.c_str(),
          [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 16,
          FTW_DEPTH | FTW_PHYS);
    }
  };
  static const Dir dir;
  return dir.path;
}

inline std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `program` with `args` (no shell in between), standard output and
// error going through files of scratch_dir(), with its address space capped
// at `address_space` bytes when that is not 0 (the exit code is 125 when the
// cap cannot be set, 127 when the program cannot be run). A program that
// can block (on a FIFO without a writer, say) would hang the suite, so it is
// killed after `timeout` when that is not 0.
inline ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                                 rlim_t address_space = 0,
                                 std::chrono::milliseconds timeout = std::chrono::milliseconds(0)) {
  const std::string out_path = scratch_dir() + "process.out";
  const std::string err_path = scratch_dir() + "process.err";
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(&w[0]);
  argv.push_back(nullptr);

  ProcessResult result;
  const pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    // Only calls that are safe between fork and exec.
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    if (address_space != 0) {
      const struct rlimit limit = {address_space, address_space};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (timeout.count() == 0) {
    waitpid(pid, &status, 0);
  } else {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        result.timed_out = true;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.out = slurp(out_path);
  result.err = slurp(err_path);
  return result;
}

}  // namespace test_support
}  // namespace modesplit

#endif  // MODESPLIT_TESTS_SUPPORT_PROCESS_H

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
#include <utility>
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

// The words that start a program of the build: the program alone, or in a
// cross-build the command line of the emulator that runs the tests
// (MODESPLIT_TEST_EMULATOR) before it.
inline std::vector<std::string> build_program(const std::string& program) {
  return {
#ifdef MODESPLIT_TEST_EMULATOR
      MODESPLIT_TEST_EMULATOR,
#endif
      program};
}

// build_program(program) as one word each for /bin/sh.
inline std::string shell_words(const std::string& program) {
  std::string words;
  for (const std::string& w : build_program(program)) {
    words += words.empty() ? "'" : " '";
    for (char c : w)
      words += c == '\'' ? std::string("'\\''") : std::string(1, c);
    words += "'";
  }
  return words;
}

// Runs the command `words` (no shell in between), standard output and error
// going through files of scratch_dir(), with its address space capped at
// `address_space` bytes when that is not 0 (the exit code is 125 when the
// cap cannot be set, 127 when the program cannot be run). A program that
// can block (on a FIFO without a writer, say) would hang the suite, so it is
// killed after `timeout` when that is not 0.
inline ProcessResult run_command(std::vector<std::string> words, rlim_t address_space,
                                 std::chrono::milliseconds timeout) {
  const std::string out_path = scratch_dir() + "process.out";
  const std::string err_path = scratch_dir() + "process.err";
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

// run_command() of a program of the build with `args`. An emulator ignores
// a program's cap on its address space, and a cap on the emulator itself
// counts the emulator's own mappings, which vary with the host (its stack
// limit above all: the same cap passed on one machine and failed to load the
// program on another). So under the emulator the cap is the size of the
// guest's address space (qemu's -R), which the guest's allocations meet as a
// program's meet its cap.
inline ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                                 rlim_t address_space = 0,
                                 std::chrono::milliseconds timeout = std::chrono::milliseconds(0)) {
  std::vector<std::string> words = build_program(program);
#ifdef MODESPLIT_TEST_EMULATOR
  if (address_space != 0) {
    words.insert(words.begin() + 1, {"-R", std::to_string(address_space)});
    address_space = 0;
  }
#endif
  words.insert(words.end(), args.begin(), args.end());
  return run_command(std::move(words), address_space, timeout);
}

// run_command() of /bin/sh -c `script` with `args` as $1, $2...; the script
// starts a program of the build with shell_words().
inline ProcessResult run_shell(const std::string& script, const std::vector<std::string>& args,
                               std::chrono::milliseconds timeout = std::chrono::milliseconds(0)) {
  std::vector<std::string> words = {"/bin/sh", "-c", script, "sh"};
  words.insert(words.end(), args.begin(), args.end());
  return run_command(std::move(words), 0, timeout);
}

}  // namespace test_support
}  // namespace modesplit

#endif  // MODESPLIT_TESTS_SUPPORT_PROCESS_H

// Standard output of the project's commands (mdainfo, mexrun): what they
// print is their result, so output that never arrives (a full device, a
// closed descriptor, a failing disk) must fail the run instead of ending it
// as if it had been written. The commands write through one of these, which
// says the first failure once, on standard error, as "PROGRAM: cannot write
// standard output: REASON", and reports it from then on.
//
// The C library buffers standard output, so a failed write often shows only
// at the flush, and on some file systems only at the close: a run ends with
// close(). Header-only: the commands share nothing else.
#ifndef MODESPLIT_TOOLS_STANDARD_OUTPUT_H
#define MODESPLIT_TOOLS_STANDARD_OUTPUT_H

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace modesplit {

class StandardOutput {
 public:
  explicit StandardOutput(const char* program) : program_(program) {}
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // Each returns false once any write, flush or close has failed.
  bool write(const std::string& text) {
    if (failed_) return false;
    if (text.empty()) return true;
    wrote_ = true;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return fail();
    return true;
  }
  // Hands what is buffered to the system, so that it is out before whatever
  // comes next.
  bool flush() {
    if (failed_) return false;
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return fail();
    return true;
  }
  // The last call of a run: flushes and closes standard output. A descriptor
  // that was closed from the start is no failure when nothing was written.
  bool close() {
    if (!flush()) return false;
    errno = 0;
    if (std::fclose(stdout) != 0 && (wrote_ || errno != EBADF)) return fail();
    return true;
  }

 private:
  bool fail() {
    const int error = errno != 0 ? errno : EIO;
    failed_ = true;
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", program_, std::strerror(error));
    return false;
  }

  const char* program_;
  bool failed_ = false;
  bool wrote_ = false;
};

}  // namespace modesplit

#endif  // MODESPLIT_TOOLS_STANDARD_OUTPUT_H

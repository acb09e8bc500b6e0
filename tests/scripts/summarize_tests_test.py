"""scripts/summarize-tests on what ctest itself wrote for ctest_fixture/.

    summarize_tests_test.py <cmake> <ctest> <summarize-tests> <scratch dir>

Exits 77 (skipped) when this ctest cannot write the JUnit file the summary
reads.
"""

import os
import re
import shutil
import subprocess
import sys
import unittest

CMAKE, CTEST, SUMMARIZE, SCRATCH = sys.argv[1:5]
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ctest_fixture")
BUILD = os.path.join(SCRATCH, "build")

EVERY_ENDING = """\
2 passed, 6 failed, 6 skipped
failed:
  [fx] fails
  [fx] crashes
  [fx] no_program (Unable to find executable)
  [fx] setup_fails
  [fx] needs_setup (Fixture dependency failed)
  [fuzz] Fuzzing
skipped:
  [fx] skips_inside: tests/test_io.py:12: needs a FIFO
  [fx] skips_inside: tests/test_io.py:12: needs a FIFO
  [fx] skips_inside: tests/test_io.py:40: root reads every file
  [fx] gtest_skip: no /dev/full here
  [fx] exit_77: octave-cli not found
  [fx] disabled: disabled
"""


def ctest_version():
    out = subprocess.run([CTEST, "--version"], capture_output=True, text=True).stdout
    match = re.search(r"(\d+)\.(\d+)", out)
    return (int(match.group(1)), int(match.group(2))) if match else (0, 0)


def run_ctest(junit, *args):
    """ctest's exit status, after writing `junit` as scripts/test has it write."""
    return subprocess.run([CTEST, "--output-junit", junit, "--test-output-size-passed", "1048576",
                           *args], cwd=BUILD, capture_output=True).returncode


def summarize(*args):
    done = subprocess.run([sys.executable, SUMMARIZE, *args], capture_output=True, text=True)
    return done.returncode, done.stdout


class Summary(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(SCRATCH, ignore_errors=True)
        os.makedirs(SCRATCH)
        subprocess.run([CMAKE, "-S", FIXTURE, "-B", BUILD], check=True, capture_output=True)
        cls.every = os.path.join(SCRATCH, "every.xml")
        cls.every_status = run_ctest(cls.every, "-j", "4")
        cls.green = os.path.join(SCRATCH, "green.xml")
        cls.green_status = run_ctest(cls.green, "-R", "^(passes|skips_inside|gtest_skip|exit_77)$")

    def test_every_ending_is_counted_as_ctest_counts_it(self):
        self.assertNotEqual(self.every_status, 0)
        status, out = summarize("--ctest", "fx", self.every, str(self.every_status),
                                "--step", "fuzz", "Fuzzing", "1")
        self.assertEqual(out, EVERY_ENDING)
        self.assertEqual(status, 1)

    def test_skips_alone_leave_the_run_green(self):
        self.assertEqual(self.green_status, 0)
        status, out = summarize("--ctest", "fx", self.green, "0", "--step", "fuzz", "Fuzzing", "0")
        self.assertEqual(out.splitlines()[0], "3 passed, 0 failed, 5 skipped")
        self.assertNotIn("failed:", out)
        self.assertEqual(status, 0)

    def test_no_skipped_part_when_nothing_was_skipped(self):
        self.assertEqual(summarize("--step", "a", "one", "0", "--step", "b", "two", "0"),
                         (0, "2 passed, 0 failed\n"))

    def test_a_suite_without_results_fails(self):
        # Rows: what ctest left, its status, the line the suite gives.
        missing = os.path.join(SCRATCH, "missing.xml")
        for junit, ctest_status, expected in [
            (missing, "8", "[fx] no test results"),
            (self.green, "8", "[fx] ctest exited with 8"),
        ]:
            with self.subTest(junit=junit, status=ctest_status):
                status, out = summarize("--ctest", "fx", junit, ctest_status)
                self.assertEqual(status, 1)
                self.assertIn(expected, out)


if __name__ == "__main__":
    if ctest_version() < (3, 24):
        print("skipped: ctest %d.%d writes no JUnit with whole outputs (3.24 does)" % ctest_version())
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]], verbosity=2)

"""The tests of the Windows build that run from Linux: Wine's prefix, mexrun.exe
with modesplit.mexw64, its cut points against the Linux build's, the modules
of the significance level, and the audit of every module's export and import
tables.

    wine_tests.py prefix WINE
    wine_tests.py stop WINE
    wine_tests.py mexrun WINE MEXRUN_EXE MODULE SAMPLE
    wine_tests.py linux-bits WINE MEXRUN_EXE MODULE LINUX_MEXRUN LINUX_MODULE WORK_DIR
    wine_tests.py level WINE MEXRUN_EXE TEST_MODULE THRESHOLD_MODULE MODES_MODULE
    wine_tests.py audit OBJDUMP BAD_MODULE MODULE...

Wine runs with the environment the test gives (WINEPREFIX under the build,
WINEDEBUG=-all, no display). Each command prints what failed and exits 1.
"""

import os
import shutil
import struct
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from seeded_samples import is_nan_bits, seeded_samples  # noqa: E402

WORKED = "1 2 3 4 5 6 7 8 20 21 22 23 24 25 26 27"


def run(command):
    """Exit status, standard output and standard error of `command`, with the
    line ends of a Windows console made Linux ones."""
    done = subprocess.run(command, capture_output=True, text=True)
    return done.returncode, done.stdout.replace("\r\n", "\n"), done.stderr.replace("\r\n", "\n")


def run_windows(wine, command, stdout=None):
    """run() of a Windows program under Wine. On a loaded machine Wine itself
    now and then fails to start a program, and everything mexrun.exe says of
    a failure begins with "mexrun:"; such a start is tried again, and said,
    rather than taken for the program's answer. With `stdout` (a file), the
    program's standard output goes there, and what it printed is not known."""
    def once():
        if stdout is None:
            return run([wine] + command)
        done = subprocess.run([wine] + command, stdout=stdout, stderr=subprocess.PIPE, text=True)
        return done.returncode, None, done.stderr.replace("\r\n", "\n")

    got = once()
    for _ in range(2):
        if got[0] == 0 or got[2].startswith("mexrun:"):
            break
        print(f"Wine failed to run {command!r} ({got!r}); tried again")
        got = once()
    return got


def wineserver(wine):
    return os.path.join(os.path.dirname(wine), "wineserver")


def fresh_prefix(wine):
    """A new prefix, made once before the other tests, so that none of them
    sees Wine's messages of a first start in its output; its server stays
    up until `stop`, so that each later start is quick."""
    prefix = os.environ["WINEPREFIX"]
    subprocess.run([wineserver(wine), "-k"], capture_output=True)
    shutil.rmtree(prefix, ignore_errors=True)
    os.makedirs(prefix)
    # Neither the server nor the services that the first start leaves
    # running may hold the test's output open: the test would never end.
    log = prefix + ".log"
    with open(log, "w") as f:
        quiet = {"stdin": subprocess.DEVNULL, "stdout": f, "stderr": f}
        subprocess.run([wineserver(wine), "-p"], check=True, **quiet)
        status = subprocess.run([wine, "wineboot", "--init"], **quiet).returncode
    if status != 0:
        with open(log) as f:
            print(f"wineboot failed ({status}):\n{f.read()}")
        return 1
    return 0


def stop(wine):
    subprocess.run([wineserver(wine), "-k"], capture_output=True)
    return 0


def check_mexrun(wine, mexrun, module, sample):
    """mexrun.exe as a user runs it: the worked example's threshold table,
    the argument errors and class refusals with their messages, the example
    sample, and output lost on a full device."""
    error = "mexrun: error: "
    rows = [
        # The worked example: 1.25 is the whole sample's statistic, which
        # passes; at 0 the window of the 8 lowest values cuts first.
        ([module, WORKED, "1.5"], 0, "0\n", ""),
        ([module, WORKED, "1.25"], 0, "14\n", ""),
        ([module, WORKED, "1.0"], 0, "14\n", ""),
        ([module, WORKED, "0"], 0, "4.5\n", ""),
        ([module, WORKED, "-1"], 0, "4.5\n", ""),
        ([module, WORKED, "nan"], 0, "0\n", ""),
        (["-n", "0", module, WORKED, "1"], 0, "14\n", ""),
        (["--hex", module, WORKED, "1"], 0, "402c000000000000\n", ""),
        ([module, "int8:" + WORKED, "uint8:1"], 0, "14\n", ""),
        ([module, "7", "1"], 0, "0\n", ""),
        ([module, sample, "1.0"], 0, "13.64095\n", ""),
        (["--hex", module, sample, "1.0"], 0, "402b482a9930be0e\n", ""),
        ([module, WORKED], 1, "", error + "Incorrect number of inputs\n"),
        ([module, WORKED, "1", "1"], 1, "", error + "Incorrect number of inputs\n"),
        (["-n", "2", module, WORKED, "1"], 1, "", error + "Too many outputs.\n"),
        ([module, "1;2;3", "1"], 1, "", error + "Incorrect size of input: X\n"),
        ([module, "[]", "1"], 1, "", error + "Incorrect size of input: X\n"),
        ([module, "logical:1 0", "1"], 1, "",
         error + "modesplit:xNotNumeric: Input X must be numeric.\n"),
        ([module, WORKED, "logical:1"], 1, "",
         error + "modesplit:thresholdNotNumeric: Input threshold must be numeric.\n"),
        ([module, WORKED, "[]"], 1, "",
         error + "modesplit:thresholdEmpty: Input threshold must have at least one element.\n"),
    ]
    failures = 0
    for args, status, out, err in rows:
        got = run_windows(wine, [mexrun] + args)
        if got != (status, out, err):
            failures += 1
            print(f"mexrun.exe {args}:\n  expected {(status, out, err)!r}\n  got      {got!r}")
    # Output lost on a full device fails the run, and says why.
    lost = (4, None, "mexrun: cannot write standard output: No space left on device\n")
    for args in ([module, WORKED, "1.0"], ["--help"]):
        with open("/dev/full", "w") as full:
            got = run_windows(wine, [mexrun] + args, stdout=full)
        if got != lost:
            failures += 1
            print(f"mexrun.exe {args} >/dev/full:\n  expected {lost!r}\n  got      {got!r}")
    return 1 if failures else 0


def check_level(wine, mexrun, test_module, threshold_module, modes_module):
    """modesplit_test.mexw64, modesplit_threshold.mexw64 and
    modesplit_modes.mexw64 as mexrun.exe runs them: the worked example's
    outputs, with NaN left out, and a refusal of each. The p-values and the
    threshold are the table's, read from the modules once and then expected
    wherever they show."""
    error = "mexrun: error: "
    first = [run_windows(wine, [mexrun, threshold_module, "16", "0.05"]),
             run_windows(wine, [mexrun, "-n", "2", test_module, WORKED])]
    if any(status != 0 or err for status, _, err in first):
        print(f"the level modules under Wine: {first!r}")
        return 1
    threshold, p = first[0][1].strip(), first[1][1].split("\n")[1]
    worked = (f"1\n{p}\n14\nstruct 1x1\nstatistic: 1.25\nn: 16\nthreshold: {threshold}\n"
              "window: 16\nleftCount: 8\nsource: 'table'\nresolution: 0\nuncheckedN: 0\n")
    three = WORKED + " 40 41 42 43 44 45 46 47"
    modes_first = run_windows(wine, [mexrun, "-n", "3", modes_module, three])
    lines = modes_first[1].split("\n")
    if modes_first[0] != 0 or modes_first[2] or len(lines) < 8:
        print(f"modesplit_modes under Wine: {modes_first!r}")
        return 1
    pvalues = lines[6]
    labels = " ".join(["1"] * 8 + ["2"] * 8 + ["3"] * 8)

    def modes_worked(nan_labels):
        return (f"double 1x2\n14 33.5\ndouble 1x{24 + len(nan_labels)}\n"
                f"{' '.join(nan_labels + [labels])}\nstruct 1x1\npvalues: double 1x2\n"
                f"{pvalues}\nstatistics: double 1x2\n  1.25 1.0206207261596576\n"
                "sizes: double 1x3\n  8 8 8\nn: 24\nresolution: 0\n"
                "resolutions: double 1x3\n  0 0 0\n")
    rows = [
        (["-n", "4", test_module, WORKED], 0, worked, ""),
        (["-n", "4", test_module, "nan " + WORKED + " nan"], 0, worked, ""),
        ([test_module, "1;2;3"], 0, "0\n", ""),
        ([test_module, "1 2;3 4"], 1, "",
         error + "modesplit_test:xNotVector: Input X must be a row or a column of values; X(:) "
         "makes one of any array.\n"),
        ([threshold_module, "7", "0.05"], 0, "inf\n", ""),
        (["-n", "3", modes_module, three], 0, modes_worked([]), ""),
        (["-n", "3", modes_module, "nan " + three], 0, modes_worked(["0"]), ""),
        (["-n", "2", modes_module, "1;2;nan"], 0, "double 1x0\ndouble 3x1\n1\n1\n0\n", ""),
        ([modes_module, "1 2;3 4"], 1, "",
         error + "modesplit_modes:xNotVector: Input X must be a row or a column of values; X(:) "
         "makes one of any array.\n"),
        ([threshold_module, "16", "1"], 1, "",
         error + "modesplit_threshold:badAlpha: Input alpha must be a real scalar above 0 and "
         "below 1.\n"),
    ]
    failures = 0
    for args, status, out, err in rows:
        got = run_windows(wine, [mexrun] + args)
        if got != (status, out, err):
            failures += 1
            print(f"mexrun.exe {args}:\n  expected {(status, out, err)!r}\n  got      {got!r}")
    return 1 if failures else 0


def same_result(linux, windows):
    """The same exit status and output, any NaN matching any NaN: which NaN an
    operation gives when both of its operands are NaN is not fixed."""
    if linux == windows:
        return True
    return (linux[0] == windows[0] == 0 and linux[2] == windows[2] == ""
            and is_nan_bits(linux[1].strip()) and is_nan_bits(windows[1].strip()))


def check_linux_bits(wine, mexrun, module, linux_mexrun, linux_module, work_dir):
    """Seeded samples, written once as exact hexadecimal floats, cut by the
    Linux build's mexrun and module and by mexrun.exe and modesplit.mexw64:
    every cut point must have the same bits."""
    seed, count = 2014, 420
    os.makedirs(work_dir, exist_ok=True)
    cases = []
    for k, (x, threshold) in enumerate(seeded_samples(seed, count)):
        path = os.path.join(work_dir, f"sample{k}.txt")
        with open(path, "w") as f:
            f.write(" ".join(v.hex() for v in x) + "\n")
        cases.append((path, threshold.hex()))

    def both(case):
        path, threshold = case
        return (run([linux_mexrun, "--hex", linux_module, path, threshold]),
                run_windows(wine, [mexrun, "--hex", module, path, threshold]))

    with ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(both, cases))
    failures = 0
    for k, (case, (linux, windows)) in enumerate(zip(cases, results)):
        if not same_result(linux, windows):
            failures += 1
            print(f"seed {seed} case {k} ({case[0]}, threshold {case[1]}):\n"
                  f"  Linux   {linux!r}\n  Windows {windows!r}")
    cuts = [linux[1].strip() for linux, _ in results]
    cut = sum(1 for c in cuts if c not in ("0000000000000000", "8000000000000000"))
    nan_cuts = sum(1 for c in cuts if is_nan_bits(c))
    print(f"{count} samples of seed {seed}: {cut} cut ({nan_cuts} of them at NaN), "
          f"{count - cut} not; {count - failures} the same on both")
    return 1 if failures else 0


# The Windows system DLLs a module may import from besides the MEX
# libraries: the kernel and the C runtime (the old msvcrt.dll, or the UCRT
# through ucrtbase.dll and its api-ms-win-crt-* sets).
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "ucrtbase.dll"}
MEX_DLLS = ["libmx.dll", "libmex.dll"]
MINGW_RUNTIME_DLLS = {"libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"}


def pe_tables(objdump, path):
    """The names a DLL exports, and the functions it imports from each DLL
    it names, from `objdump -p`."""
    status, out, err = run([objdump, "-p", path])
    if status != 0:
        raise RuntimeError(f"{objdump} -p {path}: {err}")
    exports, imports = [], {}
    section, dll = None, None
    for line in out.splitlines():
        words = line.split()
        if line.startswith("[Ordinal/Name Pointer] Table"):
            section = "exports"
        elif line.startswith("\tDLL Name: "):
            section, dll = "imports", line.split(": ", 1)[1].strip()
            imports[dll] = []
        elif section == "exports":
            # "\t[   0] mexFunction", up to the blank line after the table
            if not words:
                section = None
            else:
                exports.append(words[-1])
        elif section == "imports" and line.startswith("\t"):
            # "\t<address>\t<hint> <name>" under the DLL's name
            if len(words) == 3 and words[1].isdigit():
                imports[dll].append(words[2])
        elif section == "imports" and words:
            section = None
    return exports, imports


def audit(objdump, path, host_calls):
    """Every way in which the module at `path` breaks the rules of a module
    for MATLAB on Windows, one line each."""
    exports, imports = pe_tables(objdump, path)
    problems = [f"exports {name}" for name in exports if name != "mexFunction"]
    if "mexFunction" not in exports:
        problems.append("does not export mexFunction")
    for dll, functions in imports.items():
        name = dll.lower()
        if dll in MEX_DLLS:
            problems += [f"imports host call {f}, which the gateways do not use"
                         for f in functions if f not in host_calls]
        elif name in MINGW_RUNTIME_DLLS:
            problems.append(f"imports {dll}, a MinGW runtime DLL that MATLAB does not have")
        elif name not in SYSTEM_DLLS and not name.startswith("api-ms-win-crt-"):
            problems.append(f"imports {dll}, which is neither a MEX library nor the C runtime")
    problems += [f"does not import {dll}" for dll in MEX_DLLS if dll not in imports]
    return problems


def check_audit(objdump, bad_module, modules):
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "gateway", "host_calls.txt")) as f:
        host_calls = {line.strip() for line in f if line.strip()}
    failures = 0
    for module in modules:
        problems = audit(objdump, module, host_calls)
        if problems:
            failures += 1
            print(f"{module}:\n" + "".join(f"  {p}\n" for p in problems))
    # The fixture breaks each rule once: the audit must report every one.
    expected = [
        "exports bad_module_extra",
        "imports host call mxGetNumberOfElements, which the gateways do not use",
        "imports libstdc++-6.dll, a MinGW runtime DLL that MATLAB does not have",
        "imports libgcc_s_seh-1.dll, a MinGW runtime DLL that MATLAB does not have",
        "imports USER32.dll, which is neither a MEX library nor the C runtime",
        "does not import libmex.dll",
    ]
    reported = audit(objdump, bad_module, host_calls)
    for e in expected:
        if e not in reported:
            failures += 1
            print(f"not reported: {e}\nreported:\n" + "".join(f"  {p}\n" for p in reported))
    return 1 if failures else 0


def main(argv):
    commands = {
        "prefix": (fresh_prefix, 1),
        "stop": (stop, 1),
        "mexrun": (check_mexrun, 4),
        "linux-bits": (check_linux_bits, 6),
        "level": (check_level, 5),
        "audit": (lambda objdump, bad, *modules: check_audit(objdump, bad, modules), None),
    }
    if len(argv) < 2 or argv[1] not in commands:
        print(__doc__)
        return 2
    command, arity = commands[argv[1]]
    if arity is not None and len(argv) - 2 != arity:
        print(__doc__)
        return 2
    return command(*argv[2:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))

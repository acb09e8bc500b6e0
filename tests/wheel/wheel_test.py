"""The Python wheel as its users meet it: built from the source tree as the
docs say (python3 -m build --wheel --no-isolation), audited, installed
into a fresh venv that has only the system's NumPy beside it, and run there.

    wheel_test.py MODULE_AUDIT WORK_DIR

Run by scripts/test with Debian's /usr/bin/python3, whose python3-build,
python3-venv, python3-setuptools, python3-wheel and python3-pybind11 build
and install it without a package index. Checks that the wheel

  - is tagged manylinux2014 (manylinux_2_17) and its extension keeps to that
    tag's rules, by tools/module_audit, the audit of every module;
  - carries the project's metadata: name, the version of CMakeLists.txt, the
    licence, the Python it needs and NumPy as its dependency;
  - installs with pip from the file alone, and there the docstrings'
    examples hold (doctest) and python -m modesplit cuts the example file;
  - in a venv without the system's packages, pip install from the tree says
    what is missing (the wheel package) and how to get it, with no traceback.

Prints each step; exits 1 with the reason when one fails.
"""

import email.parser
import os
import re
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
TAGS = "manylinux_2_17_x86_64.manylinux2014_x86_64"


def step(text):
    print(f"wheel: {text}", flush=True)


def fail(text):
    print(f"wheel: FAILED: {text}", flush=True)
    sys.exit(1)


def run(command, **kwargs):
    done = subprocess.run([str(c) for c in command], capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        fail(f"{' '.join(str(c) for c in command)} exited with {done.returncode}:\n"
             f"{done.stdout[-4000:]}{done.stderr[-4000:]}")
    return done.stdout


def main(audit_program, work):
    work = Path(work).resolve()
    shutil.rmtree(work, ignore_errors=True)
    dist = work / "dist"
    version = re.search(r"^project\(modesplit VERSION ([0-9.]+)",
                        (ROOT / "CMakeLists.txt").read_text(), re.M).group(1)

    step("python3 -m build --wheel --no-isolation")
    run([sys.executable, "-m", "build", "--wheel", "--no-isolation", "--outdir", dist], cwd=ROOT)
    wheels = sorted(dist.glob("*.whl"))
    if len(wheels) != 1:
        fail(f"expected one wheel in {dist}, found {[w.name for w in wheels]}")
    wheel = wheels[0]
    step(f"built {wheel.name}")
    python_tag = f"cp{sys.version_info.major}{sys.version_info.minor}"
    expected = f"modesplit-{version}-{python_tag}-{python_tag}-{TAGS}.whl"
    if wheel.name != expected:
        fail(f"the wheel is {wheel.name}, not {expected}")

    unpacked = work / "unpacked"
    with zipfile.ZipFile(wheel) as archive:
        archive.extractall(unpacked)
    extensions = sorted((unpacked / "modesplit").glob("_core*.so"))
    if len(extensions) != 1:
        fail(f"expected one extension in the wheel, found {extensions}")
    step(f"module_audit --python {extensions[0].name}")
    audit = subprocess.run([audit_program, "--python", extensions[0]], capture_output=True, text=True)
    if audit.returncode != 0:
        fail(f"the extension breaks the rules of its tag:\n{audit.stdout}{audit.stderr}")

    info = unpacked / f"modesplit-{version}.dist-info"
    metadata = email.parser.Parser().parsestr((info / "METADATA").read_text())
    wanted = {"Name": "modesplit", "Version": version, "License": "Apache-2.0",
              "Requires-Python": ">=3.8"}
    for field, value in wanted.items():
        if metadata[field] != value:
            fail(f"METADATA has {field}: {metadata[field]!r}, not {value!r}")
    if not any(r.startswith("numpy") for r in metadata.get_all("Requires-Dist") or []):
        fail(f"METADATA names no NumPy dependency: {metadata.get_all('Requires-Dist')}")
    if not metadata["Summary"]:
        fail("METADATA has no Summary")
    if not (info / "LICENSE").is_file():
        fail("the wheel carries no LICENSE")

    # Debian's own interpreter, whose NumPy the venv sees; pip installs from
    # the wheel file alone, without an index.
    venv = work / "venv"
    step("a fresh venv (--system-site-packages), pip install of the wheel")
    run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", venv])
    python = venv / "bin" / "python"
    run([python, "-m", "pip", "install", "--no-index", "--quiet", wheel])

    # From a folder of its own, so that nothing of the source tree is found.
    there = work / "run"
    there.mkdir()
    step("the docstrings' examples (doctest) in the venv")
    doctests = (
        "import doctest, sys, numpy, modesplit, modesplit.__main__\n"
        "assert modesplit.__file__.startswith(sys.prefix), modesplit.__file__\n"
        "assert modesplit.__version__ == sys.argv[1], modesplit.__version__\n"
        "attempted = 0\n"
        "for module in (modesplit, modesplit.__main__):\n"
        "    result = doctest.testmod(module, extraglobs={'np': numpy},\n"
        "                             optionflags=doctest.NORMALIZE_WHITESPACE)\n"
        "    attempted += result.attempted\n"
        "    if result.failed:\n"
        "        sys.exit(f'{module.__name__}: {result.failed} examples failed')\n"
        "print(attempted)\n"
    )
    attempted = int(run([python, "-c", doctests, version], cwd=there))
    if attempted < 15:
        fail(f"only {attempted} examples ran")
    step(f"{attempted} examples hold")

    step("python -m modesplit examples/two_groups.txt --threshold 1.0")
    printed = run([python, "-m", "modesplit", ROOT / "examples" / "two_groups.txt",
                   "--threshold", "1.0"], cwd=there)
    if printed != "13.64095\n":
        fail(f"python -m modesplit printed {printed!r}, not '13.64095'")
    # A venv that sees none of the system's packages has no wheel package
    # (nor NumPy): pip install from the tree says what is missing and how to
    # get it, without a traceback.
    step("a venv without the system's packages: pip install --no-build-isolation .")
    bare = work / "bare-venv"
    run(["/usr/bin/python3", "-m", "venv", bare])
    if subprocess.run([bare / "bin" / "python", "-c", "import wheel"],
                      capture_output=True).returncode == 0:
        step("skipped: this venv has the wheel package")
    else:
        done = subprocess.run([str(bare / "bin" / "pip"), "install", "--no-build-isolation",
                               "--no-index", str(ROOT)], capture_output=True, text=True)
        said = done.stdout + done.stderr
        if done.returncode == 0 or "python3-wheel" not in said or "Traceback" in said:
            fail(f"pip install in a bare venv exited with {done.returncode}, saying:\n{said[-3000:]}")
    step("passed")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])

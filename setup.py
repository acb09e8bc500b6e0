"""The build of the Python package for pip and python -m build (pyproject.toml
holds its metadata).

The extension modesplit._core is built by the project's own CMake build,
the same python/CMakeLists.txt as a plain CMake build's, configured with
the interpreter that runs this build and with nothing but the package and
the module audit; the pure-Python files come from python/modesplit. The
version is the project's, read from CMakeLists.txt.

The wheel is tagged manylinux2014 (manylinux_2_17) when tools/module_audit
finds that the extension keeps to that platform's rules: glibc 2.17, no C++
runtime newer than GCC 4.8's, only the system's libraries. Otherwise it
keeps the plain linux tag and says why.

    MODESPLIT_JOBS   parallel jobs for the CMake build (default: every core)
    CMAKE            the cmake program (default: cmake on PATH)
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

try:
    from setuptools.command.bdist_wheel import bdist_wheel
except ImportError:
    try:
        from wheel.bdist_wheel import bdist_wheel
    except ImportError:
        # Setuptools before 70.1 makes wheels with the wheel package alone:
        # said plainly, in place of the traceback of the failed import.
        sys.exit(
            "setup.py: building the package needs the Python package 'wheel' (or setuptools "
            "70.1 or later), which this Python lacks.\n"
            "  Debian: apt-get install python3-wheel, and a venv made with "
            "--system-site-packages to see it;\n"
            "  with a package index: pip install wheel, or pip install . without "
            "--no-build-isolation, which fetches it."
        )

ROOT = Path(__file__).resolve().parent
# setuptools' own build files, beside the project's other builds.
BUILD_BASE = "build/setuptools"
MANYLINUX = {"linux_x86_64": "manylinux_2_17_x86_64.manylinux2014_x86_64"}


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    match = re.search(r"^project\(modesplit VERSION ([0-9.]+)", text, re.M)
    if not match:
        sys.exit("setup.py: no 'project(modesplit VERSION ...)' in CMakeLists.txt")
    return match.group(1)


def run(command, **kwargs):
    print("setup.py: " + " ".join(str(c) for c in command), flush=True)
    subprocess.run([str(c) for c in command], check=True, **kwargs)


class CMakeExtension(Extension):
    """An extension that the CMake build makes: no sources of setuptools'."""

    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        cmake = os.environ.get("CMAKE") or shutil.which("cmake")
        if not cmake:
            sys.exit("setup.py: CMake 3.16 or later is needed to build the extension (Debian: cmake)")
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            cmake, "-S", ROOT, "-B", build,
            "-DCMAKE_BUILD_TYPE=Release",
            "-DMODESPLIT_BUILD_TESTS=OFF",
            "-DMODESPLIT_BUILD_BENCHMARKS=OFF",
            "-DMODESPLIT_BUILD_MEX=OFF",
            "-DMODESPLIT_BUILD_PYTHON=ON",
            f"-DPython3_EXECUTABLE={sys.executable}",
        ]
        try:  # pybind11 of the build's requirements, when it is importable
            import pybind11

            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass  # CMake looks for it (Debian: pybind11-dev)
        # The configure output says whether the extension can be built.
        done = subprocess.run([str(c) for c in configure], capture_output=True, text=True)
        sys.stdout.write(done.stdout)
        sys.stderr.write(done.stderr)
        status = re.search(r"^-- modesplit: Python module: (.*)$", done.stdout, re.M)
        if done.returncode != 0 or not status or not status.group(1).startswith("built"):
            sys.exit("setup.py: the CMake build cannot make the extension"
                     + (f": {status.group(1)}" if status else ""))
        jobs = os.environ.get("MODESPLIT_JOBS") or self.parallel or os.cpu_count() or 2
        run([cmake, "--build", build, "-j", jobs, "--target", "modesplit_python_core", "module_audit"])

        package = build / "python" / "modesplit"
        built = sorted(package.glob("_core*.so"))
        if len(built) != 1:
            sys.exit(f"setup.py: expected one extension in {package}, found {built}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)
        shutil.copyfile(package / "_version.py", target.parent / "_version.py")

        audit = subprocess.run([build / "bin" / "module_audit", "--python", target],
                               capture_output=True, text=True)
        self.distribution.modesplit_audit = (audit.returncode, audit.stdout + audit.stderr)


class Wheel(bdist_wheel):
    def get_tag(self):
        python, abi, platform = super().get_tag()
        audit = getattr(self.distribution, "modesplit_audit", None)
        if platform in MANYLINUX and audit is not None:
            status, problems = audit
            if status == 0:
                platform = MANYLINUX[platform]
            else:
                print(f"setup.py: the wheel keeps the tag {platform}: the extension does not keep "
                      f"to manylinux2014's rules:\n{problems}", file=sys.stderr)
        return python, abi, platform


os.makedirs(BUILD_BASE, exist_ok=True)
setup(
    version=project_version(),
    package_dir={"": "python"},
    packages=["modesplit"],
    package_data={"modesplit": ["py.typed", "*.pyi"]},
    ext_modules=[CMakeExtension("modesplit._core")],
    cmdclass={"build_ext": CMakeBuild, "bdist_wheel": Wheel},
    options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
    zip_safe=False,
)

# Cross-build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu:
#
#   cmake -S . -B build/arm -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake \
#         -DMODESPLIT_BUILD_MEX=OFF -DMODESPLIT_BUILD_OCTAVE=OFF -DMODESPLIT_BUILD_PYTHON=OFF \
#         -DMODESPLIT_BUILD_BENCHMARKS=OFF
#
# builds the libraries, the tools and the GoogleTest suites (GoogleTest
# compiled from its sources, cmake/ModesplitGTestSources.cmake) for a build
# whose hot paths take their plain C++ branches, since aarch64 has no SSE2.
# Programs of the build run under qemu-user (qemu-aarch64) when it is
# installed, which is how ctest, test discovery and the tests' own child
# processes run them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(_triple aarch64-linux-gnu)
find_program(CMAKE_C_COMPILER NAMES ${_triple}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${_triple}-g++)
if(NOT CMAKE_C_COMPILER OR NOT CMAKE_CXX_COMPILER)
  message(FATAL_ERROR "no ${_triple} compiler: install g++-aarch64-linux-gnu (scripts/install-deps does it)")
endif()

set(_sysroot /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH ${_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# aarch64 has fused multiply-adds in every core, and GCC contracts a * b + c
# into one wherever it can unless told not to (C++ modes included), which
# changes the last bit of some results: without -ffp-contract=off GCC 12
# fuses in modesplit_pvalue's interpolation and the null simulation, and
# cross.probe_bits finds conservative p-values a few ulps off the native
# build's on 15 of its 428 samples, where the suites and the cut points
# still agree. The project's targets say it (ModesplitTargets.cmake); saying
# it here too covers every other target of the build, GoogleTest and the
# checks of the configure step included.
set(CMAKE_C_FLAGS_INIT -ffp-contract=off)
set(CMAKE_CXX_FLAGS_INIT -ffp-contract=off)

find_program(MODESPLIT_QEMU NAMES qemu-${CMAKE_SYSTEM_PROCESSOR}
             DOC "qemu-user's emulator, which runs the aarch64 programs of the build")
if(MODESPLIT_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MODESPLIT_QEMU} -L ${_sysroot})
endif()

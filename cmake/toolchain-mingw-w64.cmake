# Cross-build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64):
#
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake
#
# builds toolbox/modesplit.mexw64 and the Windows copy of our own MEX host
# (bin/libmx.dll, bin/libmex.dll, bin/mexrun.exe); scripts/build-windows does
# exactly this. Programs of the build run under Wine when it is installed,
# which is how the tests run them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
# The posix thread model, whose C++ runtime has std::thread and std::mutex
# (the win32 one of GCC 12 has neither); its thread library, winpthread, is
# linked statically with the rest of the runtime (ModesplitTargets.cmake).
find_program(CMAKE_C_COMPILER NAMES ${_mingw}-gcc-posix)
find_program(CMAKE_CXX_COMPILER NAMES ${_mingw}-g++-posix)
find_program(CMAKE_RC_COMPILER NAMES ${_mingw}-windres)
if(NOT CMAKE_C_COMPILER OR NOT CMAKE_CXX_COMPILER)
  message(FATAL_ERROR "no ${_mingw} compiler: install g++-mingw-w64-x86-64 (scripts/install-deps does it)")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(MODESPLIT_WINE NAMES wine64 wine DOC "Wine, which runs the Windows programs of the build")
if(MODESPLIT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MODESPLIT_WINE})
endif()

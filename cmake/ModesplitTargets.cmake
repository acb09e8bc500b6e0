# The standard set of properties for every target of the project.
#
# -ffp-contract=off: the numerical results are defined operation by operation;
# letting the compiler fuse a multiply and an add into one FMA would change
# the last bit of some results. -ffast-math is refused for the same reason
# (the numerical sources also #error on __FAST_MATH__).
include_guard(GLOBAL)

function(modesplit_target_defaults target)
  set_target_properties(${target} PROPERTIES
    CXX_STANDARD 17
    CXX_STANDARD_REQUIRED ON
    CXX_EXTENSIONS OFF
    POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Wformat=2
    -ffp-contract=off)
  if(MODESPLIT_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # On Windows the C++ runtime, libgcc and the thread library are linked
  # into every binary: a MATLAB installation has no MinGW runtime DLLs, and
  # the ones on a user's PATH may be of any version. What is left to import
  # is KERNEL32 and the C runtime (a test audits the modules' imports).
  if(WIN32)
    target_link_options(${target} PRIVATE -static)
  endif()
  # Every target or none: the paired passes' lanes are chosen in a header
  # (isotonic/lane_pair.h), and every part of one build must choose alike.
  if(MODESPLIT_PORTABLE_KERNELS)
    target_compile_definitions(${target} PRIVATE MODESPLIT_PORTABLE_KERNELS)
  endif()
  # Only ever requested explicitly; every target of the project (libraries,
  # modules, host and tests alike) gets it, and nothing of a parent project.
  if(MODESPLIT_SANITIZE)
    target_compile_options(${target} PRIVATE
      -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A static, position-independent library of one subsystem, with its
# modesplit::<name> alias. Headers are included as "<folder>/<header>.h";
# HEADERS are the public, installed ones, INTERNAL_HEADERS stay in the tree.
function(modesplit_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS;INTERNAL_HEADERS;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES} ${ARG_HEADERS} ${ARG_INTERNAL_HEADERS})
  add_library(modesplit::${name} ALIAS ${name})
  modesplit_target_defaults(${name})
  target_compile_features(${name} PUBLIC cxx_std_17)
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:include/modesplit>)
  if(ARG_DEPENDS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  endif()
  set_property(TARGET ${name} PROPERTY EXPORT_NAME ${name})
  set_property(TARGET ${name} PROPERTY MODESPLIT_PUBLIC_HEADERS ${ARG_HEADERS})
endfunction()

# MEX modules: one call of modesplit_add_mex_module makes a MEX function for
# both hosts from the same gateway sources.
#
#   modesplit_add_mex_module(<name> SOURCES <source>... [LIBS <library>...])
#
# builds
#   <name>_mex     toolbox/<name>.mexa64, for the 64-bit Linux MEX ABI (our own
#                  host and the interactive one), with the 32-bit-dimension
#                  calls of mexhost/mex_abi.h and the C++ runtime linked in;
#                  in the cross-build for Windows toolbox/<name>.mexw64, a DLL
#                  with the same calls, imported from libmx.dll and libmex.dll
#   <name>_octave  toolbox/<name>.mex for GNU Octave, through Octave's mex.h,
#                  when Octave was found (cmake/ModesplitOctave.cmake)
# and adds <name> to the global property MODESPLIT_MEX_MODULES, from which
# the toolbox folder, its install, the release archive and the tests take
# their modules. For example:
#
#   modesplit_add_mex_module(modesplit SOURCES modesplit_gateway.cpp
#                            LIBS modesplit::modesplit)
#
# SOURCES are the gateway sources (relative to the calling folder), which
# include "gateway/mex_binding.h" for the host calls; LIBS the libraries they
# use. toolbox/<name>.m, the function's help text, must exist: the configure
# stops without it.
#
# Every module exports mexFunction alone, under the version node MEX, and is
# linked with --no-undefined, so that a misspelt host call fails at link time.
# The symbol audit (tools/module_audit.cpp, which
# tests/gateway/module_symbols_test.cpp runs) checks every module of
# MODESPLIT_MEX_MODULES: exports, the host calls it may make (a new module's
# calls are added to tests/gateway/host_calls.txt), the GLIBC 2.17, GLIBCXX
# and CXXABI ceilings, the libraries it names, no run path.
include_guard(GLOBAL)
include(ModesplitTargets)
include(ModesplitOctave)

get_filename_component(MODESPLIT_GATEWAY_DIR "${CMAKE_CURRENT_LIST_DIR}/../gateway" ABSOLUTE)

# modesplit_add_mex_target(<target> HOST matlab|octave OUTPUT_NAME <name>
#                          OUTPUT_DIRECTORY <dir> SOURCES <source>...
#                          [LIBS <library>...] [SHARED_RUNTIME])
#
# One module file <dir>/<name>.mexa64 (matlab; .mexw64 on Windows) or
# <dir>/<name>.mex (octave).
# A matlab module is linked against the libmx and libmex given in LIBS; it
# carries its C++ runtime unless SHARED_RUNTIME is given (the instrumented
# copies of the tests) or the build is instrumented.
function(modesplit_add_mex_target target)
  cmake_parse_arguments(ARG "SHARED_RUNTIME" "HOST;OUTPUT_NAME;OUTPUT_DIRECTORY" "SOURCES;LIBS"
                        ${ARGN})
  set(_gateway ${MODESPLIT_GATEWAY_DIR})
  set(_bindings ${_gateway}/mex_binding.h ${_gateway}/mex_binding_matlab.h
                ${_gateway}/mex_binding_octave.h ${_gateway}/mex_binding_windows.h)
  if(WIN32)
    # A DLL exports what its source marks for export (MODESPLIT_MEX_ENTRY)
    # and links against import libraries, which leave nothing undefined;
    # the C++ runtime, libgcc included, is linked in (ModesplitTargets.cmake).
    add_library(${target} MODULE ${ARG_SOURCES} ${_bindings})
    modesplit_target_defaults(${target})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    set_target_properties(${target} PROPERTIES
      PREFIX "" SUFFIX .mexw64
      OUTPUT_NAME ${ARG_OUTPUT_NAME}
      LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
    # --gc-sections keeps only the parts of the runtime the module uses, and
    # -s leaves out the symbol table, which no Windows loader reads.
    target_link_options(${target} PRIVATE -Wl,--gc-sections -s)
    if(NOT ARG_HOST STREQUAL "matlab")
      message(FATAL_ERROR "modesplit_add_mex_target(${target}): Windows has the matlab HOST only")
    endif()
    return()
  endif()

  set(_version_script ${_gateway}/mexfunction.map)
  add_library(${target} MODULE ${ARG_SOURCES} ${_gateway}/glibc_floor.cpp ${_bindings})
  modesplit_target_defaults(${target})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${ARG_OUTPUT_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    # The host provides the MEX libraries at load; the module carries no
    # path of this build tree.
    SKIP_BUILD_RPATH ON
    LINK_DEPENDS ${_version_script})
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${_version_script} -Wl,--no-undefined -Wl,--as-needed)

  if(ARG_HOST STREQUAL "matlab")
    set_target_properties(${target} PROPERTIES SUFFIX .mexa64)
    # The calls that newer glibc versions give new symbol versions go to the
    # old versions (gateway/glibc_floor.cpp).
    target_link_options(${target} PRIVATE
      -Wl,--wrap=exp,--wrap=log,--wrap=pthread_create,--wrap=pthread_join)
    # The interactive host ships an older C++ runtime than this compiler's
    # and loads it first. Which runtime symbols a module needs depends on the
    # compiler's headers and the optimisation level, not only on its code (an
    # unoptimised std::vector already needs a GLIBCXX_3.4.29 function here),
    # so the module brings its own runtime, hidden by the version script, and
    # needs no GLIBCXX or CXXABI version at all; --gc-sections keeps only the
    # parts it uses. libgcc stays shared: the host's errors unwind through
    # the module with the system's one unwinder. The sanitizer runtimes must
    # see the module's allocations and throws, so instrumented modules use
    # the shared runtime: no interactive host could load them anyway.
    if(NOT ARG_SHARED_RUNTIME AND NOT MODESPLIT_SANITIZE)
      target_link_options(${target} PRIVATE -static-libstdc++ -Wl,--gc-sections)
    endif()
  elseif(ARG_HOST STREQUAL "octave")
    set_target_properties(${target} PROPERTIES SUFFIX .mex)
    target_compile_definitions(${target} PRIVATE MODESPLIT_MEX_HOST_OCTAVE)
    target_include_directories(${target} SYSTEM PRIVATE ${MODESPLIT_OCTAVE_INCLUDE_DIR})
    target_link_libraries(${target} PRIVATE ${MODESPLIT_OCTAVE_LIBRARIES})
  else()
    message(FATAL_ERROR "modesplit_add_mex_target(${target}): HOST must be matlab or octave")
  endif()
endfunction()

function(modesplit_add_mex_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "modesplit_add_mex_module(${name}): no SOURCES")
  endif()
  # Absolute, so that tests in other folders can build copies of the module.
  set(_sources)
  foreach(_source IN LISTS ARG_SOURCES)
    get_filename_component(_source ${_source} ABSOLUTE)
    list(APPEND _sources ${_source})
  endforeach()
  set(_toolbox ${PROJECT_BINARY_DIR}/toolbox)

  modesplit_add_mex_target(${name}_mex HOST matlab OUTPUT_NAME ${name}
    OUTPUT_DIRECTORY ${_toolbox} SOURCES ${_sources}
    LIBS ${ARG_LIBS} modesplit::mexhost_mex modesplit::mexhost_mx)
  set_target_properties(${name}_mex PROPERTIES
    MODESPLIT_MEX_SOURCES "${_sources}" MODESPLIT_MEX_LIBS "${ARG_LIBS}")
  if(MODESPLIT_OCTAVE_FOUND)
    modesplit_add_mex_target(${name}_octave HOST octave OUTPUT_NAME ${name}
      OUTPUT_DIRECTORY ${_toolbox} SOURCES ${_sources} LIBS ${ARG_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY MODESPLIT_MEX_MODULES ${name})
endfunction()

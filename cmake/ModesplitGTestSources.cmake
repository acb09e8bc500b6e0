# GoogleTest compiled from Debian's sources of it (the googletest package),
# for a cross-build, for which no build of it is packaged: defines
# GTest::GTest and GTest::Main, the names FindGTest gives, when
# MODESPLIT_GTEST_SOURCE_DIR is found, and nothing when it is not.
include_guard(GLOBAL)

find_path(MODESPLIT_GTEST_SOURCE_DIR src/gtest-all.cc
          PATHS /usr/src/googletest/googletest /usr/src/gtest NO_CMAKE_FIND_ROOT_PATH
          DOC "GoogleTest's sources (googletest), compiled for the target of a cross-build")
if(MODESPLIT_GTEST_SOURCE_DIR)
  find_package(Threads REQUIRED)
  set(_dir ${MODESPLIT_GTEST_SOURCE_DIR})
  add_library(modesplit_gtest STATIC ${_dir}/src/gtest-all.cc)
  target_include_directories(modesplit_gtest SYSTEM PUBLIC ${_dir}/include PRIVATE ${_dir})
  target_link_libraries(modesplit_gtest PUBLIC Threads::Threads)
  add_library(modesplit_gtest_main STATIC ${_dir}/src/gtest_main.cc)
  target_link_libraries(modesplit_gtest_main PUBLIC modesplit_gtest)
  set_target_properties(modesplit_gtest modesplit_gtest_main PROPERTIES CXX_STANDARD 17)
  add_library(GTest::GTest ALIAS modesplit_gtest)
  add_library(GTest::Main ALIAS modesplit_gtest_main)
endif()

# SPDX-License-Identifier: MIT
# GoogleTest for a cross build: compiled from the sources that Debian's
# googletest package installs in /usr/src/googletest, since the libraries of
# libgtest-dev are built for the build machine.
set(CORVANE_GOOGLETEST_SOURCE /usr/src/googletest
    CACHE PATH "GoogleTest sources, compiled for the target in a cross build")
if(NOT EXISTS ${CORVANE_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "no GoogleTest sources in ${CORVANE_GOOGLETEST_SOURCE} "
                      "(Debian: apt-get install googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${CORVANE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# The sources define the GTest::gtest and GTest::gtest_main aliases themselves.

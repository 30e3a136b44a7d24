# SPDX-License-Identifier: MIT
# The Debian package that `cpack -G DEB` makes in the build tree, from the
# install rules (included from the top-level CMakeLists.txt after them).
# It describes itself as the source package in debian/ does, from the same
# files: the control fields of debian/control, debian/copyright and the one
# history of the package, debian/changelog.
set(corvane_debian ${PROJECT_SOURCE_DIR}/debian)
file(READ ${corvane_debian}/control corvane_control)
# corvane_control_field(FIELD VAR): VAR is the first FIELD: of debian/control.
function(corvane_control_field field var)
  if(NOT corvane_control MATCHES "(^|\n)${field}: ([^\n]+)")
    message(FATAL_ERROR "${corvane_debian}/control has no ${field}: field")
  endif()
  set(${var} "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()
corvane_control_field(Maintainer CPACK_PACKAGE_CONTACT)
corvane_control_field(Section CPACK_DEBIAN_PACKAGE_SECTION)
corvane_control_field(Priority CPACK_DEBIAN_PACKAGE_PRIORITY)
corvane_control_field(Description CPACK_PACKAGE_DESCRIPTION_SUMMARY)
# The extended description: the lines after Description:, each indented by
# one blank (" ." for an empty line), as text without the indent.
if(NOT corvane_control MATCHES "\nDescription: [^\n]+\n(( [^\n]*\n?)+)")
  message(FATAL_ERROR "${corvane_debian}/control: Description: has no extended description")
endif()
string(STRIP "${CMAKE_MATCH_1}" description)
string(REPLACE "\n .\n" "\n\n" description "${description}")
string(REPLACE "\n " "\n" CPACK_PACKAGE_DESCRIPTION "${description}")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The same strip, for the sections it keeps that Debian drops.
set(CPACK_CORVANE_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_pre_build.cmake)
# The files that script puts into the package's documentation.
set(CPACK_CORVANE_DEBIAN_CHANGELOG ${corvane_debian}/changelog)
set(CPACK_CORVANE_DEBIAN_COPYRIGHT ${corvane_debian}/copyright)
# The Depends: line is worked out by dpkg-shlibdeps (dpkg-dev), which CPack
# runs on the files that `file` says are ELF objects.
find_program(CORVANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(CORVANE_FILE file)
if(CORVANE_DPKG_SHLIBDEPS AND CORVANE_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
set(CPACK_GENERATOR DEB)
include(CPack)

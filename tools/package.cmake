# SPDX-License-Identifier: MIT
# The Debian package that `cpack -G DEB` makes in the build tree, from the
# install rules (included from the top-level CMakeLists.txt after them).
set(CPACK_PACKAGE_CONTACT "Corvane BBS sysops <sysop@bbs.corvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mail digests and index rebuilds for Corvane BBS mailboxes")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "plovard turns a Corvane BBS mailbox into a plain-text mail digest in the\n"
       "layout of RFC 1153, ready for a file or for a news or mail transport\n"
       "program; renfold rebuilds a mailbox's index file from its mailbox file.")
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The same strip, for the sections it keeps that Debian drops.
set(CPACK_CORVANE_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_pre_build.cmake)
# The Debian changelog, which that script compresses into the package.
set(CPACK_CORVANE_DEBIAN_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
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

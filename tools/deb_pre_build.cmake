# SPDX-License-Identifier: MIT
# Run by CPack on the staged files before it builds the package: Debian ships
# manual pages compressed with gzip -9n (-n: no name or time stamp, so the
# package is reproducible). A plain `cmake --install` keeps them as they are.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(GZIP gzip REQUIRED)
file(GLOB pages "${CPACK_TEMPORARY_DIRECTORY}/${CPACK_PACKAGING_INSTALL_PREFIX}/share/man/man1/*.1")
foreach(page IN LISTS pages)
  execute_process(COMMAND ${GZIP} -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

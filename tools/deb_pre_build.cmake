# SPDX-License-Identifier: MIT
# Run by CPack on the staged files before it builds the package, to give them
# the shape Debian asks for. A plain `cmake --install`, and every other
# generator, keeps them as they are.
#  - The programs, already stripped, also lose the compiler's .comment and
#    .note sections, as Debian's own packages do.
#  - Manual pages and the changelog are compressed with gzip -9n (-n: no name
#    or time stamp, so the package is reproducible).
#  - The copyright file is the source package's debian/copyright, whose
#    License: paragraph is LICENSE's; LICENSE itself leaves the package,
#    since Debian keeps all licence text in that one file.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(GZIP gzip REQUIRED)
set(usr "${CPACK_TEMPORARY_DIRECTORY}/${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${usr}/share/doc/${CPACK_PACKAGE_NAME}")

if(CPACK_CORVANE_STRIP)
  file(GLOB programs "${usr}/bin/*")
  foreach(program IN LISTS programs)
    execute_process(COMMAND ${CPACK_CORVANE_STRIP} --remove-section=.comment
                            --remove-section=.note ${program} COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()

file(GLOB pages "${usr}/share/man/man1/*.1")
foreach(page IN LISTS pages)
  execute_process(COMMAND ${GZIP} -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# A native package: its version has no Debian revision, and its changelog is
# changelog.gz. The newest entry must be this version's.
file(STRINGS "${CPACK_CORVANE_DEBIAN_CHANGELOG}" newest LIMIT_COUNT 1)
string(FIND "${newest}" "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) " at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "the newest entry of ${CPACK_CORVANE_DEBIAN_CHANGELOG} is not "
                      "version ${CPACK_PACKAGE_VERSION}: \"${newest}\"; add one for it")
endif()
execute_process(COMMAND ${GZIP} -9nc "${CPACK_CORVANE_DEBIAN_CHANGELOG}"
                OUTPUT_FILE "${doc}/changelog.gz" COMMAND_ERROR_IS_FATAL ANY)

file(COPY_FILE "${CPACK_CORVANE_DEBIAN_COPYRIGHT}" "${doc}/copyright")
file(REMOVE "${doc}/LICENSE")

# SPDX-License-Identifier: MIT
# Run by CPack on the staged files before it builds the package, to give them
# the shape Debian asks for. A plain `cmake --install`, and every other
# generator, keeps them as they are.
#  - The programs, already stripped, also lose the compiler's .comment and
#    .note sections, as Debian's own packages do.
#  - Manual pages and the changelog are compressed with gzip -9n (-n: no name
#    or time stamp, so the package is reproducible).
#  - The licence goes into the machine-readable copyright file, made from
#    LICENSE so that the two cannot drift apart; LICENSE itself leaves the
#    package, since Debian keeps all licence text in that one file.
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

# LICENSE: a title line, the copyright line, then the permission notice, which
# becomes the License: paragraph (each line indented, an empty line as " .").
file(READ "${doc}/LICENSE" licence)
if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "${doc}/LICENSE does not open with the MIT title and a copyright line")
endif()
set(holder "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " text " ${text}")
file(WRITE "${doc}/copyright"
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${CPACK_PACKAGE_NAME}\n"
     "Upstream-Contact: ${CPACK_PACKAGE_CONTACT}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${holder}\n"
     "License: MIT\n"
     "${text}\n")
file(REMOVE "${doc}/LICENSE")

# SPDX-License-Identifier: MIT
# The Windows download that `cpack -G ZIP` makes in the build tree: both
# programs, the README for Windows users (docs/README-windows.txt) and the
# licence as README.txt and LICENSE.txt with CR LF line ends, and the manual
# pages as HTML (by mandoc; as plain text by groff where mandoc is missing),
# all at the top of one folder, so that each opens with a double click. Its
# files are the install component "windows", so that the install rules for
# POSIX systems stay out of it.
set(windows_docs ${CMAKE_BINARY_DIR}/windows-docs)
find_program(CORVANE_MANDOC mandoc)
find_program(CORVANE_GROFF groff)
set(windows_pages)
foreach(page plovard renfold)
  set(source ${PROJECT_SOURCE_DIR}/docs/${page}.1)
  if(CORVANE_MANDOC)
    set(output ${windows_docs}/${page}.html)
    set(render ${CORVANE_MANDOC} -T html)
  elseif(CORVANE_GROFF)
    set(output ${windows_docs}/${page}.txt)
    set(render ${CORVANE_GROFF} -man -T utf8 -P -cbou)
  else()
    message(WARNING "neither mandoc nor groff: the Windows zip goes without manual pages")
    break()
  endif()
  list(JOIN render " " render)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${windows_docs}
                     COMMAND sh -c "${render} \"$0\" > \"$1\"" ${source} ${output}
                     DEPENDS ${source} VERBATIM)
  list(APPEND windows_pages ${output})
endforeach()
# The README names the version and the manual pages that the zip holds.
set(MANUAL_PAGES)
foreach(page IN LISTS windows_pages)
  get_filename_component(name ${page} NAME)
  list(APPEND MANUAL_PAGES ${name})
endforeach()
list(JOIN MANUAL_PAGES " and " MANUAL_PAGES)
if(NOT MANUAL_PAGES)
  set(MANUAL_PAGES "left out of this build")
endif()
configure_file(${PROJECT_SOURCE_DIR}/docs/README-windows.txt ${windows_docs}/README-windows.txt
               @ONLY)
# windows_text(SOURCE NAME): NAME.txt, SOURCE with CR LF line ends.
set(windows_texts)
function(windows_text source name)
  set(output ${windows_docs}/${name}.txt)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${output}
                             -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
                     DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
                     VERBATIM)
  set(windows_texts ${windows_texts} ${output} PARENT_SCOPE)
endfunction()
windows_text(${windows_docs}/README-windows.txt README)
windows_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE)
add_custom_target(windows_docs ALL DEPENDS ${windows_pages} ${windows_texts})

install(TARGETS plovard renfold RUNTIME DESTINATION . COMPONENT windows)
install(FILES ${windows_texts} ${windows_pages} DESTINATION . COMPONENT windows)

set(windows_zip_name ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_FILE_NAME ${windows_zip_name})
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};windows;/")
set(CPACK_GENERATOR ZIP)
include(CPack)

if(BUILD_TESTING)
  add_test(NAME windows_zip
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/windows_zip_test.sh ${CMAKE_BINARY_DIR}
                   ${CMAKE_BINARY_DIR}/windows_zip_test
                   ${windows_zip_name} ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION}
                   $<TARGET_FILE:version_info> ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(windows_zip PROPERTIES LABELS package)
endif()

# What `cmake --install` puts under the prefix: the commands in bin, the
# compiled manual in share/kiv, a manual page per command in share/man/man1
# and those of the files they read in share/man/man5;
# and the Debian package that CPack makes of the same files.
# Stripping (`--strip`, and the package) drops the configuration block
# that the build appended to the resident programs; the last install step
# appends it again.

set(KIV_COMMANDS kivcomp kivmerge kivlist kivnotes kivtitle kivmode kivuse kivcall kivpc kivtop kivrun kivcapt
    kivpinst kivman kivpic kivinfo)
set(kiv_installed)
foreach(command IN LISTS KIV_COMMANDS)
  if(TARGET ${command})
    list(APPEND kiv_installed ${command})
  endif()
endforeach()
install(TARGETS ${kiv_installed} RUNTIME DESTINATION bin)
install(FILES ${CMAKE_BINARY_DIR}/docs/manual.KIV DESTINATION share/kiv)

# Manual pages, compressed as Debian keeps them (man reads them either way).
set(kiv_pages)
foreach(command IN LISTS kiv_installed)
  set(page ${CMAKE_SOURCE_DIR}/docs/man/${command}.1)
  if(NOT EXISTS ${page})
    message(WARNING "${command} has no manual page (docs/man/${command}.1)")
    continue()
  endif()
  set(packed ${CMAKE_BINARY_DIR}/docs/man/${command}.1.gz)
  add_custom_command(OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/docs/man
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${page} ${packed}
    DEPENDS ${page} VERBATIM)
  list(APPEND kiv_pages ${packed})
endforeach()
# The pages of the files the programs read (section 5), such as the
# programs file of help that follows the program in front.
file(GLOB kiv_file_pages ${CMAKE_SOURCE_DIR}/docs/man/*.5)
set(kiv_pages5)
foreach(page IN LISTS kiv_file_pages)
  get_filename_component(name ${page} NAME)
  set(packed ${CMAKE_BINARY_DIR}/docs/man/${name}.gz)
  add_custom_command(OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/docs/man
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${page} ${packed}
    DEPENDS ${page} VERBATIM)
  list(APPEND kiv_pages5 ${packed})
endforeach()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/docs/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/docs
  COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${CMAKE_SOURCE_DIR}/docs/changelog ${CMAKE_BINARY_DIR}/docs/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/changelog VERBATIM)
add_custom_target(manual_pages ALL DEPENDS ${kiv_pages} ${kiv_pages5} ${CMAKE_BINARY_DIR}/docs/changelog.gz)
install(FILES ${kiv_pages} DESTINATION share/man/man1)
install(FILES ${kiv_pages5} DESTINATION share/man/man5)
install(FILES ${CMAKE_SOURCE_DIR}/docs/copyright DESTINATION share/doc/kiv)
install(FILES ${CMAKE_BINARY_DIR}/docs/changelog.gz DESTINATION share/doc/kiv)

# The installed kivtop names the installed manual as its default help file,
# as kivpinst would write it: a DOS drive and path, without the extension.
install(CODE "set(KIV_STAMP_TOOL \"$<TARGET_FILE:kiv_append_block>\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/stamp_installed_kivtop.cmake)

set(CPACK_PACKAGE_NAME kiv)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "KIV developers <kiv@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pop-up hypertext help for the terminal")
set(CPACK_PACKAGE_DESCRIPTION "A family of programs around one help file format: a compiler, merge and\n list tools, a resident help that pops up over whatever runs in the\n terminal, and tools that turn manual pages and images into help.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "console-setup-linux")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mandoc, man-db")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)

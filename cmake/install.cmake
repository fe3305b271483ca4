# Install rules, manual pages and the Debian package of the sysop's programs.
#
#   cmake --install build --prefix DIR   DIR/bin, DIR/share/man/man1, DIR/share/doc/korvane-tools
#   tools/build-deb.sh                   build-deb/korvane-tools_VERSION-1_ARCH.deb (CPack)
#
# Included at the end of the top CMakeLists.txt, so that every program's target exists here.

include(GNUInstallDirs)

option(KV_DEBIAN_LAYOUT
       "Install as a Debian package does: compressed pages and changelogs, the copyright file" OFF)

set(KV_PACKAGE korvane-tools)
set(KV_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KV_PACKAGE})
set(KV_MAN1DIR ${CMAKE_INSTALL_MANDIR}/man1)

# The programs this tree builds (each only where its sources are here).
set(KV_PROGRAMS)
foreach(program KVMAINT KVCONFIG KVDATA)
  if(TARGET ${program})
    list(APPEND KV_PROGRAMS ${program})
  endif()
endforeach()

# Each program's manual page, with the version filled in.
set(KV_PAGES)
foreach(program ${KV_PROGRAMS})
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${program}.1.in ${CMAKE_BINARY_DIR}/man/man1/${program}.1
                 @ONLY)
  list(APPEND KV_PAGES ${CMAKE_BINARY_DIR}/man/man1/${program}.1)
endforeach()

# The tests that hold each page against its program's --help, one row per program built.
if(TARGET test_packaging)
  set(rows "")
  foreach(program ${KV_PROGRAMS})
    string(APPEND rows
           "{\"${program}\", \"$<TARGET_FILE:${program}>\", \"${CMAKE_BINARY_DIR}/man/man1/${program}.1\"},\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/packaging/programs.inc CONTENT "${rows}")
  target_include_directories(test_packaging PRIVATE ${CMAKE_BINARY_DIR}/packaging)
  target_compile_definitions(
    test_packaging PRIVATE KV_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/docs/examples"
                           KV_KVMAINT_PATH="$<TARGET_FILE:KVMAINT>"
                           KV_KVDATA_PATH="$<TARGET_FILE:KVDATA>"
                           KV_KVMAINT_PAGE="${CMAKE_BINARY_DIR}/man/man1/KVMAINT.1"
                           KV_KVCONFIG_PATH="$<TARGET_FILE:KVCONFIG>"
                           KV_CMAKE_COMMAND="${CMAKE_COMMAND}" KV_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(test_packaging ${KV_PROGRAMS})
endif()

# Everything installed, and no more: what tools/build-deb.sh builds before packaging.
add_custom_target(kv_install_files DEPENDS ${KV_PAGES})
add_dependencies(kv_install_files ${KV_PROGRAMS})

install(TARGETS ${KV_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/examples/ DESTINATION ${KV_DOCDIR}/examples)
# The README is installed beside the guide, not above docs/ as in the source tree: its links
# into docs/ are made to reach the files installed beside it (the guide, the page's pictures),
# and the guide's to PACKAGING.md likewise.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/README.md)
file(READ ${CMAKE_SOURCE_DIR}/README.md kv_readme)
string(REPLACE "](docs/" "](" kv_readme "${kv_readme}")
file(WRITE ${CMAKE_BINARY_DIR}/doc/README.md "${kv_readme}")
file(GLOB KV_DOC_IMAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.png)
install(FILES ${CMAKE_BINARY_DIR}/doc/README.md ${CMAKE_SOURCE_DIR}/docs/GUIDE.md
              ${CMAKE_SOURCE_DIR}/docs/PACKAGING.md ${KV_DOC_IMAGES} DESTINATION ${KV_DOCDIR})

if(NOT KV_DEBIAN_LAYOUT)
  install(FILES ${KV_PAGES} DESTINATION ${KV_MAN1DIR})
  install(FILES ${CMAKE_SOURCE_DIR}/CHANGELOG.md DESTINATION ${KV_DOCDIR})
else()
  # Debian keeps pages and changelogs compressed (gzip -n: no name or time stamp, so that the
  # same sources give the same package), names the upstream changelog changelog.gz beside
  # changelog.Debian.gz, and wants the copyright file.
  set(debian_dir ${CMAKE_SOURCE_DIR}/tools/debian)
  file(STRINGS ${debian_dir}/changelog debian_top LIMIT_COUNT 1)
  if(NOT debian_top MATCHES "^${KV_PACKAGE} \\(${PROJECT_VERSION}-[0-9]+\\) ")
    message(FATAL_ERROR "tools/debian/changelog begins \"${debian_top}\": "
                        "its first entry must be for version ${PROJECT_VERSION}")
  endif()
  set(compressed)
  macro(kv_gzip source output)
    add_custom_command(OUTPUT ${output} COMMAND gzip -9 -n -c ${source} > ${output}
                       DEPENDS ${source} VERBATIM)
    list(APPEND compressed ${output})
  endmacro()
  set(gz ${CMAKE_BINARY_DIR}/gz)
  file(MAKE_DIRECTORY ${gz}/man1)
  foreach(page ${KV_PAGES})
    get_filename_component(name ${page} NAME)
    kv_gzip(${page} ${gz}/man1/${name}.gz)
  endforeach()
  kv_gzip(${CMAKE_SOURCE_DIR}/CHANGELOG.md ${gz}/changelog.gz)
  kv_gzip(${debian_dir}/changelog ${gz}/changelog.Debian.gz)
  add_custom_target(kv_compressed ALL DEPENDS ${compressed})
  # Stripped as Debian strips programs: no symbols, no compiler notes (.comment, .note).
  foreach(program ${KV_PROGRAMS})
    install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
        --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
        COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
  add_dependencies(kv_install_files kv_compressed)
  foreach(program ${KV_PROGRAMS})
    install(FILES ${gz}/man1/${program}.1.gz DESTINATION ${KV_MAN1DIR})
  endforeach()
  install(FILES ${gz}/changelog.gz ${gz}/changelog.Debian.gz ${debian_dir}/copyright
          DESTINATION ${KV_DOCDIR})
endif()

# The Debian package. Its version is the project's, with the Debian revision from the top entry
# of tools/debian/changelog; its architecture is the build's (dpkg --print-architecture) and
# its dependencies come from the programs' shared libraries (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KV_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sysop's programs of the Korvane space-empire door game")
set(program_lines
    "KVMAINT_ * KVMAINT: the nightly maintenance run, from the board's nightly event"
    "KVCONFIG_ * KVCONFIG: the full-screen settings editor, which also starts a new game"
    "KVDATA_ * KVDATA: the sysop's data tool: the empires as a table (show), the whole"
    "KVDATA_   game as JSON and back (export, import), an empire taken out (remove),"
    "KVDATA_   the game's web page (html), the snapshots kept before every change"
    "KVDATA_   (snapshots, restore), a check of every game file (check), a league"
    "KVDATA_   of boards whose mailers carry every board's scores (league) and the"
    "KVDATA_   set-up that runs the night from the board's scheduler (integrate)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Korvane is a multi-player, turn-based space-empire game played as a door
on a bulletin-board system. This package holds the programs the sysop runs
beside the playing program, on the game's files in the game directory:
")
foreach(line ${program_lines})
  string(REGEX MATCH "^[A-Z]+" program "${line}")
  string(REGEX REPLACE "^[A-Z]+_" "" line "${line}")
  if(TARGET ${program})
    string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION " ${line}\n")
  endif()
endforeach()
set(KV_MAINTAINER "Korvane maintainers <korvane@example.org>"
    CACHE STRING "The package's Maintainer field: name <address>")
set(CPACK_PACKAGE_CONTACT "${KV_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KV_MAINTAINER}")
# Not "games": that section is for the games themselves, installed in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(KV_DEBIAN_LAYOUT)
  string(REGEX REPLACE "^[^(]*\\([^-]*-([0-9]+)\\).*" "\\1" CPACK_DEBIAN_PACKAGE_RELEASE
                       "${debian_top}")
endif()
include(CPack)

# What `cmake --install` puts where, and the release packages CPack makes
# from that (`make dist`):
#   - on Windows, a zip: quarvel.exe with README.md, LICENSE, CHANGELOG.md,
#     THIRD-PARTY-NOTICES and examples/ (the demo archive and its scheme)
#     beside it;
#   - on Linux, a tar.gz and a .deb of the same tree: bin/quarvel, the man
#     page, and README.md, CHANGELOG.md, the license, THIRD-PARTY-NOTICES and
#     examples/ under share/doc/quarvel (the .deb has Debian's copyright file
#     in place of the last two).

set(QUARVEL_EXAMPLES ${CMAKE_SOURCE_DIR}/examples/demo.xml ${CMAKE_SOURCE_DIR}/examples/XOMSCHM.dat)

# The release programs (the Windows build, and the Linux packages' build with
# the libraries linked in) go out with the copyright and licence notices of
# the libraries built into them: THIRD-PARTY-NOTICES, and for the .deb
# Debian's machine-readable copyright file. packaging/notices/notices makes
# both from the linker's map of the program, so they name what was linked.
set(QUARVEL_NOTICES "")
if(WIN32 OR QUARVEL_STATIC_DEPS)
  set(QUARVEL_LINK_MAP ${CMAKE_BINARY_DIR}/quarvel.map)
  target_link_options(quarvel PRIVATE "LINKER:-Map=${QUARVEL_LINK_MAP}")
  set(notices_script ${CMAKE_SOURCE_DIR}/packaging/notices/notices)
  file(GLOB notice_entries CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/notices/*)
  set(QUARVEL_NOTICES ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES)
  set(QUARVEL_DEBIAN_COPYRIGHT ${CMAKE_BINARY_DIR}/copyright)
  set(notices_commands COMMAND bash ${notices_script} third-party ${QUARVEL_LINK_MAP} ${QUARVEL_NOTICES})
  set(notices_outputs ${QUARVEL_NOTICES})
  if(NOT WIN32)
    list(APPEND notices_commands COMMAND bash ${notices_script} copyright ${QUARVEL_LINK_MAP} ${QUARVEL_DEBIAN_COPYRIGHT})
    list(APPEND notices_outputs ${QUARVEL_DEBIAN_COPYRIGHT})
  endif()
  add_custom_command(
    OUTPUT ${notices_outputs}
    ${notices_commands}
    DEPENDS quarvel ${notice_entries} ${CMAKE_SOURCE_DIR}/LICENSE
    VERBATIM)
  add_custom_target(quarvel_notices ALL DEPENDS ${notices_outputs})
endif()

if(WIN32)
  install(TARGETS quarvel RUNTIME DESTINATION .)
  install(FILES README.md LICENSE CHANGELOG.md ${QUARVEL_NOTICES} DESTINATION .)
  install(FILES ${QUARVEL_EXAMPLES} DESTINATION examples)
else()
  include(GNUInstallDirs)
  install(TARGETS quarvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The man page, compressed as man(1) and Debian expect (-n: no time stamp,
  # so the same page gives the same bytes).
  # Its header carries the version and the date of the release.
  set(QUARVEL_MAN_DATE 2026-12-16)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/linux/quarvel.1.in ${CMAKE_BINARY_DIR}/quarvel.1 @ONLY)
  set(QUARVEL_MAN_PAGE ${CMAKE_BINARY_DIR}/quarvel.1.gz)
  add_custom_command(
    OUTPUT ${QUARVEL_MAN_PAGE}
    COMMAND sh -c "gzip -9n -c \"$0\" >\"$1\"" ${CMAKE_BINARY_DIR}/quarvel.1 ${QUARVEL_MAN_PAGE}
    DEPENDS ${CMAKE_BINARY_DIR}/quarvel.1
    VERBATIM)
  add_custom_target(quarvel_man_page ALL DEPENDS ${QUARVEL_MAN_PAGE})
  install(FILES ${QUARVEL_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md CHANGELOG.md LICENSE ${QUARVEL_NOTICES} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${QUARVEL_EXAMPLES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

set(CPACK_PACKAGE_NAME quarvel)
set(CPACK_PACKAGE_VENDOR "the Quarvel authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "quarvel-${PROJECT_VERSION}-windows-x64")
else()
  set(CPACK_GENERATOR "TGZ;DEB")
  set(CPACK_PACKAGE_FILE_NAME "quarvel-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
  # Directories in the packages are rwxr-xr-x whatever the builder's umask.
  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

  # The Debian package: quarvel_<version>_<arch>.deb, installed under /usr,
  # its dependencies read off the program by dpkg-shlibdeps.
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the Quarvel authors <quarvel@example.org>")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # (CPack puts the summary line above this text.)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quarvel converts XOM files, the binary object containers in which a family
of games keeps meshes, textures, menus and settings, into XML archives that
can be edited, and converts such archives back into XOM files byte for byte.
A scheme file lists the container types. Texture data can be written out as
PNG, TGA, DDS or BIN files and read back in.")
  # Debian wants the licences in its copyright format as copyright, and a
  # Debian-format changelog, in the package's doc directory; they are put
  # there while the .deb is packed.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/linux/debian-doc.cmake)
  set(CPACK_QUARVEL_DEBIAN_COPYRIGHT "${QUARVEL_DEBIAN_COPYRIGHT}")
endif()

include(CPack)

# Run by CPack after the files are staged and before they are packed. For the
# .deb only: Debian keeps a package's licences in /usr/share/doc/<package>/
# copyright, in its machine-readable format (made from the linker's map with
# LICENSE and the notices of the libraries linked in; see Packaging.cmake),
# and its history in changelog.gz there, in Debian's changelog format. The
# tarball keeps LICENSE, THIRD-PARTY-NOTICES and CHANGELOG.md as they are.
# The .deb also gets a lintian override for the libxml2 linked into the
# program.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

file(GLOB_RECURSE licenses "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/quarvel/LICENSE")
list(LENGTH licenses count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "debian-doc: expected one staged LICENSE, found: ${licenses}")
endif()
get_filename_component(doc "${licenses}" DIRECTORY)
if(NOT EXISTS "${CPACK_QUARVEL_DEBIAN_COPYRIGHT}")
  message(FATAL_ERROR "debian-doc: no copyright file made; the .deb comes from the release build (QUARVEL_STATIC_DEPS)")
endif()
file(REMOVE "${doc}/LICENSE" "${doc}/THIRD-PARTY-NOTICES")
file(COPY_FILE "${CPACK_QUARVEL_DEBIAN_COPYRIGHT}" "${doc}/copyright")

string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog"
"quarvel (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Release ${CPACK_PACKAGE_VERSION}. What changed is in
    /usr/share/doc/quarvel/CHANGELOG.md.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}
")
execute_process(COMMAND gzip -9n "${doc}/changelog" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "debian-doc: gzip failed")
endif()

# The program has libxml2 built in on purpose: the same program is in the
# tarball, which runs where no libxml2 is installed, and the one built here
# has the parser alone. lintian reports any copy of libxml2 as an error.
get_filename_component(overrides "${doc}/../../lintian/overrides" ABSOLUTE)
file(MAKE_DIRECTORY "${overrides}")
file(WRITE "${overrides}/quarvel" "quarvel: embedded-library libxml2 [usr/bin/quarvel]\n")

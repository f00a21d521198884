# The Windows executable's resources, compiled by the resource compiler of
# the toolchain (MinGW's windres in the cross build):
#   - a version resource (what Explorer's Properties > Details shows): the
#     product name, the description, the file and product version from the
#     project version, and the copyright line of LICENSE;
#   - the application manifest (resource type 24, id 1): UTF-8 as the active
#     code page, long paths, no elevation, and the Windows versions the
#     program was written for.
enable_language(RC)

# The copyright line, taken from LICENSE so that it is written in one place.
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE QUARVEL_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT QUARVEL_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no Copyright line")
endif()

set(QUARVEL_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(QUARVEL_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(QUARVEL_VERSION_PATCH 0)
if(PROJECT_VERSION_PATCH)
  set(QUARVEL_VERSION_PATCH ${PROJECT_VERSION_PATCH})
endif()
set(QUARVEL_VERSION_QUAD "${QUARVEL_VERSION_MAJOR}.${QUARVEL_VERSION_MINOR}.${QUARVEL_VERSION_PATCH}.0")
set(QUARVEL_MANIFEST ${CMAKE_BINARY_DIR}/generated/quarvel.exe.manifest)

configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/quarvel.exe.manifest.in ${QUARVEL_MANIFEST} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/quarvel.rc.in ${CMAKE_BINARY_DIR}/generated/quarvel.rc @ONLY)
target_sources(quarvel PRIVATE ${CMAKE_BINARY_DIR}/generated/quarvel.rc)
# windres does not see that the resource script reads the manifest.
set_source_files_properties(${CMAKE_BINARY_DIR}/generated/quarvel.rc PROPERTIES OBJECT_DEPENDS ${QUARVEL_MANIFEST})

# libxml2 linked into the program of the Linux release packages
# (QUARVEL_STATIC_DEPS). Debian's own libxml2.a is built with ICU and liblzma
# and would drag both in, so libxml2 is built here from the Debian source
# tree in QUARVEL_LIBXML2_SOURCE (the one scripts/windows-deps unpacks), with
# libxml2's own CMake project and the same choice of modules as the Windows
# build: the parser alone, on text that is already UTF-8. Thread support
# stays, since the check runs on a thread of its own beside the conversion;
# on Linux it is pthreads, which glibc provides in libc itself.
#
# It is an external project, configured and built in a build directory of
# its own when the program is built: its configure checks, options and
# install rules stay out of Quarvel's project (and so out of the packages).
# Defines quarvel_libxml2, the target to link.

if(NOT EXISTS "${QUARVEL_LIBXML2_SOURCE}/CMakeLists.txt" OR NOT EXISTS "${QUARVEL_LIBXML2_SOURCE}/parser.c")
  message(FATAL_ERROR "QUARVEL_STATIC_DEPS needs QUARVEL_LIBXML2_SOURCE, the directory of libxml2's unpacked source")
endif()

include(ExternalProject)
set(QUARVEL_LIBXML2_PREFIX ${CMAKE_BINARY_DIR}/libxml2)
set(QUARVEL_LIBXML2_ARCHIVE ${QUARVEL_LIBXML2_PREFIX}/lib/${CMAKE_STATIC_LIBRARY_PREFIX}xml2${CMAKE_STATIC_LIBRARY_SUFFIX})

# The sub-build's ninja takes its job count from CMAKE_BUILD_PARALLEL_LEVEL
# in the environment (the Makefile sets it), else its own default.
ExternalProject_Add(quarvel_libxml2_build
  SOURCE_DIR "${QUARVEL_LIBXML2_SOURCE}"
  BINARY_DIR ${CMAKE_BINARY_DIR}/libxml2-build
  INSTALL_DIR ${QUARVEL_LIBXML2_PREFIX}
  DOWNLOAD_COMMAND ""
  UPDATE_COMMAND ""
  CMAKE_ARGS
    -Wno-dev
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
    -DCMAKE_C_FLAGS=${CMAKE_C_FLAGS}
    -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
    -DCMAKE_INSTALL_LIBDIR=lib
    -DBUILD_SHARED_LIBS=OFF
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    -DLIBXML2_WITH_THREADS=ON
    -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_ISO8859X=OFF
    -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_LZMA=OFF
    -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_CATALOG=OFF
    -DLIBXML2_WITH_MODULES=OFF -DLIBXML2_WITH_PYTHON=OFF
    -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF
    -DLIBXML2_WITH_HTML=OFF -DLIBXML2_WITH_DOCB=OFF -DLIBXML2_WITH_DEBUG=OFF
    -DLIBXML2_WITH_LEGACY=OFF -DLIBXML2_WITH_C14N=OFF -DLIBXML2_WITH_XPATH=OFF
    -DLIBXML2_WITH_XPTR=OFF -DLIBXML2_WITH_XINCLUDE=OFF
    -DLIBXML2_WITH_SCHEMAS=OFF -DLIBXML2_WITH_SCHEMATRON=OFF -DLIBXML2_WITH_WRITER=OFF
  # The headers and the static library; the documentation is not needed.
  INSTALL_COMMAND ${CMAKE_COMMAND} --install <BINARY_DIR> --component development
  BUILD_BYPRODUCTS ${QUARVEL_LIBXML2_ARCHIVE}
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

# The include directory must exist when CMake generates the build, before
# the external project has installed anything into it.
file(MAKE_DIRECTORY ${QUARVEL_LIBXML2_PREFIX}/include/libxml2)
add_library(quarvel_libxml2 INTERFACE)
add_dependencies(quarvel_libxml2 quarvel_libxml2_build)
target_include_directories(quarvel_libxml2 SYSTEM INTERFACE ${QUARVEL_LIBXML2_PREFIX}/include/libxml2)
target_compile_definitions(quarvel_libxml2 INTERFACE LIBXML_STATIC)
target_link_libraries(quarvel_libxml2 INTERFACE ${QUARVEL_LIBXML2_ARCHIVE} Threads::Threads m)

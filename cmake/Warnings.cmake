# The warnings of our own code, set per target so that the libraries built
# from Debian's sources (libspng, libsquish, libxml2) keep their own.
# QUARVEL_WERROR makes them errors: the sanitized build of `make test` turns
# it on, so a change that adds a warning fails there, while a user's build
# with a newer compiler still builds.
option(QUARVEL_WERROR "Treat the warnings of Quarvel's own code as errors" OFF)

set(QUARVEL_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wshadow -Wcast-qual -Wformat=2 -Wimplicit-fallthrough)
set(QUARVEL_CXX_WARNINGS -Wnon-virtual-dtor -Woverloaded-virtual -Wextra-semi -Wold-style-cast)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND QUARVEL_WARNINGS -Wduplicated-cond -Wlogical-op)
  # GCC 12 warns of overlapping copies inside the C++ library's string
  # concatenation when it inlines it at -O2 (GCC bug 105651): no fault of
  # the code that concatenates.
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND QUARVEL_WARNINGS -Wno-restrict)
  endif()
endif()
# GCC's "may be used uninitialized" analysis sees the sanitizers' added code
# and then reports values in the C++ library's headers (std::regex's
# std::function) that are set on every path; GCC's manual warns that
# sanitizers cause such reports. In a sanitized build it stays a warning,
# not an error; valgrind's memcheck finds reads of unset memory for real.
set(QUARVEL_NOT_ERRORS)
if(QUARVEL_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND QUARVEL_NOT_ERRORS -Wno-error=maybe-uninitialized)
endif()

function(quarvel_warnings)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE ${QUARVEL_WARNINGS}
                           "$<$<COMPILE_LANGUAGE:CXX>:${QUARVEL_CXX_WARNINGS}>")
    if(QUARVEL_WERROR)
      target_compile_options(${target} PRIVATE -Werror ${QUARVEL_NOT_ERRORS})
    endif()
  endforeach()
endfunction()

# Cross build for 64-bit Windows with Debian's MinGW-w64 toolchain.
#
# The libraries Quarvel links (pugixml, libspng, libsquish, libxml2, GoogleTest) are
# built for Windows by scripts/windows-deps into a prefix of their own; zlib comes
# from Debian's libz-mingw-w64-dev. The prefix is build-windeps/prefix beside
# this project unless QUARVEL_WINDEPS names another one.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUARVEL_MINGW x86_64-w64-mingw32)
# The "posix" compilers: their C++ run-time has std::thread and friends.
set(CMAKE_C_COMPILER ${QUARVEL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUARVEL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QUARVEL_MINGW}-windres)

if(DEFINED ENV{QUARVEL_WINDEPS})
  set(QUARVEL_WINDEPS_PREFIX $ENV{QUARVEL_WINDEPS})
else()
  get_filename_component(QUARVEL_WINDEPS_PREFIX ${CMAKE_CURRENT_LIST_DIR}/../build-windeps/prefix ABSOLUTE)
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${QUARVEL_MINGW} ${QUARVEL_WINDEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see the Windows libraries only, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${QUARVEL_WINDEPS_PREFIX}/lib/pkgconfig:/usr/${QUARVEL_MINGW}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(ENV{PKG_CONFIG_PATH} "")

# One self-contained executable: the C and C++ run-times and winpthreads are
# linked in, so quarvel.exe needs no DLL beyond Windows' own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(ZLIB_USE_STATIC_LIBS ON)

# Programs built for Windows run here under wine (tests, test discovery),
# through a script that starts a program again when wine failed to start it.
find_program(QUARVEL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(QUARVEL_WINE)
  get_filename_component(QUARVEL_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run ABSOLUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR bash ${QUARVEL_WINE_RUN} ${QUARVEL_WINE})
endif()

# Cross-build for the real target: 32-bit x86 Windows with the posix thread
# model of mingw-w64 (the win32 model has no std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
# KESTREL_WIN32_LIBS: prefix of the static libraries built from Debian's
# sources (tools/scripts/build-win32-deps.sh).
# Our libraries first, so they shadow any the compiler packages bring.
set(CMAKE_FIND_ROOT_PATH ${KESTREL_WIN32_LIBS} /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Cross-building for Windows with Debian's MinGW-w64:
#   -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw.cmake -DLANVIK_MINGW_ARCH=x86_64
# LANVIK_MINGW_ARCH is i686 (32-bit) or x86_64 (64-bit). LANVIK_MINGW_THREADS
# is the compilers' thread model, win32 or posix; the program needs posix,
# the thread model its Qt was built with (scripts/build-qt-mingw), and
# LANVIK_MINGW_PREFIX names that Qt's folder.
if(NOT LANVIK_MINGW_ARCH MATCHES "^(i686|x86_64)$")
  message(FATAL_ERROR "LANVIK_MINGW_ARCH is '${LANVIK_MINGW_ARCH}': give i686 or x86_64")
endif()
# CMake reads this file again for each compiler check, in a project of its
# own that sees only the variables listed here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LANVIK_MINGW_ARCH LANVIK_MINGW_THREADS
  LANVIK_MINGW_PREFIX)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${LANVIK_MINGW_ARCH})
set(lanvik_triple ${LANVIK_MINGW_ARCH}-w64-mingw32)

# The win32 thread model needs no threading DLL of its own; the plain names
# are whichever model the system chose.
if(LANVIK_MINGW_THREADS STREQUAL "posix")
  set(lanvik_model -posix)
elseif(LANVIK_MINGW_THREADS AND NOT LANVIK_MINGW_THREADS STREQUAL "win32")
  message(FATAL_ERROR "LANVIK_MINGW_THREADS is '${LANVIK_MINGW_THREADS}': give win32 or posix")
else()
  find_program(lanvik_win32_gcc ${lanvik_triple}-gcc-win32)
  if(lanvik_win32_gcc)
    set(lanvik_model -win32)
  endif()
endif()
set(CMAKE_C_COMPILER ${lanvik_triple}-gcc${lanvik_model})
set(CMAKE_CXX_COMPILER ${lanvik_triple}-g++${lanvik_model})
set(CMAKE_RC_COMPILER ${lanvik_triple}-windres)

# LANVIK_MINGW_PREFIX: a folder of libraries built for the target outside
# the system's MinGW tree (Qt for MinGW in the user's cache), searched the
# as a root of its own, as that tree is.
set(CMAKE_FIND_ROOT_PATH /usr/${lanvik_triple} ${LANVIK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

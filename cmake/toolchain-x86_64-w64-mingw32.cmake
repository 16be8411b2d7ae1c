# Cross-building for 64-bit Windows with Debian's MinGW-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(lanvik_triple x86_64-w64-mingw32)

# The win32 thread model needs no threading DLL of its own; the plain names
# are whichever model the system chose.
find_program(lanvik_win32_gcc ${lanvik_triple}-gcc-win32)
if(lanvik_win32_gcc)
  set(lanvik_model -win32)
endif()
set(CMAKE_C_COMPILER ${lanvik_triple}-gcc${lanvik_model})
set(CMAKE_CXX_COMPILER ${lanvik_triple}-g++${lanvik_model})
set(CMAKE_RC_COMPILER ${lanvik_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${lanvik_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# lanvik.dll for 32- and 64-bit Windows, cross-built from this same tree with
# Debian's MinGW-w64 when its compilers are installed, and the tests of what a
# Windows caller binds to: the export table and imports of each DLL, and,
# where Wine runs that architecture, the DLL itself loaded by name.

include(ExternalProject)

function(lanvik_skipped_test name reason)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${reason}")
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: ")
endfunction()

# Debian's loaders: wine runs 32-bit programs, wine64 64-bit ones. A loader
# counts only when it starts: a kernel without 32-bit support has the file
# but cannot run it.
function(lanvik_find_wine arch out)
  if(arch STREQUAL "i686")
    set(loader wine)
  else()
    set(loader wine64)
  endif()
  find_program(LANVIK_WINE_${arch} ${loader} PATHS /usr/lib/wine NO_DEFAULT_PATH)
  set(${out} "" PARENT_SCOPE)
  if(LANVIK_WINE_${arch})
    execute_process(COMMAND ${LANVIK_WINE_${arch}} --version
      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET TIMEOUT 10)
    if(rc EQUAL 0)
      set(${out} ${LANVIK_WINE_${arch}} PARENT_SCOPE)
    endif()
  endif()
endfunction()

function(lanvik_windows_dll arch)
  set(triple ${arch}-w64-mingw32)
  set(tests windows_${arch})
  find_program(LANVIK_${arch}_CXX NAMES ${triple}-g++-win32 ${triple}-g++)
  find_program(LANVIK_${arch}_OBJDUMP ${triple}-objdump)
  if(NOT LANVIK_${arch}_CXX OR NOT LANVIK_${arch}_OBJDUMP)
    message(STATUS "lanvik.dll (${arch}): no ${triple} compiler or objdump, not built")
    if(LANVIK_BUILD_TESTS)
      lanvik_skipped_test(${tests}_dll_exports "no ${triple} cross compiler")
    endif()
    return()
  endif()

  set(prefix ${CMAKE_BINARY_DIR}/windows/${arch})
  set(bin ${prefix}/build/bin)
  ExternalProject_Add(lanvik_dll_${arch}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    PREFIX ${prefix}
    BINARY_DIR ${prefix}/build
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain-${triple}.cmake
      -DCMAKE_BUILD_TYPE=Release
      -DLANVIK_BUILD_TESTS=OFF
      -DLANVIK_BUILD_PROGRAM=OFF
      -DLANVIK_WINDOWS_HARNESS=ON
    # One compiler at a time: the host build runs beside it.
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel 1
    # Its own build decides what is out of date.
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${bin}/lanvik.dll ${bin}/lanvik_harness.exe)

  if(NOT LANVIK_BUILD_TESTS)
    return()
  endif()

  if(arch STREQUAL "i686")
    set(stdcall ON)
  else()
    set(stdcall OFF)
  endif()
  add_test(NAME ${tests}_dll_exports
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${LANVIK_${arch}_OBJDUMP} -DDLL=${bin}/lanvik.dll
            -DSTDCALL=${stdcall} -P ${PROJECT_SOURCE_DIR}/tests/windows/check_dll.cmake)

  lanvik_find_wine(${arch} wine)
  if(NOT wine)
    lanvik_skipped_test(${tests}_dll_under_wine "no Wine here that runs ${arch} programs")
    return()
  endif()
  add_test(NAME ${tests}_dll_under_wine COMMAND ${wine} ${bin}/lanvik_harness.exe
    WORKING_DIRECTORY ${bin})
  # A prefix of its own, made on the first run (some seconds); no display,
  # and no offer to install the .NET and HTML runtimes.
  set_tests_properties(${tests}_dll_under_wine PROPERTIES
    ENVIRONMENT "WINEPREFIX=${prefix}/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml="
    ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:"
    TIMEOUT 180)
endfunction()

lanvik_windows_dll(i686)
lanvik_windows_dll(x86_64)

if(LANVIK_BUILD_TESTS)
  add_subdirectory(tests/windows)
endif()

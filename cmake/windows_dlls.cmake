# lanvik.dll for 32- and 64-bit Windows, cross-built from this same tree with
# Debian's MinGW-w64 when its compilers are installed. tests/windows checks
# what a Windows caller binds to.

include(ExternalProject)

function(lanvik_windows_dll arch)
  set(triple ${arch}-w64-mingw32)
  find_program(LANVIK_${arch}_CXX NAMES ${triple}-g++-win32 ${triple}-g++)
  find_program(LANVIK_${arch}_OBJDUMP ${triple}-objdump)
  if(NOT LANVIK_${arch}_CXX OR NOT LANVIK_${arch}_OBJDUMP)
    message(STATUS "lanvik.dll (${arch}): no ${triple} compiler or objdump, not built")
    return()
  endif()

  set(prefix ${CMAKE_BINARY_DIR}/windows/${arch})
  set(bin ${prefix}/build/bin)
  ExternalProject_Add(lanvik_dll_${arch}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    PREFIX ${prefix}
    BINARY_DIR ${prefix}/build
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw.cmake
      -DLANVIK_MINGW_ARCH=${arch}
      -DCMAKE_BUILD_TYPE=Release
      -DLANVIK_WERROR=${LANVIK_WERROR}
      -DLANVIK_BUILD_TESTS=OFF
      -DLANVIK_BUILD_PROGRAM=OFF
      -DLANVIK_WINDOWS_HARNESS=ON
    # One compiler at a time: the host build runs beside it.
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel 1
    # Its own build decides what is out of date.
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${bin}/lanvik.dll ${bin}/lanvik_harness.exe ${bin}/lanvik_exchange.exe)
endfunction()

lanvik_windows_dll(i686)
lanvik_windows_dll(x86_64)

# timer.exe (x86_64 only: 32-bit Windows programs do not run under this
# kernel's Wine), its installer and zip, when Qt for MinGW is in the user's
# cache. Building that Qt takes most of an hour, so it is never started from
# here: scripts/build-qt-mingw does it. ./test's windows stage turns this on.
option(LANVIK_WINDOWS_PROGRAM "Cross-build timer.exe and its installer" OFF)
if(LANVIK_WINDOWS_PROGRAM)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-qt-mingw --installed
    OUTPUT_VARIABLE lanvik_mingw_qt OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE lanvik_mingw_qt_missing)
  find_program(LANVIK_MAKENSIS makensis)
  if(lanvik_mingw_qt_missing)
    message(STATUS "timer.exe: no complete Qt for MinGW in the cache "
                   "(scripts/build-qt-mingw builds it), not built")
  elseif(NOT LANVIK_MAKENSIS)
    message(STATUS "timer.exe: no makensis (the nsis package), not built")
  else()
    set(prefix ${CMAKE_BINARY_DIR}/windows/program)
    ExternalProject_Add(lanvik_windows_program
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      PREFIX ${prefix}
      BINARY_DIR ${prefix}/build
      CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw.cmake
        -DLANVIK_MINGW_ARCH=x86_64
        -DLANVIK_MINGW_THREADS=posix
        -DCMAKE_BUILD_TYPE=Release
        -DLANVIK_WERROR=${LANVIK_WERROR}
        -DLANVIK_BUILD_TESTS=OFF
        -DLANVIK_BUILD_PROGRAM=ON
        -DLANVIK_WINDOWS_HARNESS=ON
        -DLANVIK_WINDOWS_VIRTUALTIMER=ON
        -DLANVIK_MINGW_PREFIX=${lanvik_mingw_qt}
        -DCMAKE_PREFIX_PATH=${lanvik_mingw_qt}
        # moc, uic and rcc are the host's, of the same Qt version.
        -DQT_HOST_PATH=/usr
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake
      BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel 1
      COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target windows_setup
      COMMAND cpack --config <BINARY_DIR>/CPackConfig.cmake -B <BINARY_DIR>/package
      # The installer's folder as it is unpacked, for the tests to run from.
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${prefix}/installed
      COMMAND ${CMAKE_COMMAND} --install <BINARY_DIR> --prefix ${prefix}/installed
      BUILD_ALWAYS ON
      INSTALL_COMMAND ""
      BUILD_BYPRODUCTS ${prefix}/build/bin/timer.exe ${prefix}/build/virtualtimer/lanvik.dll
        ${prefix}/build/package/lanvik-timer-${PROJECT_VERSION}-win64-setup.exe
        ${prefix}/build/package/lanvik-timer-${PROJECT_VERSION}-win64.zip)
  endif()
endif()

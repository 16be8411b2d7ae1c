# lanvik.dll: the exports and the engine over the Win32 serial backend.

add_library(lanvik_win32 STATIC src/comm_line.cpp src/line_win32.cpp src/pacer_win32.cpp)
target_compile_definitions(lanvik_win32 PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(lanvik_win32 PUBLIC lanvik_internal winmm PRIVATE lanvik_warnings)

lanvik_windows_library(lanvik SOURCES src/backend_win32.cpp LINK lanvik_win32)
set_target_properties(lanvik PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_library(lanvik::lanvik ALIAS lanvik)

# A harness that loads the DLL by name, for running under Wine.
option(LANVIK_WINDOWS_HARNESS "Build the DLL harness" OFF)
if(LANVIK_WINDOWS_HARNESS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/windows/harness ${CMAKE_BINARY_DIR}/harness)
endif()

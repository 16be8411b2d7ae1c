# lanvik.dll: the exports and the engine over the Win32 serial backend, with
# the export table of lanvik.def. The C and C++ runtimes of the compiler are
# linked in, so the DLL needs nothing but system DLLs beside it.

add_library(lanvik_win32 STATIC src/comm_line.cpp src/line_win32.cpp src/pacer_win32.cpp)
target_compile_definitions(lanvik_win32 PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(lanvik_win32 PUBLIC lanvik_internal winmm PRIVATE lanvik_warnings)

add_library(lanvik SHARED src/backend_win32.cpp src/lanvik.def)
target_compile_definitions(lanvik PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(lanvik
  PUBLIC lanvik_headers
  PRIVATE lanvik_exports lanvik_win32 lanvik_warnings)
target_link_options(lanvik PRIVATE
  -static
  # Only the .def file's names leave the DLL, none by auto-export.
  -Wl,--exclude-all-symbols
  # On 32-bit the .def file's plain names bind to the stdcall symbols
  # (setall is _setall@76 inside), and are exported without the decoration.
  $<$<EQUAL:${CMAKE_SIZEOF_VOID_P},4>:-Wl,--enable-stdcall-fixup>)
set_target_properties(lanvik PROPERTIES
  PREFIX ""
  IMPORT_PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_library(lanvik::lanvik ALIAS lanvik)

# A harness that loads the DLL by name, for running under Wine.
option(LANVIK_WINDOWS_HARNESS "Build the DLL harness" OFF)
if(LANVIK_WINDOWS_HARNESS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/windows/harness ${CMAKE_BINARY_DIR}/harness)
endif()

# How every build of liblanvik.so.1 and lanvik.dll is made: the real one on
# serial ports and the virtual timer's drop-in, which must stay
# interchangeable.

# Code that goes into a shared library of ours: position-independent, and
# nothing of it visible outside that library but what is marked for export.
# The one place these three settings are made.
function(lanvik_library_part target)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# lanvik_shared_library(TARGET SOURCES ... LINK ...): liblanvik.so.1 from the
# ten exports over the backend that SOURCES and LINK give, exporting exactly
# the ten functions of the version script and needing nothing undefined.
function(lanvik_shared_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINK")
  add_library(${target} SHARED ${arg_SOURCES})
  target_link_libraries(${target}
    PUBLIC lanvik_headers
    PRIVATE lanvik_exports ${arg_LINK} lanvik_warnings)
  set(version_script ${PROJECT_SOURCE_DIR}/devicelink/src/lanvik.map)
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${version_script} -Wl,--no-undefined -Wl,--as-needed)
  lanvik_library_part(${target})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME lanvik
    VERSION ${PROJECT_VERSION}
    SOVERSION 1
    LINK_DEPENDS ${version_script})
endfunction()

# lanvik_windows_library(TARGET SOURCES ... LINK ...): lanvik.dll from the ten
# exports over the backend that SOURCES and LINK give, with the export table
# of lanvik.def. The C and C++ runtimes of the compiler are linked in, so the
# DLL needs nothing but system DLLs beside it.
function(lanvik_windows_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINK")
  add_library(${target} SHARED ${arg_SOURCES} ${PROJECT_SOURCE_DIR}/devicelink/src/lanvik.def)
  target_compile_definitions(${target} PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
  target_link_libraries(${target}
    PUBLIC lanvik_headers
    PRIVATE lanvik_exports ${arg_LINK} lanvik_warnings)
  target_link_options(${target} PRIVATE
    -static
    # Only the .def file's names leave the DLL, none by auto-export.
    -Wl,--exclude-all-symbols
    # On 32-bit the .def file's plain names bind to the stdcall symbols
    # (setall is _setall@76 inside), and are exported without the decoration.
    $<$<EQUAL:${CMAKE_SIZEOF_VOID_P},4>:-Wl,--enable-stdcall-fixup>)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME lanvik
    PREFIX ""
    IMPORT_PREFIX "")
endfunction()

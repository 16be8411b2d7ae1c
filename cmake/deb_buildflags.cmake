# Everything of ours built with the flags Debian builds its packages with, as
# dpkg-buildflags gives them with all its hardening on: the stack protector,
# _FORTIFY_SOURCE, format-string checks, read-only relocations bound at start
# (RELRO and BIND_NOW), and position-independent executables. The build
# type's flags come after these, so its optimisation level is the one used.

find_program(LANVIK_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

function(lanvik_deb_buildflags out name)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${LANVIK_DPKG_BUILDFLAGS} --get ${name}
    # The folder it maps debugging paths from (-ffile-prefix-map).
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

lanvik_deb_buildflags(lanvik_cppflags CPPFLAGS)
lanvik_deb_buildflags(lanvik_cflags CFLAGS)
lanvik_deb_buildflags(lanvik_cxxflags CXXFLAGS)
lanvik_deb_buildflags(lanvik_ldflags LDFLAGS)
# CMake has no preprocessor flags of its own: they go with each compiler's.
string(APPEND CMAKE_C_FLAGS " ${lanvik_cflags} ${lanvik_cppflags}")
string(APPEND CMAKE_CXX_FLAGS " ${lanvik_cxxflags} ${lanvik_cppflags}")
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${lanvik_ldflags}")
endforeach()

# Debian's GCC makes position-independent executables by default, so
# dpkg-buildflags asks for none; asked for here, they are so with any
# compiler.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
message(STATUS "dpkg-buildflags: CXXFLAGS ${lanvik_cxxflags} ${lanvik_cppflags}; LDFLAGS ${lanvik_ldflags}")

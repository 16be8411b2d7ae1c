# Run by CPack after it made the Debian packages (CPACK_POST_BUILD_SCRIPTS):
# adds each package's Multi-Arch field, which CPack's DEB generator does not
# write, by unpacking the package, adding the field to its control file and
# building it again as dpkg-deb builds any package, files owned by root.
# CPACK_LANVIK_MULTIARCH: a list of package=value.
find_program(lanvik_dpkg_deb dpkg-deb REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${deb} NAME)
  string(REGEX REPLACE "_.*" "" package ${name})
  set(value "")
  foreach(entry IN LISTS CPACK_LANVIK_MULTIARCH)
    if(entry MATCHES "^${package}=(.+)$")
      set(value ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(value STREQUAL "")
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${lanvik_dpkg_deb} --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${tree}/DEBIAN/control control)
  # After Architecture, the first field CPack writes.
  string(REGEX REPLACE "Multi-Arch: [^\n]*\n" "" control "${control}")
  string(REGEX REPLACE "(Architecture: [^\n]*\n)" "\\1Multi-Arch: ${value}\n" control "${control}")
  file(WRITE ${tree}/DEBIAN/control "${control}")
  execute_process(COMMAND ${lanvik_dpkg_deb} --root-owner-group --build ${tree} ${deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()

# timer.exe's resources: its icon, drawn from packaging/lanvik-timer.svg at
# the sizes Windows asks for (title bar, task bar, Explorer's views), and its
# version information, both compiled with windres from
# packaging/windows/timer.rc.in. rsvg-convert (librsvg2-bin) draws, icotool
# (icoutils) packs; scripts/packages.sh installs both.
enable_language(RC)

function(lanvik_windows_resources target)
  find_program(LANVIK_RSVG_CONVERT rsvg-convert REQUIRED)
  find_program(LANVIK_ICOTOOL icotool REQUIRED)
  set(svg ${PROJECT_SOURCE_DIR}/packaging/lanvik-timer.svg)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/resources)
  set(pngs)
  foreach(size 16 32 48 256)
    add_custom_command(OUTPUT ${dir}/timer-${size}.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${LANVIK_RSVG_CONVERT} --width=${size} --height=${size} --output=${dir}/timer-${size}.png
              ${svg}
      DEPENDS ${svg} VERBATIM)
    list(APPEND pngs ${dir}/timer-${size}.png)
  endforeach()
  # The 256-pixel one stays PNG inside the icon, as Windows' own do; the
  # small ones are bitmaps, which every reader of icons takes.
  list(POP_BACK pngs large)
  add_custom_command(OUTPUT ${dir}/timer.ico
    COMMAND ${LANVIK_ICOTOOL} --create --output=${dir}/timer.ico ${pngs} --raw=${large}
    DEPENDS ${pngs} ${large} VERBATIM)

  set(LANVIK_ICON ${dir}/timer.ico)
  # The setup shows the same icon (packaging/windows).
  set_target_properties(${target} PROPERTIES LANVIK_ICON ${LANVIK_ICON})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/timer.rc.in ${dir}/timer.rc @ONLY)
  set_source_files_properties(${dir}/timer.rc PROPERTIES OBJECT_DEPENDS ${dir}/timer.ico)
  target_sources(${target} PRIVATE ${dir}/timer.rc)
endfunction()

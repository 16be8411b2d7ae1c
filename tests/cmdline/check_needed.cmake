# cmake -DREADELF=<readelf> -DPROGRAM=<file> -DLIBRARY=<soname> -P check_needed.cmake
# Fails unless the program names the library among what the loader must load
# before it starts.
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${PROGRAM}")
endif()
if(NOT out MATCHES "\\(NEEDED\\)[^\n]*Shared library: \\[${LIBRARY}\\]")
  message(FATAL_ERROR "${PROGRAM} does not need ${LIBRARY}:\n${out}")
endif()

# cmake -DREADELF=<readelf> -DLIBRARY=<file> -DSONAME=<name> -P check_soname.cmake
# Fails unless the library carries that soname, which is what lets it stand
# in for another build of the same library on the loader's search path.
execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${LIBRARY}")
endif()
if(NOT out MATCHES "Library soname: \\[${SONAME}\\]")
  message(FATAL_ERROR "${LIBRARY} lacks the soname ${SONAME}:\n${out}")
endif()

# Writes one gzipped page, as Debian installs manual pages and changelogs
# (gzip -9n):
# the configured page HEAD, followed by what GENERATOR prints when one is
# given.
#   cmake -DHEAD=page.in -DGENERATOR=exe -DGZIP=gzip -DOUTPUT=page.gz -P gzip_page.cmake
file(READ "${HEAD}" page)
if(GENERATOR)
  # A sanitizer build's generator: what Qt keeps until exit is no fault.
  set(ENV{ASAN_OPTIONS} detect_leaks=0)
  execute_process(COMMAND "${GENERATOR}" OUTPUT_VARIABLE body RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR body STREQUAL "")
    message(FATAL_ERROR "${GENERATOR} printed nothing (exit status ${status})")
  endif()
  string(APPEND page "${body}")
endif()
string(REGEX REPLACE "\\.gz$" "" plain "${OUTPUT}")
file(WRITE "${plain}" "${page}")
execute_process(COMMAND "${GZIP}" -9nf "${plain}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GZIP} failed on ${plain}")
endif()

# Writes one gzipped page, as Debian installs manual pages and changelogs
# (gzip -9n): the configured page HEAD.
#   cmake -DHEAD=page.in -DGZIP=gzip -DOUTPUT=page.gz -P gzip_page.cmake
file(READ "${HEAD}" page)
string(REGEX REPLACE "\\.gz$" "" plain "${OUTPUT}")
file(WRITE "${plain}" "${page}")
execute_process(COMMAND "${GZIP}" -9nf "${plain}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GZIP} failed on ${plain}")
endif()

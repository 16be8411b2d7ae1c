# cmake -DNM=<nm> -DLIBRARY=<file> -P check_exports.cmake
# Fails unless the library's dynamic symbol table defines exactly the ten
# exports.
set(expected cominit comclose getall setall getalarm setalarm getstate setstate gettime settime)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* ([^ ]+)$" "\\1" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
list(SORT expected)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "${LIBRARY} exports:\n  ${names}\nexpected:\n  ${expected}")
endif()
message(STATUS "${LIBRARY}: exactly the ten exports")

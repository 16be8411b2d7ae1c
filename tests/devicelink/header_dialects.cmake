# cmake -DCC=<c compiler> -DCXX=<c++ compiler> -DINCLUDE=<dir> -DSOURCE=<file>
#       -DSCRATCH=<dir> -P header_dialects.cmake
# Compiles and assembles a caller of lanvik.h in every dialect of C and C++
# a caller may build in, strict and GNU, and fails on the first warning,
# with the header on an -I path as a caller has it.
set(c_dialects c89 gnu89 c99 gnu99 c11 gnu11)
set(cxx_dialects c++98 gnu++98 c++11 c++14 c++17 c++20 gnu++20)
# -Wpacked and -Wpadded: the image is laid out as it is without help.
set(flags -pedantic -Wall -Wextra -Wpacked -Wpadded -Werror -c)
file(MAKE_DIRECTORY ${SCRATCH})
set(failed "")
foreach(language c c++)
  if(language STREQUAL "c")
    set(compiler ${CC})
    set(dialects ${c_dialects})
  else()
    set(compiler ${CXX})
    set(dialects ${cxx_dialects})
  endif()
  foreach(dialect IN LISTS dialects)
    execute_process(
      COMMAND ${compiler} -std=${dialect} ${flags} -I${INCLUDE} -x ${language} ${SOURCE}
              -o ${SCRATCH}/${dialect}.o
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(rc EQUAL 0)
      message(STATUS "lanvik.h: clean as ${dialect}")
    else()
      message(STATUS "lanvik.h as ${dialect}:\n${out}")
      list(APPEND failed ${dialect})
    endif()
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "lanvik.h does not compile cleanly as: ${failed}")
endif()

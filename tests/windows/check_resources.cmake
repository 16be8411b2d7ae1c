# timer.exe's resources as Windows reads them, decompiled by the cross
# windres: one icon group, the one Qt gives the windows, with the four sizes
# Windows asks for; and the version information, with the project's
# version.
#   cmake -DWINDRES=... -DPROGRAM=timer.exe -DVERSION=1.2.0 -P check_resources.cmake
execute_process(COMMAND ${WINDRES} --input=${PROGRAM} --output-format=rc
  OUTPUT_VARIABLE rc ERROR_VARIABLE error RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "windres cannot read the resources of ${PROGRAM}: ${error}")
endif()
# The icons' pixels are of no interest here.
string(REGEX REPLACE "\n *(0x[0-9a-f]+L? *,? *)+" "" rc "${rc}")

set(failures)
function(expect what pattern)
  if(NOT rc MATCHES "${pattern}")
    set(failures ${failures} "${what}" PARENT_SCOPE)
  endif()
endfunction()

string(REGEX MATCHALL "RT_GROUP_ICON" groups "${rc}")
list(LENGTH groups count)
if(NOT count EQUAL 1)
  list(APPEND failures "one icon group (there are ${count})")
endif()
expect("the icon group named IDI_ICON1" [["IDI_ICON1" 14 /\* RT_GROUP_ICON \*/]])
expect("four icons in the group" "Has 4 elements")
# Each entry starts with its width and height, in octal; 256 is written as 0.
foreach(size 16 32 48 256)
  math(EXPR byte "${size} % 256")
  set(octal "")
  foreach(power 64 8 1)
    math(EXPR digit "${byte} / ${power} % 8")
    string(APPEND octal ${digit})
  endforeach()
  expect("a ${size}-pixel icon" "\"[\\]${octal}[\\]${octal}[\\]000[\\]000\", 1, 32,")
endforeach()

string(REPLACE "." ", " numbers "${VERSION}")
expect("FILEVERSION ${numbers}, 0" "FILEVERSION ${numbers}, 0\n")
expect("PRODUCTVERSION ${numbers}, 0" "PRODUCTVERSION ${numbers}, 0\n")
foreach(value "FileVersion\", \"${VERSION}\"" "ProductVersion\", \"${VERSION}\""
              "ProductName\", \"Lanvik timer\"" "CompanyName\", \"Marven\""
              "OriginalFilename\", \"timer.exe\"" "LegalCopyright\", \"Copyright" "FileDescription\", ")
  string(REPLACE "." "[.]" pattern "VALUE \"${value}")
  expect("VALUE \"${value}" "${pattern}")
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${PROGRAM} lacks:\n  ${text}\nwindres reads, without the pixels:\n${rc}")
endif()
message(STATUS "${PROGRAM}: icon group of 16, 32, 48 and 256 pixels; version ${VERSION}")

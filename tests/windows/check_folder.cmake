# cmake -DOBJDUMP=<cross objdump> -DFOLDER=<the program's installed folder> -P check_folder.cmake
#
# The folder a user installs or unzips must start on a bare Windows: every
# DLL that timer.exe, or a DLL it loads, imports is either a system DLL or in
# the folder. And it carries nothing more: each DLL in it is imported by
# something, or is one of Qt's plugins, which Qt loads by their folder.

cmake_minimum_required(VERSION 3.25)

# Lower case: what every Windows 10 has in its system folder (Qt 6 needs
# Windows 10 or later).
set(system_dll "^(advapi32|authz|comdlg32|d3d9|d3d11|d3d12|dwmapi|dwrite|dxgi|gdi32|imm32|kernel32|mpr|msvcrt|netapi32|ole32|oleaut32|setupapi|shcore|shell32|shlwapi|user32|userenv|uxtheme|version|winmm|wtsapi32|ws2_32|api-ms-win-[a-z0-9-]+)\\.dll$")

file(GLOB_RECURSE binaries RELATIVE ${FOLDER} ${FOLDER}/*.exe ${FOLDER}/*.dll)
set(shipped "")
foreach(binary IN LISTS binaries)
  get_filename_component(name ${binary} NAME)
  string(TOLOWER ${name} name)
  list(APPEND shipped ${name})
endforeach()

set(problems "")
set(imported "")
foreach(binary IN LISTS binaries)
  execute_process(COMMAND ${OBJDUMP} -p ${FOLDER}/${binary}
    OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${binary} failed")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" names "${headers}")
  foreach(line IN LISTS names)
    string(REGEX REPLACE "^DLL Name: *" "" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" dll)
    list(APPEND imported ${dll})
    if(NOT dll IN_LIST shipped AND NOT dll MATCHES "${system_dll}")
      list(APPEND problems "${binary} imports ${dll}, which is neither in the folder nor Windows'")
    endif()
  endforeach()
endforeach()

foreach(binary IN LISTS binaries)
  get_filename_component(name ${binary} NAME)
  string(TOLOWER ${name} name)
  if(name MATCHES "\\.dll$" AND NOT binary MATCHES "^(platforms|styles)/" AND NOT name IN_LIST imported)
    list(APPEND problems "${binary} is in the folder, but nothing imports it")
  endif()
endforeach()

if(NOT "timer.exe" IN_LIST shipped OR NOT "lanvik.dll" IN_LIST shipped)
  list(APPEND problems "timer.exe or lanvik.dll is missing")
endif()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "${FOLDER}:\n  ${text}")
endif()
list(LENGTH binaries count)
message(STATUS "${FOLDER}: ${count} programs and DLLs, each import found")

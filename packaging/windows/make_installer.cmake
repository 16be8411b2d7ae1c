# Writes the setup of the folder STAGE, where `cmake --install` put the
# program: the list of its files for installer.nsi (files.nsh in WORK), then
# makensis. Every file of the folder is carried, and removed again by the
# uninstaller, which so removes nothing it did not install.
#   cmake -DMAKENSIS=... -DSTAGE=... -DWORK=... -DSCRIPT=installer.nsi
#         -DVERSION=... -DICON=... -DLICENSE=... -DOUTFILE=... -P make_installer.cmake
cmake_minimum_required(VERSION 3.25)
foreach(variable MAKENSIS STAGE WORK SCRIPT VERSION ICON LICENSE OUTFILE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "make_installer.cmake needs -D${variable}=...")
  endif()
endforeach()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${STAGE} ${STAGE}/*)
list(SORT files)
if(NOT "timer.exe" IN_LIST files)
  message(FATAL_ERROR "${STAGE} holds no timer.exe")
endif()
set(folders)
foreach(file IN LISTS files)
  get_filename_component(folder ${file} DIRECTORY)
  if(folder)
    list(APPEND folders ${folder})
  endif()
endforeach()
list(REMOVE_DUPLICATES folders)
# Deepest first, for the uninstaller's RMDir.
list(SORT folders ORDER DESCENDING)

set(text "; Written by make_installer.cmake from ${STAGE}.\n")
string(APPEND text "!macro LanvikFiles MACRO\n")
foreach(file IN LISTS files)
  string(REPLACE "/" "\\" name ${file})
  string(APPEND text "  !insertmacro \${MACRO} \"${name}\" \"${STAGE}/${file}\"\n")
endforeach()
string(APPEND text "!macroend\n!macro LanvikFolders MACRO\n")
foreach(folder IN LISTS folders)
  string(REPLACE "/" "\\" name ${folder})
  string(APPEND text "  !insertmacro \${MACRO} \"${name}\"\n")
endforeach()
string(APPEND text "!macroend\n")
file(WRITE ${WORK}/files.nsh "${text}")

execute_process(
  COMMAND ${MAKENSIS} -V2 -WX -INPUTCHARSET UTF8
          -DVERSION=${VERSION} -DSTAGE=${STAGE} -DFILES=${WORK}/files.nsh -DICON=${ICON}
          -DLICENSE=${LICENSE} -DOUTFILE=${OUTFILE} ${SCRIPT}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "makensis failed on ${SCRIPT}")
endif()

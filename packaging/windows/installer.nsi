; The setup of timer.exe for Windows (makensis, NSIS 3 with its Modern UI),
; made by make_installer.cmake, which passes
;   VERSION    the program's version, as in the version resource
;   STAGE      the folder the program is installed to by CMake, whose files
;              this setup carries and its uninstaller removes
;   FILES      the list of those files (files.nsh, written from STAGE)
;   ICON       the program's icon, also the setup's and the uninstaller's
;   LICENSE    the licence the wizard shows
;   OUTFILE    the setup to write
;
; One install a machine: the folder is kept in the registry, and a new setup
; goes there, with the wizard and with /S, until the program is uninstalled.
; Neither setup nor uninstaller touches a file while the program runs, and
; a file they cannot replace or remove ends the run with an error that names
; it, never with "completed". Silent (/S), they end at once with a non-zero
; exit status and say why on the standard error, if there is one.
;
; The uninstaller copies itself to a temporary folder and runs from there,
; returning at once with exit status 0, whatever the copy then meets: NSIS
; starts the copy before any of this script runs. "Uninstall.exe /S
; _?=<folder>" runs it where it is and waits, with its exit status and its
; message, and leaves its own file to the next restart; the Add/Remove
; entry's quiet uninstall is that form, so that a tool that runs it learns
; when it failed.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include "${FILES}"

!define PRODUCT "Lanvik timer"
!define PUBLISHER "Marven"
; Where older setups kept the folder too, so that they are upgraded in place.
!define VENDOR_KEY "Software\Marven"
!define FOLDER_KEY "${VENDOR_KEY}\Lanvik timer"
!define ENTRY_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lanvik timer"
; Held by timer.exe while it runs (controlapp/running_mark.h).
!define RUNNING_MUTEX "Local\LanvikTimer"
!define SYNCHRONIZE 0x00100000

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${FOLDER_KEY}" ""
BrandingText " "
ShowInstDetails show
ShowUninstDetails show
; A file that cannot be written has Retry and Cancel, never Ignore.
AllowSkipFiles off

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1049 ProductName "${PRODUCT}"
VIAddVersionKey /LANG=1049 CompanyName "${PUBLISHER}"
VIAddVersionKey /LANG=1049 FileDescription "Установка программы «Таймер»"
VIAddVersionKey /LANG=1049 FileVersion "${VERSION}"
VIAddVersionKey /LANG=1049 LegalCopyright "Copyright (c) 2026 the lanvik authors, MIT licence"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING

!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFolderWhenInstalled
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\timer.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(RunProgram)"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first is the one a system of neither language gets.
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "English"

LangString RunProgram ${LANG_RUSSIAN} "Запустить программу"
LangString RunProgram ${LANG_ENGLISH} "Start the program"
; The wizard's boxes add how to go on; silent runs print the first line.
LangString Running ${LANG_RUSSIAN} "Программа «Таймер» запущена. Закройте её и нажмите «Повторить»."
LangString Running ${LANG_ENGLISH} "The program «Таймер» (${PRODUCT}) is running. Close it and press Retry."
LangString RunningSilent ${LANG_RUSSIAN} "Программа «Таймер» запущена. Закройте её и запустите это снова."
LangString RunningSilent ${LANG_ENGLISH} "The program «Таймер» (${PRODUCT}) is running. Close it and run this again."
LangString CannotReplace ${LANG_RUSSIAN} "Не удаётся заменить файл «$0»: его держит другая программа."
LangString CannotReplace ${LANG_ENGLISH} "Cannot replace the file «$0»: another program holds it."
LangString CannotRemove ${LANG_RUSSIAN} "Не удаётся удалить файл «$0»: его держит другая программа."
LangString CannotRemove ${LANG_ENGLISH} "Cannot remove the file «$0»: another program holds it."
LangString CloseAndRetry ${LANG_RUSSIAN} "Закройте её и нажмите «Повторить»."
LangString CloseAndRetry ${LANG_ENGLISH} "Close that program and press Retry."
LangString InstalledElsewhere ${LANG_RUSSIAN} "Программа уже установлена в папку «$0» и обновляется только там. Чтобы поставить её в другую папку, сначала удалите её."
LangString InstalledElsewhere ${LANG_ENGLISH} "The program is installed in «$0» and is upgraded only there. To install it in another folder, uninstall it first."

; The folder of an install this machine has, or "" for none: the one the
; registry names, if the program is still there.
!macro InstalledFolder UN
Function ${UN}InstalledFolder
  ReadRegStr $0 HKLM "${FOLDER_KEY}" ""
  ${IfNot} ${FileExists} "$0\timer.exe"
    StrCpy $0 ""
  ${EndIf}
  Push $0
FunctionEnd
!macroend
!insertmacro InstalledFolder ""

; Ends the run with the message on top of the stack: silent, on the standard
; error in UTF-8 (a GUI program has one only when its caller gave it one);
; with the wizard in the details list, under the box the caller has shown.
!macro FailWith UN
Function ${UN}FailWith
  Exch $0
  DetailPrint $0
  SetErrorLevel 2
  ${If} ${Silent}
    System::Call 'kernel32::GetStdHandle(i -12) p .r1'
    ${If} $1 P<> 0
      System::Alloc 8192
      Pop $2
      System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w "$0$\r$\n", i -1, p r2, i 8192, p 0, p 0) i .r3'
      ${If} $3 > 1
        IntOp $3 $3 - 1
        System::Call 'kernel32::WriteFile(p r1, p r2, i r3, *i .r4, p 0)'
      ${EndIf}
      System::Free $2
    ${EndIf}
  ${EndIf}
  Abort
FunctionEnd
!macroend
!insertmacro FailWith ""
!insertmacro FailWith "un."

; Returns when the program is not running. With the wizard the user may close
; it and retry; silent, or on Cancel, the run ends here.
!macro CheckNotRunning UN
Function ${UN}CheckNotRunning
  retry:
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${RUNNING_MUTEX}") p .r0'
    ${If} $0 P<> 0
      System::Call 'kernel32::CloseHandle(p r0)'
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(Running)" /SD IDCANCEL IDRETRY retry
      Push "$(RunningSilent)"
      Call ${UN}FailWith
    ${EndIf}
FunctionEnd
!macroend
!insertmacro CheckNotRunning ""
!insertmacro CheckNotRunning "un."

; Returns when the file in $0, if it is there, can be written: a file that
; a running program has loaded cannot. The message names the file in $0.
!macro CheckWritable UN MESSAGE
Function ${UN}CheckWritable
  retry:
    ${If} ${FileExists} $0
      ClearErrors
      FileOpen $1 $0 a
      ${If} ${Errors}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(${MESSAGE})$\r$\n$\r$\n$(CloseAndRetry)" \
          /SD IDCANCEL IDRETRY retry
        Push "$(${MESSAGE})"
        Call ${UN}FailWith
      ${EndIf}
      FileClose $1
    ${EndIf}
FunctionEnd
!macroend
!insertmacro CheckWritable "" CannotReplace
!insertmacro CheckWritable "un." CannotRemove

!macro CheckReplaceable NAME SOURCE
  StrCpy $0 "$INSTDIR\${NAME}"
  Call CheckWritable
!macroend

!macro CheckRemovable NAME SOURCE
  StrCpy $0 "$INSTDIR\${NAME}"
  Call un.CheckWritable
!macroend

!macro InstallFile NAME SOURCE
  StrCpy $0 "$INSTDIR\${NAME}"
  ClearErrors
  File "/oname=${NAME}" "${SOURCE}"
  ${If} ${Errors}
    Push "$(CannotReplace)"
    Call FailWith
  ${EndIf}
!macroend

!macro RemoveFile NAME SOURCE
  StrCpy $0 "$INSTDIR\${NAME}"
  ClearErrors
  Delete $0
  ${If} ${Errors}
  ${OrIf} ${FileExists} $0
    Push "$(CannotRemove)"
    Call un.FailWith
  ${EndIf}
!macroend

!macro MakeFolder NAME
  CreateDirectory "$INSTDIR\${NAME}"
!macroend

!macro RemoveFolder NAME
  RMDir "$INSTDIR\${NAME}"
!macroend

Function .onInit
  SetShellVarContext all
  Call InstalledFolder
  Pop $0
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
    ; Only /D= sets another folder than the registry's.
    MessageBox MB_OK|MB_ICONSTOP "$(InstalledElsewhere)" /SD IDOK
    Push "$(InstalledElsewhere)"
    Call FailWith
  ${EndIf}
FunctionEnd

; An upgrade goes where the program is: the wizard does not ask.
Function SkipFolderWhenInstalled
  Call InstalledFolder
  Pop $0
  ${If} $0 != ""
    Abort
  ${EndIf}
FunctionEnd

Section
  Call CheckNotRunning
  !insertmacro LanvikFiles CheckReplaceable
  StrCpy $0 "$INSTDIR\Uninstall.exe"
  Call CheckWritable

  SetOutPath $INSTDIR
  !insertmacro LanvikFolders MakeFolder
  !insertmacro LanvikFiles InstallFile
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; Older setups put the program in a Start-menu folder of its own.
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Uninstall.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\timer.exe" "" "$INSTDIR\timer.exe" 0 \
    SW_SHOWNORMAL "" "Таймер"

  WriteRegStr HKLM "${FOLDER_KEY}" "" $INSTDIR
  WriteRegStr HKLM "${ENTRY_KEY}" DisplayName "${PRODUCT}"
  WriteRegStr HKLM "${ENTRY_KEY}" DisplayIcon "$INSTDIR\timer.exe"
  WriteRegStr HKLM "${ENTRY_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr HKLM "${ENTRY_KEY}" Publisher "${PUBLISHER}"
  WriteRegStr HKLM "${ENTRY_KEY}" InstallLocation $INSTDIR
  WriteRegStr HKLM "${ENTRY_KEY}" UninstallString '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${ENTRY_KEY}" QuietUninstallString '"$INSTDIR\Uninstall.exe" /S _?=$INSTDIR'
  WriteRegDWORD HKLM "${ENTRY_KEY}" NoModify 1
  WriteRegDWORD HKLM "${ENTRY_KEY}" NoRepair 1
  ${GetSize} $INSTDIR "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${ENTRY_KEY}" EstimatedSize $0
SectionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

; The files first, each checked before any goes: a file that stays keeps the
; uninstaller and its entry, to try again. The settings, in the current
; user's registry, stay for a later install.
Section Uninstall
  Call un.CheckNotRunning
  !insertmacro LanvikFiles CheckRemovable
  !insertmacro LanvikFiles RemoveFile
  !insertmacro LanvikFolders RemoveFolder

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKLM "${ENTRY_KEY}"
  DeleteRegKey HKLM "${FOLDER_KEY}"
  DeleteRegKey /ifempty HKLM "${VENDOR_KEY}"

  ; Run in place (_?=), the uninstaller cannot delete its own file, which
  ; it holds open, but it can move it: moved aside, it and the folder go at
  ; the next start of Windows, as the temporary copy of the uninstaller does
  ; otherwise, and a setup run before that writes an uninstaller of its own
  ; that the restart leaves alone.
  Delete "$INSTDIR\Uninstall.exe.old"
  Rename "$INSTDIR\Uninstall.exe" "$INSTDIR\Uninstall.exe.old"
  Delete /REBOOTOK "$INSTDIR\Uninstall.exe.old"
  Delete /REBOOTOK "$INSTDIR\Uninstall.exe"
  RMDir /REBOOTOK $INSTDIR
SectionEnd

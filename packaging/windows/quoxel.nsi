; SPDX-License-Identifier: MIT
; Quoxel's Windows installer, for Debian's makensis. scripts/package windows
; defines VERSION, FILES (the lists of what to install and what to remove,
; made from the zip's tree: FILES.install, FILES.uninstall, and the names
; of the example board's files and of their NAME.new, whose hashes count,
; FILES.names), HASHER
; (the helper that gives their SHA-256) and OUTFILE.
;
;   setup.exe [/S] [/PATH=machine|user|none] [/D=FOLDER]
;
; Installs to Program Files\Quoxel and puts that folder on the PATH of every
; user (machine, the default) or of the installing user only; /S installs
; without a window. The uninstaller takes /S too.
;
; Setup owns what it ships for reading (the programs, README.txt, the
; manual and its pages, the daily task's files) and replaces and removes
; those always. The example board is the sysop's to edit: a file of it is
; replaced or removed only while it is as setup installed it (its SHA-256
; is the one recorded then), or already this release's. A changed one
; stays, the new one goes beside it as NAME.new, and setup says so. An
; earlier setup that kept no records (that of commit 84d4bfb and before)
; leaves no way to tell its example from an edit but this release's hash:
; the example board has not changed since. The uninstaller names only the
; example files that differ from what setup installed.
;
; Setup also registers the event source Quoxel, whose messages are in
; quoxel.exe, and makes the Start menu's folder Quoxel (README, manual,
; uninstall); the uninstaller takes both away.

Unicode true
; The 64-bit stub: the default x86 one needs a 32-bit Windows layer.
Target amd64-unicode
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quoxel"
; Each file's SHA-256 as setup installed it, by its name in the folder.
!define INSTALLED_KEY "${UNINSTALL_KEY}\Installed"
!define MACHINE_ENVIRONMENT "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!define USER_ENVIRONMENT "Environment"
!define EVENT_SOURCE_KEY "SYSTEM\CurrentControlSet\Services\EventLog\Application\Quoxel"
; EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE: what quoxel.exe reports.
!define EVENT_TYPES 3

Name "Quoxel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Quoxel"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

Page components
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var PathSection   ; the PATH choice selected now, for the radio buttons
Var PathAdded     ; PathAddedMachine or PathAddedUser: 1 where setup put the folder on that PATH
Var Kept          ; the files left as the sysop changed them, one a line
Var Beside        ; the examples kept by setup, their new form beside them, one a line

; The SHA-256 of every file setup installs, as it stands in the install
; folder, into $PLUGINSDIR\hashes.ini, by one run of the helper; what
; FILE_HASH reads.
!macro HASH_INSTALLED prefix
Function ${prefix}HashInstalled
  Push $0
  InitPluginsDir
  File "/oname=$PLUGINSDIR\setup-file-hash.exe" "${HASHER}"
  File "/oname=$PLUGINSDIR\names.txt" "${FILES}.names"
  Delete "$PLUGINSDIR\hashes.ini"
  nsExec::Exec '"$PLUGINSDIR\setup-file-hash.exe" "$INSTDIR" "$PLUGINSDIR\names.txt" "$PLUGINSDIR\hashes.ini"'
  Pop $0
  ${If} $0 != 0
    ; No hash at all: every file there counts as changed, and stays.
    DetailPrint "Could not tell the files setup installed from changed ones ($0): all are kept."
  ${EndIf}
  Pop $0
FunctionEnd
!macroend
!insertmacro HASH_INSTALLED ""
!insertmacro HASH_INSTALLED "un."

; The SHA-256 of the file RELATIVE as HashInstalled found it into $R9;
; "" when it is not there, "unreadable" when it could not be read (which no
; recorded hash matches).
!macro FILE_HASH RELATIVE
  ClearErrors
  ReadINIStr $R9 "$PLUGINSDIR\hashes.ini" hash "${RELATIVE}"
  ${If} ${Errors}
    StrCpy $R9 ""
    ${If} ${FileExists} "$INSTDIR\${RELATIVE}"
      StrCpy $R9 unreadable
    ${EndIf}
  ${EndIf}
!macroend

; Installs NAME (SOURCE at build time, whose SHA-256 is HASH), a file of
; the example board, as RELATIVE in the install folder, the current output
; folder being its folder, unless the file there was changed since setup
; installed it: it is installed when it is not there, is as setup recorded
; it, or is already this content. A changed one stays, and this release's
; goes beside it as NAME.new; a NAME.new of an earlier upgrade goes once
; the example is this release's again.
!macro INSTALL_EXAMPLE RELATIVE NAME SOURCE HASH
  StrCpy $R7 "$INSTDIR\${RELATIVE}"
  !insertmacro FILE_HASH "${RELATIVE}"
  ClearErrors
  ReadRegStr $R8 HKLM "${INSTALLED_KEY}" "${RELATIVE}"
  ${If} ${Errors}
    StrCpy $R8 none
  ${EndIf}
  ${If} $R9 == ""
  ${OrIf} $R9 == $R8
  ${OrIf} $R9 == "${HASH}"
    File "/oname=${NAME}" "${SOURCE}"
    WriteRegStr HKLM "${INSTALLED_KEY}" "${RELATIVE}" "${HASH}"
    !insertmacro REMOVE_UNLESS_CHANGED "${RELATIVE}.new"
  ${Else}
    File "/oname=${NAME}.new" "${SOURCE}"
    WriteRegStr HKLM "${INSTALLED_KEY}" "${RELATIVE}.new" "${HASH}"
    DetailPrint "Kept $R7 as it is: it differs from the example setup installed. This release's is beside it as ${NAME}.new."
    StrCpy $Beside "$Beside$\r$\n${RELATIVE}"
  ${EndIf}
!macroend

; Removes RELATIVE from the install folder if it is as setup installed it;
; otherwise leaves it, and adds it to $Kept.
!macro REMOVE_UNLESS_CHANGED RELATIVE
  StrCpy $R7 "$INSTDIR\${RELATIVE}"
  !insertmacro FILE_HASH "${RELATIVE}"
  ClearErrors
  ReadRegStr $R8 HKLM "${INSTALLED_KEY}" "${RELATIVE}"
  ${If} ${Errors}
    StrCpy $R8 none
  ${EndIf}
  ${If} $R9 != ""
    ${If} $R9 == $R8
      Delete $R7
    ${Else}
      DetailPrint "Left $R7: it was changed after setup installed it."
      StrCpy $Kept "$Kept$\r$\n${RELATIVE}"
    ${EndIf}
  ${EndIf}
!macroend

; Whether the PATH in $R0 (a Path value) holds the entry $R1, any case:
; $R2 = 1 or 0. Without $R1, $R3 = $R0 with every such entry left out.
!macro PATH_ENTRIES prefix
Function ${prefix}PathEntries
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  StrCpy $R2 0
  StrCpy $R3 ""
  StrCpy $1 $R0          ; what is left to read
  StrCpy $5 0            ; entries kept so far
  ${Do}
    StrCpy $2 0
    ${Do}
      StrCpy $3 $1 1 $2
      ${If} $3 == ";"
      ${OrIf} $3 == ""
        ${ExitDo}
      ${EndIf}
      IntOp $2 $2 + 1
    ${Loop}
    StrCpy $4 $1 $2      ; one entry
    ${If} $4 == $R1
    ${OrIf} $4 == "$R1\"
      StrCpy $R2 1
    ${Else}
      ${If} $5 > 0
        StrCpy $R3 "$R3;$4"
      ${Else}
        StrCpy $R3 $4
      ${EndIf}
      IntOp $5 $5 + 1
    ${EndIf}
    ${If} $3 == ""
      ${ExitDo}
    ${EndIf}
    IntOp $2 $2 + 1
    StrCpy $1 $1 "" $2
  ${Loop}
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd
!macroend
!insertmacro PATH_ENTRIES ""
!insertmacro PATH_ENTRIES "un."

; The Path value of key $R5 under SHCTX into $R0; $R4 = "ok", "missing",
; or "unreadable" when it is there but longer than this installer's strings
; (NSIS_MAX_STRLEN) or not a string, which setup then leaves alone.
!macro READ_PATH prefix
Function ${prefix}ReadPath
  Push $1
  Push $2
  ClearErrors
  ReadRegStr $R0 SHCTX $R5 "Path"
  StrCpy $R4 ok
  ${If} ${Errors}
    StrCpy $R4 missing
    StrCpy $1 0
    ${Do}
      EnumRegValue $2 SHCTX $R5 $1
      ${If} $2 == ""
        ${ExitDo}
      ${EndIf}
      ${If} $2 == "Path"
        StrCpy $R4 unreadable
        ${ExitDo}
      ${EndIf}
      IntOp $1 $1 + 1
    ${Loop}
  ${EndIf}
  Pop $2
  Pop $1
FunctionEnd
!macroend
!insertmacro READ_PATH ""
!insertmacro READ_PATH "un."

; Puts $INSTDIR on the Path of key $R5 under SHCTX and records that it did
; in the uninstall entry's value $R6 (PathAddedMachine or PathAddedUser). A
; folder on that PATH already keeps what an earlier install recorded, so
; that installing again over it still lets the uninstaller take it off.
Function AddToPath
  Call ReadPath
  ${If} $R4 == unreadable
    DetailPrint "The PATH is too long for this installer to change safely; add $INSTDIR to it by hand."
    MessageBox MB_ICONINFORMATION "The PATH is too long for this installer to change safely. Add $INSTDIR to it by hand." /SD IDOK
    Return
  ${EndIf}
  StrCpy $R1 $INSTDIR
  Call PathEntries
  ${If} $R2 == 1
    DetailPrint "$INSTDIR is on the PATH already."
    Return
  ${EndIf}
  ${If} $R0 == ""
    StrCpy $R0 $INSTDIR
  ${Else}
    StrCpy $R0 "$R0;$INSTDIR"
  ${EndIf}
  StrLen $1 $R0
  ${If} $1 >= ${NSIS_MAX_STRLEN}
    DetailPrint "The PATH would be too long for this installer to write; add $INSTDIR to it by hand."
    MessageBox MB_ICONINFORMATION "The PATH would be too long for this installer to write. Add $INSTDIR to it by hand." /SD IDOK
    Return
  ${EndIf}
  WriteRegExpandStr SHCTX $R5 "Path" $R0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" $R6 1
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  DetailPrint "Added $INSTDIR to the PATH."
FunctionEnd

Function un.RemoveFromPath
  Call un.ReadPath
  ${If} $R4 != ok
    ${If} $R4 == unreadable
      DetailPrint "The PATH is too long for this uninstaller to change safely; remove $INSTDIR from it by hand."
    ${EndIf}
    Return
  ${EndIf}
  StrCpy $R1 $INSTDIR
  Call un.PathEntries
  ${If} $R2 == 0
    Return
  ${EndIf}
  ${If} $R3 == ""
    DeleteRegValue SHCTX $R5 "Path"
  ${Else}
    WriteRegExpandStr SHCTX $R5 "Path" $R3
  ${EndIf}
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  DetailPrint "Removed $INSTDIR from the PATH."
FunctionEnd

Section "Quoxel" QuoxelFiles
  SectionIn RO
  SetRegView 64
  Call HashInstalled
  !include "${FILES}.install"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegExpandStr HKLM "${EVENT_SOURCE_KEY}" "EventMessageFile" "$INSTDIR\quoxel.exe"
  WriteRegDWORD HKLM "${EVENT_SOURCE_KEY}" "TypesSupported" ${EVENT_TYPES}
  ; Every user's Start menu, as the programs are every user's; the
  ; shortcuts start in the install folder.
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  CreateDirectory "$SMPROGRAMS\Quoxel"
  CreateShortcut "$SMPROGRAMS\Quoxel\Quoxel README.lnk" "$INSTDIR\README.txt"
  CreateShortcut "$SMPROGRAMS\Quoxel\Quoxel manual.lnk" "$INSTDIR\MANUAL.txt"
  CreateShortcut "$SMPROGRAMS\Quoxel\Uninstall Quoxel.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Quoxel ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Zenlo Works"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} $Beside != ""
    MessageBox MB_ICONINFORMATION "These files of the example board differ from what setup installed, and are kept as they are; this release's stand beside them, each as its name and .new:$Beside" /SD IDOK
  ${EndIf}
SectionEnd

SectionGroup /e "Add the folder to the PATH"
  Section "of every user" PathMachine
    SetShellVarContext all
    StrCpy $R5 "${MACHINE_ENVIRONMENT}"
    StrCpy $R6 PathAddedMachine
    Call AddToPath
  SectionEnd
  Section /o "of my account only" PathUser
    SetShellVarContext current
    StrCpy $R5 "${USER_ENVIRONMENT}"
    StrCpy $R6 PathAddedUser
    Call AddToPath
  SectionEnd
  Section /o "not at all" PathNone
  SectionEnd
SectionGroupEnd

Function .onInit
  SetRegView 64
  StrCpy $PathSection ${PathMachine}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PATH=" $1
  ${IfNot} ${Errors}
    ${If} $1 == user
      StrCpy $PathSection ${PathUser}
    ${ElseIf} $1 == none
      StrCpy $PathSection ${PathNone}
    ${ElseIf} $1 != machine
      MessageBox MB_ICONSTOP "/PATH= takes machine, user or none." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
  !insertmacro UnselectSection ${PathMachine}
  !insertmacro SelectSection $PathSection
FunctionEnd

Function .onSelChange
  !insertmacro StartRadioButtons $PathSection
    !insertmacro RadioButton ${PathMachine}
    !insertmacro RadioButton ${PathUser}
    !insertmacro RadioButton ${PathNone}
  !insertmacro EndRadioButtons
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Uninstall"
  ReadRegDWORD $PathAdded HKLM "${UNINSTALL_KEY}" "PathAddedMachine"
  ${If} $PathAdded == 1
    SetShellVarContext all
    StrCpy $R5 "${MACHINE_ENVIRONMENT}"
    Call un.RemoveFromPath
  ${EndIf}
  ReadRegDWORD $PathAdded HKLM "${UNINSTALL_KEY}" "PathAddedUser"
  ${If} $PathAdded == 1
    SetShellVarContext current
    StrCpy $R5 "${USER_ENVIRONMENT}"
    Call un.RemoveFromPath
  ${EndIf}
  ; Only what setup put there, as it put it: a folder the sysop chose may
  ; hold more, and a file the sysop changed stays.
  Call un.HashInstalled
  !include "${FILES}.uninstall"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; The event source only where it is this folder's: another install may
  ; have it now.
  ReadRegStr $0 HKLM "${EVENT_SOURCE_KEY}" "EventMessageFile"
  ${If} $0 == "$INSTDIR\quoxel.exe"
    DeleteRegKey HKLM "${EVENT_SOURCE_KEY}"
  ${EndIf}
  SetShellVarContext all
  Delete "$SMPROGRAMS\Quoxel\Quoxel README.lnk"
  Delete "$SMPROGRAMS\Quoxel\Quoxel manual.lnk"
  Delete "$SMPROGRAMS\Quoxel\Uninstall Quoxel.lnk"
  RMDir "$SMPROGRAMS\Quoxel"
  ${If} $Kept != ""
    MessageBox MB_ICONINFORMATION "These files were changed after setup installed them, and are left in $INSTDIR:$Kept" /SD IDOK
  ${EndIf}
SectionEnd

; The application's NSIS installer: by default a per-user installation of
; the program into the user's programs folder, with /ALLUSERS a per-machine
; one into Program Files; either with a Start-menu shortcut, an uninstaller
; and its Apps & features entry. Installing over another version replaces it
; in place, and an installation made by the Windows Installer package is
; removed first, so there is one installation whatever its kind. Built by
; installer/build-installers, which passes the defines:
;   OUTFILE PRODUCT_NAME IDENTIFIER VERSION VERSION_QUAD UPGRADE_CODE
;   APP_EXE ICON WEBVIEW2_SETUP BOOTSTRAPPER_URL
;
; Command line, besides NSIS's own /S (silent):
;   /ALLUSERS for every user of the machine (needs an administrator)
;   /P        passive: progress only, nothing to answer, closes by itself
;   /R        start the application when the installation has succeeded
;   /NS       create no Start-menu shortcut (an update keeps the user's choice)
;   /UPDATE   the application that started us is ending: wait for its file
;   /ARGS ... everything after it is handed to the application that /R starts
; These are what the application's self-update passes.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include LogicLib.nsh
!include FileFunc.nsh

!define APP_FILE "erp-tirvon.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; Error levels of a run that installed nothing: the run time is missing; the
; Windows Installer package's installation could not be removed; /ALLUSERS
; without an administrator.
!define EXIT_NO_RUNTIME 3
!define EXIT_MSI_NOT_REMOVED 4
!define EXIT_NOT_ADMIN 5

Name "${PRODUCT_NAME}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT_NAME} ${VERSION}"

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT_NAME} Setup"

Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var Passive
Var Restart
Var NoShortcuts
Var Update
Var AppArgs
Var AllUsers

; Scratch of the two helpers below.
Var Text
Var Token
Var Found
Var Length
Var Position
Var Piece

; $Found = 1 when $Token is one of the space-separated words of $Text.
Function FindWord
  StrCpy $Found 0
  StrCpy $Text " $Text "
  StrCpy $Token " $Token "
  StrLen $Length $Token
  StrCpy $Position 0
  ${Do}
    StrCpy $Piece $Text $Length $Position
    ${If} $Piece == ""
      ${Break}
    ${EndIf}
    ${If} $Piece S== $Token
      StrCpy $Found 1
      ${Break}
    ${EndIf}
    IntOp $Position $Position + 1
  ${Loop}
FunctionEnd

; Splits $Text at its first word "/ARGS": the installer's options stay in
; $Text, what follows the word (the application's arguments, untouched)
; goes to $AppArgs.
Function SplitAtArgs
  StrCpy $AppArgs ""
  StrCpy $Text " $Text"
  StrCpy $Position 0
  ${Do}
    StrCpy $Piece $Text 7 $Position
    ${If} $Piece == ""
      ${Break}
    ${EndIf}
    ${If} $Piece S== " /ARGS "
    ${OrIf} $Piece S== " /ARGS"
      IntOp $Length $Position + 7
      StrCpy $AppArgs $Text "" $Length
      StrCpy $Text $Text $Position
      ${Break}
    ${EndIf}
    IntOp $Position $Position + 1
  ${Loop}
FunctionEnd

!macro Option WORD VAR
  StrCpy $Text $0
  StrCpy $Token "${WORD}"
  Call FindWord
  StrCpy ${VAR} $Found
!macroend

Function .onInit
  SetShellVarContext current
  ${GetParameters} $Text
  Call SplitAtArgs
  StrCpy $0 $Text
  !insertmacro Option "/P" $Passive
  !insertmacro Option "/R" $Restart
  !insertmacro Option "/NS" $NoShortcuts
  !insertmacro Option "/UPDATE" $Update
  !insertmacro Option "/ALLUSERS" $AllUsers
  ; An installation for every user stays one when it is replaced without
  ; /ALLUSERS, as the application's self-update does.
  ${If} $AllUsers != 1
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $2 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $1 != ""
    ${AndIf} $2 == ""
      StrCpy $AllUsers 1
    ${EndIf}
  ${EndIf}
  ${If} $Passive == 1
    SetAutoClose true
  ${EndIf}
  ${If} $AllUsers == 1
    UserInfo::GetAccountType
    Pop $1
    ${If} $1 != "Admin"
      ${IfNot} ${Silent}
        MessageBox MB_OK|MB_ICONSTOP "Installing ${PRODUCT_NAME} for all users needs an administrator."
      ${EndIf}
      SetErrorLevel ${EXIT_NOT_ADMIN}
      Quit
    ${EndIf}
    SetShellVarContext all
    ; The folder of an earlier per-machine installation, else Program Files.
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $1 != ""
      StrCpy $INSTDIR $1
    ${Else}
      StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT_NAME}"
    ${EndIf}
  ${EndIf}
FunctionEnd

; Removes every installation of the Windows Installer package (found by its
; upgrade code), silently and waiting for it, before this one writes into
; what may be the same folder; quits when one cannot be removed.
Function RemoveMsiInstallations
  StrCpy $3 0
  ${Do}
    System::Call 'msi::MsiEnumRelatedProductsW(w "{${UPGRADE_CODE}}", i 0, i 0, w .r1) i .r2'
    ${If} $2 != 0
      ${Break}
    ${EndIf}
    DetailPrint "Removing the Windows Installer installation $1"
    ClearErrors
    ExecWait '"$SYSDIR\msiexec.exe" /x $1 /qn' $2
    IntOp $3 $3 + 1
    ; 3010: removed, with a file in use replaced at the next restart.
    ${If} $2 == "3010"
      StrCpy $2 0
    ${EndIf}
    ${If} ${Errors}
    ${OrIf} $2 != "0"
    ${OrIf} $3 > 4
      DetailPrint "The installation $1 of ${PRODUCT_NAME} could not be removed."
      ${IfNot} ${Silent}
        MessageBox MB_OK|MB_ICONSTOP "${PRODUCT_NAME} is already installed by its Windows Installer package, which could not be removed (status $2). Remove it in Apps & features and run this setup again."
      ${EndIf}
      SetErrorLevel ${EXIT_MSI_NOT_REMOVED}
      Quit
    ${EndIf}
  ${Loop}
FunctionEnd

Section "${PRODUCT_NAME}"
  ; The run time first: without it the program cannot open its window, so
  ; nothing is installed when it is missing and cannot be had.
  InitPluginsDir
  File "/oname=$PLUGINSDIR\webview2-setup.exe" "${WEBVIEW2_SETUP}"
  DetailPrint "Checking for the Microsoft Edge WebView2 Runtime"
  StrCpy $1 ""
  ${If} ${Silent}
    StrCpy $1 "--quiet "
  ${EndIf}
  ClearErrors
  ExecWait '"$PLUGINSDIR\webview2-setup.exe" $1--bootstrapper-url "${BOOTSTRAPPER_URL}"' $2
  ${If} ${Errors}
  ${OrIf} $2 != "0"
    DetailPrint "The Microsoft Edge WebView2 Runtime is missing and could not be installed."
    DetailPrint "Get it from https://developer.microsoft.com/microsoft-edge/webview2/ and run this setup again."
    ; The check has shown its message (unless silent); end with our status.
    SetErrorLevel ${EXIT_NO_RUNTIME}
    Quit
  ${EndIf}

  ; The program being replaced may still be ending (an update starts us and
  ; then ends it): wait until its file can be written, half a minute at most.
  ${If} $Update == 1
    StrCpy $3 0
    ${DoWhile} ${FileExists} "$INSTDIR\${APP_FILE}"
      ClearErrors
      FileOpen $4 "$INSTDIR\${APP_FILE}" a
      ${IfNot} ${Errors}
        FileClose $4
        ${Break}
      ${EndIf}
      IntOp $3 $3 + 1
      ${If} $3 > 60
        ${Break}
      ${EndIf}
      Sleep 500
    ${Loop}
  ${EndIf}

  ; After that wait: an update of an installation the Windows Installer
  ; package made starts us and ends the program that the removal deletes.
  Call RemoveMsiInstallations

  SetOutPath "$INSTDIR"
  File "/oname=${APP_FILE}" "${APP_EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ${If} $NoShortcuts != 1
    CreateShortcut "$SMPROGRAMS\${PRODUCT_NAME}.lnk" "$INSTDIR\${APP_FILE}" "" "$INSTDIR\${APP_FILE}" 0
  ${EndIf}

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PRODUCT_NAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP_FILE},0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $5 $6 $7
  IntFmt $5 "0x%08X" $5
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $5
SectionEnd

Function .onInstSuccess
  ${If} $Restart == 1
    Exec '"$INSTDIR\${APP_FILE}" $AppArgs'
  ${EndIf}
FunctionEnd

; Per machine when the machine's uninstall entry names this folder.
Function un.onInit
  SetShellVarContext current
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $1 == $INSTDIR
    SetShellVarContext all
  ${EndIf}
FunctionEnd

; The web engine's profile in the user's local application data stays: it
; holds the user's sessions and is the application's, not the installer's.
Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
  Delete "$INSTDIR\${APP_FILE}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd

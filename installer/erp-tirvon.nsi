; The application's NSIS installer: by default a per-user installation of
; the program into the user's programs folder, with /ALLUSERS a per-machine
; one into Program Files; either with a Start-menu shortcut, an uninstaller
; and its Apps & features entry. Installing over another version replaces it
; in place, and an installation made by the Windows Installer package is
; removed first, so there is one installation whatever its kind. Built by
; installer/build-installers, which passes the defines:
;   OUTFILE PRODUCT_NAME IDENTIFIER VERSION VERSION_QUAD UPGRADE_CODE
;   APP_EXE ICON WEBVIEW2_SETUP BOOTSTRAPPER_URL APP_ID_BLOCK (an include whose
;   macro WriteAppIdBlock writes the shortcut's property store data block)
; and, for a signed release, SIGN_UNINSTALLER (the command that signs the
; uninstaller, "%1" its file, before it is packed) and PLUGINS (a folder of
; signed copies of the plug-ins used).
;
; Command line, besides NSIS's own /S (silent):
;   /ALLUSERS for every user of the machine (needs an administrator: a run
;             without the rights starts itself again through the consent
;             prompt, and ends with that run's status)
;   /P        passive: progress only, nothing to answer, closes by itself
;   /R        start the application when the installation has succeeded
;   /NS       create no Start-menu shortcut (an update keeps the user's choice)
;   /UPDATE   the application that started us is ending: wait for its file
;   /ARGS ... everything after it is handed to the application that /R starts
; These are what the application's self-update passes.
;
; The installer and the uninstaller speak Portuguese (Brazil) or English:
; at start NSIS takes the language matching the user's UI language, first
; exactly, then by its primary language (so any Portuguese gets the Brazilian
; texts), and English, the first one loaded, for every other. Every text of
; our own below is a LangString in both.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!ifdef PLUGINS
  !addplugindir /amd64-unicode "${PLUGINS}"
!endif
!ifdef SIGN_UNINSTALLER
  !uninstfinalize `${SIGN_UNINSTALLER}`
!endif

!include LogicLib.nsh
!include FileFunc.nsh
!include "${APP_ID_BLOCK}"

!define APP_FILE "erp-tirvon.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; Error levels of a run that installed nothing: the run time is missing; the
; Windows Installer package's installation could not be removed; /ALLUSERS
; without an administrator.
!define EXIT_NO_RUNTIME 3
!define EXIT_MSI_NOT_REMOVED 4
!define EXIT_NOT_ADMIN 5
; An uninstallation that could not remove everything.
!define EXIT_NOT_REMOVED 6
; The marker of a run started again with administrator rights.
!define ELEVATED_MARK "/ELEVATED-RUN"
; System.AppUserModel.ID: the identity the shortcut gives the program, the
; same the program gives its own process.
!define PKEY_APP_USER_MODEL_ID "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}"

Name "${PRODUCT_NAME}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT_NAME} ${VERSION}"

; English first: the language of a user whose UI language is neither.
LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\PortugueseBR.nlf"

VIProductVersion "${VERSION_QUAD}"
!macro VersionKeys LANGUAGE DESCRIPTION
  VIAddVersionKey /LANG=${LANGUAGE} "ProductName" "${PRODUCT_NAME}"
  VIAddVersionKey /LANG=${LANGUAGE} "ProductVersion" "${VERSION}"
  VIAddVersionKey /LANG=${LANGUAGE} "FileVersion" "${VERSION}"
  VIAddVersionKey /LANG=${LANGUAGE} "FileDescription" "${DESCRIPTION}"
!macroend
!insertmacro VersionKeys ${LANG_ENGLISH} "${PRODUCT_NAME} Setup"
!insertmacro VersionKeys ${LANG_PORTUGUESEBR} "Instalação do ${PRODUCT_NAME}"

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
; Parts an uninstallation could not remove.
Var Failures

; The texts of our own. A text naming $1, $2, $Piece or $Failures is
; completed where it is shown.
LangString InstallNeedsAdmin ${LANG_ENGLISH} "Installing ${PRODUCT_NAME} for all users needs an administrator."
LangString InstallNeedsAdmin ${LANG_PORTUGUESEBR} "Somente um administrador pode instalar o ${PRODUCT_NAME} para todos os usuários deste computador."
LangString RemovingMsi ${LANG_ENGLISH} "Removing the Windows Installer installation $1"
LangString RemovingMsi ${LANG_PORTUGUESEBR} "Removendo a instalação $1 feita pelo Windows Installer"
LangString MsiNotRemovedDetail ${LANG_ENGLISH} "The installation $1 of ${PRODUCT_NAME} could not be removed."
LangString MsiNotRemovedDetail ${LANG_PORTUGUESEBR} "Não foi possível remover a instalação $1 do ${PRODUCT_NAME}."
LangString MsiNotRemoved ${LANG_ENGLISH} "${PRODUCT_NAME} is already installed by its Windows Installer package, which could not be removed (status $2). Remove it in Apps & features and run this setup again."
LangString MsiNotRemoved ${LANG_PORTUGUESEBR} "O ${PRODUCT_NAME} já está instalado pelo pacote do Windows Installer, que não pôde ser removido (código $2). Remova-o em Aplicativos e recursos e execute esta instalação de novo."
LangString CheckingRuntime ${LANG_ENGLISH} "Checking for the Microsoft Edge WebView2 Runtime"
LangString CheckingRuntime ${LANG_PORTUGUESEBR} "Verificando se o Microsoft Edge WebView2 Runtime está instalado"
LangString RuntimeMissing ${LANG_ENGLISH} "The Microsoft Edge WebView2 Runtime is missing and could not be installed."
LangString RuntimeMissing ${LANG_PORTUGUESEBR} "O Microsoft Edge WebView2 Runtime não está instalado e não foi possível instalá-lo."
LangString RuntimeWhere ${LANG_ENGLISH} "Get it from https://developer.microsoft.com/microsoft-edge/webview2/ and run this setup again."
LangString RuntimeWhere ${LANG_PORTUGUESEBR} "Baixe-o em https://developer.microsoft.com/microsoft-edge/webview2/ e execute esta instalação de novo."
LangString ShortcutIdentity ${LANG_ENGLISH} "The shortcut's application identity could not be set."
LangString ShortcutIdentity ${LANG_PORTUGUESEBR} "Não foi possível gravar no atalho a identidade do aplicativo."
LangString RemovalNeedsAdmin ${LANG_ENGLISH} "Removing ${PRODUCT_NAME} for all users needs an administrator."
LangString RemovalNeedsAdmin ${LANG_PORTUGUESEBR} "Somente um administrador pode remover o ${PRODUCT_NAME} de todos os usuários deste computador."
LangString PartNotRemoved ${LANG_ENGLISH} "Could not remove $Piece"
LangString PartNotRemoved ${LANG_PORTUGUESEBR} "Não foi possível remover $Piece"
LangString EntryNotRemoved ${LANG_ENGLISH} "Could not remove the uninstall entry ${UNINSTALL_KEY}"
LangString EntryNotRemoved ${LANG_PORTUGUESEBR} "Não foi possível remover a entrada de desinstalação ${UNINSTALL_KEY}"
LangString NotRemoved ${LANG_ENGLISH} "${PRODUCT_NAME} could not be removed completely: $Failures part(s) are still there (see the details)."
LangString NotRemoved ${LANG_PORTUGUESEBR} "O ${PRODUCT_NAME} não pôde ser removido por completo: $Failures item(ns) continua(m) no computador (veja os detalhes)."
LangString NotRemovedStatus ${LANG_ENGLISH} "${PRODUCT_NAME} could not be removed completely."
LangString NotRemovedStatus ${LANG_PORTUGUESEBR} "O ${PRODUCT_NAME} não pôde ser removido por completo."

; $Found = 1 when $Token is one of the space-separated words of $Text.
!macro FindWordFunction UN
Function ${UN}FindWord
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
!macroend
!insertmacro FindWordFunction ""
!insertmacro FindWordFunction "un."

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

; Starts this program again through the shell's "runas" (the consent
; prompt, or an administrator's credentials) with $1 as its parameters,
; waits for it and leaves its exit status in $2; "" when it could not be
; started (the prompt refused).
!macro RunElevated UN
Function ${UN}RunElevated
  StrCpy $2 ""
  ; SHELLEXECUTEINFOW, 112 bytes on x64: cbSize, fMask
  ; (SEE_MASK_NOCLOSEPROCESS|SEE_MASK_NOASYNC), hwnd, lpVerb, lpFile,
  ; lpParameters, lpDirectory, nShow (SW_SHOWNORMAL) and 4 bytes of
  ; padding, hInstApp, lpIDList, lpClass, hkeyClass, dwHotKey and padding,
  ; hIcon, hProcess. The plug-in packs its structures, so the padding is
  ; written out.
  System::Call '*(i 112, i 0x140, p $HWNDPARENT, w "runas", w "$EXEPATH", w r1, p 0, i 1, i 0, p 0, p 0, p 0, p 0, i 0, i 0, p 0, p 0) p .r3'
  System::Call 'shell32::ShellExecuteExW(p r3) i .r4'
  ${If} $4 != 0
    System::Call '*$3(i, i, p, p, p, p, p, i, i, p, p, p, p, i, i, p, p .r5)'
    ${If} $5 != 0
      System::Call 'kernel32::WaitForSingleObject(p r5, i -1)'
      System::Call 'kernel32::GetExitCodeProcess(p r5, *i .r2)'
      System::Call 'kernel32::CloseHandle(p r5)'
    ${EndIf}
  ${EndIf}
  System::Free $3
FunctionEnd
!macroend
!insertmacro RunElevated ""
!insertmacro RunElevated "un."

; Gives the shortcut $0 the application user model id, through the shell
; link's property store; $1 is 0 when it was saved. A shortcut without it
; still starts the program, so a failure is only reported.
Function SetShortcutAppId
  StrCpy $1 1
  System::Call 'ole32::CoCreateInstance(g "{00021401-0000-0000-C000-000000000046}", p 0, i 1, g "{000214F9-0000-0000-C000-000000000046}", *p .r2) i .r3'
  ${If} $3 != 0
    Return
  ${EndIf}
  ; IPersistFile: Load (5), Save (6); IPropertyStore: SetValue (6), Commit (7).
  System::Call '$2->0(g "{0000010B-0000-0000-C000-000000000046}", *p .r4) i .r3'
  ${If} $3 == 0
    System::Call '$4->5(w r0, i 2) i .r3'
    ${If} $3 == 0
      System::Call '$2->0(g "{886D8EEB-8CF2-4446-8D02-CDBA1DBDCF99}", *p .r5) i .r3'
      ${If} $3 == 0
        System::Call '*(&g16 "${PKEY_APP_USER_MODEL_ID}", i 5) p .r6'
        System::Call '*(&w128 "${IDENTIFIER}") p .r7'
        ; PROPVARIANT of VT_LPWSTR (31): the type, three reserved words, the text.
        System::Call '*(&i2 31, &i2 0, &i2 0, &i2 0, p r7, p 0) p .r8'
        System::Call '$5->6(p r6, p r8) i .r3'
        ${If} $3 == 0
          System::Call '$5->7() i .r3'
        ${EndIf}
        ${If} $3 == 0
          System::Call '$4->6(p 0, i 1) i .r3'
          ${If} $3 == 0
            StrCpy $1 0
          ${EndIf}
        ${EndIf}
        System::Free $8
        System::Free $7
        System::Free $6
        System::Call '$5->2()'
      ${EndIf}
    ${EndIf}
    System::Call '$4->2()'
  ${EndIf}
  System::Call '$2->2()'
  ${If} $1 == 0
    Call ShortcutHasAppId
  ${EndIf}
  ; A shell link whose property store saves nothing (Wine's) gets the
  ; property store data block written in the documented format instead.
  ${If} $1 != 0
    Call AppendAppIdBlock
  ${EndIf}
FunctionEnd

; $1 = 0 when the shortcut $0, loaded afresh, has the application user
; model id in its property store.
Function ShortcutHasAppId
  StrCpy $1 1
  System::Call 'ole32::CoCreateInstance(g "{00021401-0000-0000-C000-000000000046}", p 0, i 1, g "{000214F9-0000-0000-C000-000000000046}", *p .r2) i .r3'
  ${If} $3 != 0
    Return
  ${EndIf}
  System::Call '$2->0(g "{0000010B-0000-0000-C000-000000000046}", *p .r4) i .r3'
  ${If} $3 == 0
    System::Call '$4->5(w r0, i 0) i .r3'
    ${If} $3 == 0
      System::Call '$2->0(g "{886D8EEB-8CF2-4446-8D02-CDBA1DBDCF99}", *p .r5) i .r3'
      ${If} $3 == 0
        System::Call '*(&g16 "${PKEY_APP_USER_MODEL_ID}", i 5) p .r6'
        System::Call '*(&i2 0, &i2 0, &i2 0, &i2 0, p 0, p 0) p .r8'
        System::Call '$5->5(p r6, p r8) i .r3'
        ${If} $3 == 0
          System::Call '*$8(&i2 .r9, &i2, &i2, &i2, p .r7)'
          ${If} $9 == 31
          ${AndIf} $7 != 0
            System::Call '*$7(&w128 .r9)'
            ${If} $9 S== "${IDENTIFIER}"
              StrCpy $1 0
            ${EndIf}
          ${EndIf}
          System::Call 'ole32::PropVariantClear(p r8)'
        ${EndIf}
        System::Free $8
        System::Free $6
        System::Call '$5->2()'
      ${EndIf}
    ${EndIf}
    System::Call '$4->2()'
  ${EndIf}
  System::Call '$2->2()'
FunctionEnd

; Puts the property store data block before the shortcut $0's terminal
; block (four zero bytes, the file's end); $1 = 0 when it was written.
Function AppendAppIdBlock
  StrCpy $1 1
  ClearErrors
  FileOpen $9 $0 a
  ${If} ${Errors}
    Return
  ${EndIf}
  FileSeek $9 -4 END
  FileReadByte $9 $2
  FileReadByte $9 $3
  FileReadByte $9 $4
  FileReadByte $9 $5
  ${If} "$2$3$4$5" == "0000"
    FileSeek $9 -4 END
    !insertmacro WriteAppIdBlock $9
    FileWriteByte $9 0
    FileWriteByte $9 0
    FileWriteByte $9 0
    FileWriteByte $9 0
    StrCpy $1 0
  ${EndIf}
  FileClose $9
FunctionEnd

; $1 = "Admin" when the process has administrator rights. $2 = 1 in a run
; started again through the consent prompt.
!macro AccountType
  UserInfo::GetAccountType
  Pop $1
  !ifdef ASSUME_UNELEVATED
    ; Test builds only: a first run acts as one without the rights, so that
    ; a system where every process has them still shows the second run.
    ${If} $2 != 1
      StrCpy $1 "User"
    ${EndIf}
  !endif
!macroend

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
    !insertmacro Option "${ELEVATED_MARK}" $2
    !insertmacro AccountType
    ${If} $1 != "Admin"
      ; Once: a run that was started again and still has no rights (the
      ; administrator's credentials were someone else's) gives up.
      ${If} $2 != 1
        ; The marker goes among the installer's options, before /ARGS.
        StrCpy $1 "$0 /ALLUSERS ${ELEVATED_MARK}"
        ${If} $AppArgs != ""
          StrCpy $1 "$1 /ARGS $AppArgs"
        ${EndIf}
        Call RunElevated
        ${If} $2 != ""
          SetErrorLevel $2
          Quit
        ${EndIf}
      ${EndIf}
      ${IfNot} ${Silent}
        MessageBox MB_OK|MB_ICONSTOP "$(InstallNeedsAdmin)"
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
    DetailPrint "$(RemovingMsi)"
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
      DetailPrint "$(MsiNotRemovedDetail)"
      ${IfNot} ${Silent}
        MessageBox MB_OK|MB_ICONSTOP "$(MsiNotRemoved)"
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
  DetailPrint "$(CheckingRuntime)"
  StrCpy $1 ""
  ${If} ${Silent}
    StrCpy $1 "--quiet "
  ${EndIf}
  ; The window goes on saying what is being checked, in the user's words;
  ; the command line goes to the details alone.
  SetDetailsPrint listonly
  ClearErrors
  ExecWait '"$PLUGINSDIR\webview2-setup.exe" $1--bootstrapper-url "${BOOTSTRAPPER_URL}"' $2
  SetDetailsPrint both
  ${If} ${Errors}
  ${OrIf} $2 != "0"
    DetailPrint "$(RuntimeMissing)"
    DetailPrint "$(RuntimeWhere)"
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
    StrCpy $0 "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
    Call SetShortcutAppId
    ${If} $1 != 0
      DetailPrint "$(ShortcutIdentity)"
    ${EndIf}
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


; Per machine when the machine's uninstall entry names this folder; then
; the removal needs an administrator, and a run without the rights starts
; itself again through the consent prompt (once) and ends with its status.
Function un.onInit
  SetShellVarContext current
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $1 == $INSTDIR
    SetShellVarContext all
    ${GetParameters} $Text
    StrCpy $Token "${ELEVATED_MARK}"
    Call un.FindWord
    StrCpy $2 $Found
    !insertmacro AccountType
    ${If} $1 != "Admin"
    ${AndIf} $2 != 1
      ; The uninstaller runs from a copy that is told its folder with _?=,
      ; which must come last.
      StrCpy $1 "${ELEVATED_MARK}"
      ${If} ${Silent}
        StrCpy $1 "/S $1"
      ${EndIf}
      StrCpy $1 "$1 _?=$INSTDIR"
      Call un.RunElevated
      ${If} $2 == ""
        ${IfNot} ${Silent}
          MessageBox MB_OK|MB_ICONSTOP "$(RemovalNeedsAdmin)"
        ${EndIf}
        SetErrorLevel ${EXIT_NOT_ADMIN}
      ${Else}
        SetErrorLevel $2
      ${EndIf}
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; A name that is still there, as a file or as a folder (which only the
; folder\*.* form finds), counts as a failed removal.
!macro Removed WHAT
  ${If} ${FileExists} "${WHAT}"
  ${OrIf} ${FileExists} "${WHAT}\*.*"
    StrCpy $Piece "${WHAT}"
    DetailPrint "$(PartNotRemoved)"
    IntOp $Failures $Failures + 1
  ${EndIf}
!macroend

; The web engine's profile in the user's local application data stays: it
; holds the user's sessions and is the application's, not the installer's.
; Every removal is checked. The uninstaller and the entry go last and only
; when everything else went, so an installation that could not be removed
; stays listed and can be removed again once the obstacle is gone.
Section "Uninstall"
  StrCpy $Failures 0
  Delete "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
  !insertmacro Removed "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
  Delete "$INSTDIR\${APP_FILE}"
  !insertmacro Removed "$INSTDIR\${APP_FILE}"
  ${If} $Failures == 0
    ; Run in place (_?=, as the Windows Installer package runs it) the
    ; uninstaller is this very file, which its caller removes afterwards.
    ${If} $EXEPATH != "$INSTDIR\uninstall.exe"
      Delete "$INSTDIR\uninstall.exe"
      !insertmacro Removed "$INSTDIR\uninstall.exe"
    ${EndIf}
    ; Files the user put there keep the folder; that is no failure.
    RMDir "$INSTDIR"
  ${EndIf}
  ${If} $Failures == 0
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    ClearErrors
    ReadRegStr $1 SHCTX "${UNINSTALL_KEY}" "DisplayName"
    ${IfNot} ${Errors}
      DetailPrint "$(EntryNotRemoved)"
      IntOp $Failures $Failures + 1
    ${EndIf}
  ${EndIf}
  ${If} $Failures != 0
    SetErrorLevel ${EXIT_NOT_REMOVED}
    ${IfNot} ${Silent}
      MessageBox MB_OK|MB_ICONSTOP "$(NotRemoved)"
    ${EndIf}
    Abort "$(NotRemovedStatus)"
  ${EndIf}
SectionEnd

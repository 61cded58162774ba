; A stand-in for the WebView2 run time's bootstrapper, for the program's own
; offer to install the run time: it records the command line it was started
; with and registers the stand-in run time (tests/win32/standin) per user
; the way the run time's updater does, so the program's loader finds it.
; Built at test time with
;   makensis -DOUTFILE=<exe> -DRECORD=<record, a Windows path> -DRUNTIME=<run-time folder named after its version, a Windows path> runtime_bootstrapper.nsi
; Never shipped.

Unicode true
Target amd64-unicode
Name "Tirvon test run-time bootstrapper"
OutFile "${OUTFILE}"
RequestExecutionLevel user
SilentInstall silent

Section
  WriteRegStr HKCU "Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}" "EBWebView" "${RUNTIME}"
  WriteRegStr HKCU "Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}" "pv" "120.0.2210.144"
  FileOpen $0 "${RECORD}.part" w
  FileWrite $0 "$CMDLINE"
  FileClose $0
  Rename "${RECORD}.part" "${RECORD}"
SectionEnd

; A stand-in for the WebView2 run time's bootstrapper, served by the test from
; loopback: it records the command line it was started with and registers a
; per-user run time the way the real one does, so the installer's check finds
; it afterwards. Built at test time with
;   makensis -DOUTFILE=<bootstrapper.exe> -DRECORD=<record, a Windows path> bootstrapper.nsi
; Never shipped.

Unicode true
Target amd64-unicode
Name "Tirvon test bootstrapper"
OutFile "${OUTFILE}"
RequestExecutionLevel user
SilentInstall silent

Section
  WriteRegStr HKCU "Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}" "pv" "120.0.2210.144"
  FileOpen $0 "${RECORD}.part" w
  FileWrite $0 "$CMDLINE"
  FileClose $0
  Rename "${RECORD}.part" "${RECORD}"
SectionEnd

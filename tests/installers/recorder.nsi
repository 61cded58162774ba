; A stand-in for the product's NSIS installer: it records the command line
; it was started with, so the test can compare it with what the update
; installation passed. Built at test time with
;   makensis -DOUTFILE=<installer.exe> -DRECORD=<record, a Windows path> recorder.nsi
; Debian's Wine runs 64-bit programs only, hence the amd64 target.

Unicode true
Target amd64-unicode
Name "Tirvon recorder"
OutFile "${OUTFILE}"
RequestExecutionLevel user
; No window, no page: nothing under the test display waits for a click.
SilentInstall silent

Section
  ; Long enough that the program which started us has certainly ended
  ; before the record appears: it must not wait for its installer.
  Sleep 3000
  ; Written under a temporary name and renamed, so a reader never sees
  ; half a record.
  FileOpen $0 "${RECORD}.part" w
  FileWrite $0 "$CMDLINE"
  FileClose $0
  Rename "${RECORD}.part" "${RECORD}"
SectionEnd

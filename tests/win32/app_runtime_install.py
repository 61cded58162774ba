#!/usr/bin/env python3
"""The program's offer to install a missing WebView2 run time, under Wine in
the installer tests' prefix:

app_runtime_install.py --wine-run SCRIPT --app PROGRAM.exe --runtime FOLDER --work FOLDER
                       --port PORT --driver dialog-driver.exe --makensis MAKENSIS
                       --osslsigncode OSSLSIGNCODE --login-url URL

PROGRAM.exe is a variant whose bootstrapper address is
http://127.0.0.1:PORT/MicrosoftEdgeWebview2Setup.exe. The test serves a
stand-in bootstrapper there (runtime_bootstrapper.nsi), which registers the
stand-in run time per user. Microsoft's signature cannot be made here: a
test build also accepts the signer "Tirvon test bootstrapper signer"
(src/platform/bootstrapper_signer.cpp), and the stand-in is signed as that
with a certificate made now.

- installed: the dialog's Install runs the bootstrapper with /silent
  /install, the program ends with 0, and the program started again finds the
  run time and opens the login page;
- refused: a bootstrapper signed by anyone else is not run; the same dialog
  says that it does not carry Microsoft's signature, and its Close ends the
  program with 101.
"""
import argparse
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from wine_dialog import WAIT_SECONDS, check, drive, failures  # noqa: E402
from wine_paths import windows_path  # noqa: E402

INSTALL_ID = 1000
CLOSE_ID = 8
EXPAND_ID = 0
TEST_SIGNER = "Tirvon test bootstrapper signer"
RUNTIME_VERSION = "120.0.2210.144"  # what runtime_bootstrapper.nsi registers
RUNTIME_KEYS = [r"HKCU\Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
                r"HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"]

def wine(args, *command):
    return subprocess.run([args.wine_run, *map(str, command)], stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=300)


def forget_runtime(args):
    for key in RUNTIME_KEYS:
        wine(args, "reg", "delete", key, "/f")


def signed_bootstrapper(args, work: Path, subject: str, record: Path) -> Path:
    unsigned, signed = work / "unsigned.exe", work / "signed.exe"
    # The loader reads the run time's version from the name of the folder
    # the updater records, as the real run time's folders are named.
    runtime = work / "runtime" / RUNTIME_VERSION
    shutil.copytree(args.runtime, runtime)
    result = subprocess.run([args.makensis, "-V2", f"-DOUTFILE={unsigned}", f"-DRECORD={windows_path(record)}",
                             f"-DRUNTIME={windows_path(runtime)}",
                             Path(__file__).parent / "runtime_bootstrapper.nsi"], capture_output=True, text=True)
    check(result.returncode == 0, f"makensis failed: {result.stdout}{result.stderr}")
    key, certificate, pkcs12 = work / "key.pem", work / "certificate.pem", work / "signing.p12"
    for command in (["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-keyout", key,
                     "-out", certificate, "-subj", subject, "-addext", "extendedKeyUsage=codeSigning",
                     "-addext", "keyUsage=digitalSignature"],
                    ["openssl", "pkcs12", "-export", "-inkey", key, "-in", certificate, "-out", pkcs12,
                     "-passout", "pass:s3cret"],
                    [args.osslsigncode, "sign", "-pkcs12", pkcs12, "-pass", "s3cret", "-h", "sha256",
                     "-in", unsigned, "-out", signed]):
        result = subprocess.run(command, capture_output=True, text=True)
        check(result.returncode == 0, f"{command[0]} failed: {result.stdout}{result.stderr}")
    return signed


def wait_for_page(args, work: Path, heading: str):
    """What the dialog shows once its page has `heading`, looked at until it does; None if it never does."""
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        status, shown = drive(args, work, "--leave")
        if status == 0 and shown is not None and shown["content"].startswith(heading + "\n"):
            return shown
        time.sleep(0.5)
    return None


def serve(folder: Path):
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=str(folder))
    return handler


def run_case(args, name: str, subject: str):
    work = Path(args.work) / name
    shutil.rmtree(work, ignore_errors=True)
    (work / "served").mkdir(parents=True)
    (work / "commands").mkdir()
    record = work / "bootstrapper.cmdline.txt"
    journal = work / "journal.txt"
    journal.touch()
    shutil.copyfile(signed_bootstrapper(args, work, subject, record),
                    work / "served" / "MicrosoftEdgeWebview2Setup.exe")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", int(args.port)), serve(work / "served"))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    forget_runtime(args)
    environment = dict(os.environ)
    for name_of in ("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "TIRVON_WEBVIEW_AUTOMATION"):
        environment.pop(name_of, None)
    environment.update(WINEDEBUG="-all", LC_ALL="C.UTF-8", TIRVON_STANDIN_JOURNAL=windows_path(journal),
                       TIRVON_STANDIN_COMMANDS=windows_path(work / "commands"))
    errors = open(work / "stderr.txt", "wb")
    app = subprocess.Popen([args.wine_run, args.app], env=environment, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=errors)
    try:
        status, shown = drive(args, work, "--press", str(INSTALL_ID))
        if not check(status == 0 and shown is not None, f"{name}: no dialog to install from (driver {status})"):
            return
        check([b["id"] for b in shown["buttons"]][-2:] == [INSTALL_ID, CLOSE_ID], f"{name}: buttons {shown['buttons']}")
        if name == "installed":
            try:
                code = app.wait(timeout=WAIT_SECONDS)
            except subprocess.TimeoutExpired:
                code = None
            check(code == 0, f"installed: the program ended with {code}, expected 0 once it started again")
            check(record.exists() and record.read_text("utf-8", "replace").endswith(" /silent /install"),
                  f"installed: the bootstrapper was not run with /silent /install ({record.exists()})")
            deadline = time.monotonic() + WAIT_SECONDS
            navigated = False
            while time.monotonic() < deadline and not navigated:
                navigated = any(line.startswith("WebView.Navigate ") and args.login_url in line
                                for line in journal.read_text("utf-8", "replace").splitlines())
                time.sleep(0.2)
            check(navigated, "installed: the program started again did not open the login page")
            # The started program ends as a page closing its window would end it.
            (work / "commands" / "0001.tmp").write_text("close")
            (work / "commands" / "0001.tmp").rename(work / "commands" / "0001.cmd")
        else:
            # The failure page, its details opened, then closed.
            failed = wait_for_page(args, work, "The WebView2 Runtime could not be installed")
            if check(failed is not None, f"{name}: no failure shown"):
                check(failed["content"].startswith("The WebView2 Runtime could not be installed\n"
                                                   "The downloaded installer does not carry Microsoft's signature, "
                                                   "so it was not run.\n\n"),
                      f"{name}: failure page {failed['content']!r}")
            status, _ = drive(args, work, "--press", str(EXPAND_ID))
            check(status == 0, f"{name}: the failure's details could not be opened (driver {status})")
            status, opened = drive(args, work, "--press", str(CLOSE_ID))
            if check(status == 0 and opened is not None, f"{name}: the failure page was not closed (driver {status})"):
                print(f"{name}: {json.dumps(opened, ensure_ascii=False)}")
                check(opened["content"].endswith('it is signed by "Throwaway code signing" (no organisation), '
                                                 "not by Microsoft Corporation"),
                      f"{name}: details {opened['content']!r}")
            try:
                code = app.wait(timeout=WAIT_SECONDS)
            except subprocess.TimeoutExpired:
                code = None
            check(code == 101, f"{name}: the program ended with {code}, expected 101")
            check(not record.exists(), f"{name}: the bootstrapper was run")
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
        errors.close()
        server.shutdown()
        server.server_close()
        forget_runtime(args)


def main() -> int:
    parser = argparse.ArgumentParser()
    for option in ("--wine-run", "--app", "--runtime", "--work", "--port", "--driver", "--makensis",
                   "--osslsigncode", "--login-url"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    run_case(args, "refused", "/CN=Throwaway code signing")
    run_case(args, "installed", f"/CN={TEST_SIGNER}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

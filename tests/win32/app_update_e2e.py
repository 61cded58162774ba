#!/usr/bin/env python3
"""The application updates itself, end to end, under Wine.

app_update_e2e.py CASE --wine-run SCRIPT --app PROGRAM.exe --runtime FOLDER --work FOLDER
                  --port PORT --driver dialog-driver.exe --installers tests/installers
                  --secret-key tests/keys/update-dev.key [--makensis M] [--wixl W] [--minisign S]

PROGRAM.exe is a variant of the application whose update origin is
http://127.0.0.1:PORT; it runs against the stand-in WebView2 run time (see
app_with_standin_runtime.py), which journals every script the program
evaluates, the update events among them. This script serves a manifest
offering 1.0.4 on that port, with a real installer signed by the
development key (test-only) through the minisign tool, and answers the
task dialog with dialog-driver.exe (dialog_driver.cpp). Cases:

  nsis      a 64-bit NSIS installer that records its command line: the
            dialog's exact caption and text, Yes, the progress window with
            its moving bar and Cancel while the server holds the body back,
            progress events for every byte and one "DOWNLOADED" in the
            journal, the program ends with status 0, the installer starts
            from a fresh work folder in the temporary folder with
            "/P /R /NS /UPDATE /ARGS"
  msi       a Windows Installer package made by wixl: the same up to the
            end, then Wine's msiexec installs it
  tampered  the NSIS installer with one byte changed after signing: after
            Yes, one "ERROR" status with the verifier's text, the progress
            window shows that text with a Close button, the program keeps
            running, and nothing was written to the temporary folder
  cancel    a package that arrives in paced pieces, far slower than the
            test: the progress window's bar grows, its Cancel stops the
            download (the server sees the connection go), one "ERROR" status
            says the user cancelled, the window goes, the program keeps
            running, and nothing was written to the temporary folder
  failed    the package answered with 404: the progress window shows the
            failure's text with a Close button and no bar, and Close closes
            it; the program keeps running
"""

import argparse
import base64
import json
import os
import re
import subprocess
import sys
import threading
import time
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "installers"))
from app_with_standin_runtime import Run, windows_path  # noqa: E402

# The checks read the application's English texts.
ENGLISH_LOCALE = "en_US.UTF-8"
from run_case import run as run_logged, split_command_line, wait_for  # noqa: E402

WAIT_SECONDS = 120
TITLE = "A new version of ERP Tirvon+ is available! "
NOTES = 'Fixes the "Vendas" totals.\nAdds the \'Estoque\' report.\n\n- and one more line'
MESSAGE = ("ERP Tirvon+ 1.0.4 is now available -- you have 1.0.3.\n\nWould you like to install it now?\n\n"
           "Release Notes:\n" + NOTES)
STATUS_EVENT = "tirvon://update-status"
PROGRESS_EVENT = "tirvon://update-download-progress"
IDYES, IDNO = 6, 7  # the common Yes and No buttons
IDCANCEL, IDCLOSE = 2, 8
PROGRESS_TITLE = "ERP Tirvon+ update"
PROGRESS_HEADING = "Updating ERP Tirvon+ to 1.0.4"
CANCELLED = "The download was cancelled by the user"
# The cancelled package: 16 KiB every 50 ms of 64 MiB would take over three
# minutes, longer than anything here waits, so the download is still running
# whenever the test presses Cancel; a Windows download is called off only
# between reads, each of which waits for as much as it asked for, so the
# pieces keep coming.
PACED_SIZE, PACED_PIECE, PACED_INTERVAL = 64 << 20, 16 << 10, 0.05


class UpdateServer:
    """The update server on the port compiled into the program. The package
    is `served` whole, or with `hold` its head at once and its body once the
    event is set, or with `paced` in pieces of PACED_PIECE bytes; None
    answers 404. `broken_off` is set when the program left in the middle."""

    def __init__(self, port: int, served, signature: str, name: str, hold=None, paced=False):
        self.requests = []
        self.broken_off = threading.Event()
        outer = self
        manifest = json.dumps({
            "version": "v1.0.4",
            "notes": NOTES,
            "platforms": {"windows-x86_64": {"url": f"http://127.0.0.1:{port}/packages/{name}",
                                             "signature": signature}},
        }).encode()

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                outer.requests.append(self.path)
                if self.path == "/download/erp/win/version.json":
                    body, kind = manifest, "application/json"
                elif self.path == f"/packages/{name}" and served is not None:
                    body, kind = served, "application/octet-stream"
                else:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                try:
                    if kind == "application/json" or not (hold or paced):
                        self.wfile.write(body)
                    elif hold:
                        # Not a part of it: a Windows read waits for all it asked for.
                        hold.wait(WAIT_SECONDS)
                        self.wfile.write(body)
                    else:
                        for start in range(0, len(body), PACED_PIECE):
                            self.wfile.write(body[start:start + PACED_PIECE])
                            time.sleep(PACED_INTERVAL)
                except (BrokenPipeError, ConnectionResetError):
                    outer.broken_off.set()

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def sign(options, package: Path) -> str:
    # Signed as the release the server offers: the application refuses a
    # signature that names no version, or another.
    result = run_logged([options.minisign, "-S", "-s", options.secret_key, "-m", package,
                         "-t", "version:1.0.4 e2e package"], stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        raise SystemExit(f"minisign failed: {result.stdout}{result.stderr}")
    return base64.b64encode(Path(str(package) + ".minisig").read_bytes()).decode()


def build_nsis(options, work: Path, record: Path) -> Path:
    installer = work / "recorder-setup.exe"
    result = run_logged([options.makensis, "-V2", f"-DOUTFILE={installer}", f"-DRECORD={windows_path(record)}",
                         Path(options.installers) / "recorder.nsi"])
    if result.returncode != 0:
        raise SystemExit(f"makensis failed: {result.stdout}{result.stderr}")
    return installer


def build_msi(options, work: Path, marker_text: str) -> Path:
    (work / "marker.txt").write_text(marker_text)
    package = work / "package.msi"
    result = run_logged([options.wixl, "-a", "x64", "-D", "Marker=marker.txt", "-o", package,
                         Path(options.installers) / "package.wxs"], cwd=work)
    if result.returncode != 0:
        raise SystemExit(f"wixl failed: {result.stdout}{result.stderr}")
    return package


def wine_prefix(options) -> Path:
    return Path(os.environ.get("WINEPREFIX", Path(options.wine_run).resolve().parents[1] / "build" / "wine-prefix"))


def work_folders(prefix: Path):
    """Every update work folder in the Wine users' temporary folders (where
    Wine keeps them differs between its versions)."""
    return {p for pattern in ("drive_c/users/*/Temp/.tmp*", "drive_c/users/*/AppData/Local/Temp/.tmp*")
            for p in prefix.glob(pattern)}


def event_payloads(run: Run, event: str):
    """The payloads of `event` in the scripts the program evaluated, in order."""
    payloads = []
    marker = json.dumps(event)
    for name, arguments in run.calls():
        if name != "WebView.ExecuteScript" or marker not in arguments[0]:
            continue
        found = re.search(r'(\{"(?:status|chunkLength)":.*?\})', arguments[0])
        payloads.append(json.loads(found.group(1)) if found else arguments[0])
    return payloads


def drive(options, work: Path, title: str, *action, wait_seconds=WAIT_SECONDS):
    """Runs dialog-driver.exe on the dialog titled `title` with `action`
    (e.g. "--press", "6"); returns its status, what it printed (parsed, or
    None) and its standard error."""
    # Output goes to files, not pipes: Wine processes that outlive the
    # driver (while the program keeps running) inherit its handles, and
    # reading a pipe to its end would wait for them.
    out, err = work / "driver.out", work / "driver.err"
    with open(out, "wb") as out_file, open(err, "wb") as err_file:
        status = subprocess.run([options.wine_run, options.driver, "--title", title, *action,
                                 "--wait-ms", str(int(wait_seconds * 1000))],
                                stdin=subprocess.DEVNULL, stdout=out_file, stderr=err_file, timeout=300).returncode
    lines = [line for line in out.read_text("utf-8").splitlines() if line.startswith("{")]
    return status, (json.loads(lines[-1]) if lines else None), err.read_text(errors="replace")


def answer_question(options, work: Path, check):
    """Waits for the question, checks what it shows, and presses Yes.
    check(condition, message) records a failure and returns the condition."""
    status, shown, errors = drive(options, work, TITLE, "--press", str(IDYES))
    if not check(status == 0 and shown is not None,
                 f"the update question was not answered (driver status {status}: {errors})"):
        return
    check(shown["title"] == TITLE, f"dialog caption {shown['title']!r}, expected {TITLE!r}")
    check(shown["content"] == MESSAGE, f"dialog text {shown['content']!r}, expected {MESSAGE!r}")
    check(shown["owner"] == "ERP Tirvon+", f"dialog owner {shown['owner']!r}, expected the main window")
    check(shown["icon"] == "information", f"dialog icon {shown['icon']!r}")
    check(sorted(b["id"] for b in shown["buttons"]) == [IDYES, IDNO], f"dialog buttons {shown['buttons']!r}")


def watch_progress(run: Run, options, until, what: str):
    """Reads the progress window, as often as it takes, until until(shown)
    holds; returns what it showed then, or None (a failure) if it never does."""
    deadline = time.monotonic() + WAIT_SECONDS
    shown = None
    while time.monotonic() < deadline and run.process.poll() is None:
        status, shown, _ = drive(options, run.work, PROGRESS_TITLE, "--leave",
                                 wait_seconds=max(1, deadline - time.monotonic()))
        if status == 0 and shown is not None and until(shown):
            return shown
    run.check(False, f"the progress window never showed {what}; last seen {shown!r}")
    return None


def bar_filled(shown) -> bool:
    bar = shown["progress"]
    return bar is not None and not bar["marquee"] and bar["position"] > 0


def check_downloading(run: Run, shown, size_text: str):
    """The progress window while bytes arrive: heading and detail over the
    bar out of its whole range, Cancel, and the owner left usable."""
    run.check(shown["owner"] == "ERP Tirvon+", f"progress window owner {shown['owner']!r}")
    run.check(shown["owner_enabled"] is True, "the progress window disabled the main window")
    lines = shown["content"].split("\n")
    run.check(lines[0] == PROGRESS_HEADING and len(lines) == 2
              and re.fullmatch(r"Downloaded [0-9.]+ (bytes|kB|MB) of " + re.escape(size_text), lines[1]) is not None,
              f"progress window text {shown['content']!r}")
    bar = shown["progress"]
    run.check(bar["low"] == 0 and bar["high"] == 1000 and 0 < bar["position"] < 1000, f"progress bar {bar!r}")
    # The common buttons' labels are in the system's language.
    run.check([(b["id"], b["enabled"]) for b in shown["buttons"]] == [(IDCANCEL, True)],
              f"progress window buttons {shown['buttons']!r}")


def wait_until_gone(run: Run, options, what: str):
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        status, _, _ = drive(options, run.work, PROGRESS_TITLE, "--leave", wait_seconds=1)
        if status == 1:
            return
    run.check(False, f"the progress window stayed after {what}")


def wait_for_error(run: Run):
    """The statuses once an "ERROR" has come, and a moment for anything that would wrongly follow."""
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline and not any(
            isinstance(p, dict) and p["status"] == "ERROR" for p in event_payloads(run, STATUS_EVENT)):
        if run.process.poll() is not None:
            break
        time.sleep(0.2)
    time.sleep(3)
    return event_payloads(run, STATUS_EVENT)


def check_failure_window(run: Run, options, statuses, error_prefix: str):
    """One "ERROR" status starting with `error_prefix`; the progress window
    shows its text, no bar and Close, and Close closes it."""
    errors = [p for p in statuses if isinstance(p, dict) and p["status"] == "ERROR"]
    if not run.check(len(errors) == 1 and errors[0]["error"].startswith(error_prefix),
                     f"update statuses {statuses!r}, expected one ERROR starting {error_prefix!r}"):
        return
    text = errors[0]["error"]
    shown = watch_progress(run, options, lambda shown: shown["content"].endswith(text), "the failure")
    if shown is None:
        return
    run.check(shown["content"] == PROGRESS_HEADING + "\n" + text, f"failure window text {shown['content']!r}")
    run.check(shown["progress"] is None, f"the failure window still has a bar: {shown['progress']!r}")
    run.check(shown["icon"] == "error", f"failure window icon {shown['icon']!r}")
    run.check(shown["owner_enabled"] is True, "the failure window disabled the main window")
    run.check([(b["id"], b["enabled"]) for b in shown["buttons"]] == [(IDCLOSE, True)],
              f"failure window buttons {shown['buttons']!r}")
    status, _, errors_text = drive(options, run.work, PROGRESS_TITLE, "--press", str(IDCLOSE))
    run.check(status == 0, f"the failure window's Close was not pressed ({status}: {errors_text})")
    wait_until_gone(run, options, "its Close")


def check_download_events(run: Run, size: int):
    progress = event_payloads(run, PROGRESS_EVENT)
    statuses = event_payloads(run, STATUS_EVENT)
    run.check(statuses == [{"status": "DOWNLOADED", "error": None}],
              f"update statuses {statuses!r}, expected one DOWNLOADED")
    run.check(len(progress) > 0 and all(isinstance(p, dict) and list(p) == ["chunkLength", "contentLength"]
                                         and p["contentLength"] == size for p in progress),
              f"progress events {progress[:5]!r}... do not all announce {size} bytes")
    run.check(sum(p["chunkLength"] for p in progress if isinstance(p, dict)) == size,
              "the progress events do not add up to the package")
    scripts = [a[0] for n, a in run.calls() if n == "WebView.ExecuteScript"]
    last_progress = max(i for i, s in enumerate(scripts) if json.dumps(PROGRESS_EVENT) in s) if progress else -1
    downloaded = [i for i, s in enumerate(scripts) if json.dumps(STATUS_EVENT) in s]
    run.check(bool(downloaded) and downloaded[0] > last_progress, "DOWNLOADED came before the last progress event")


def answer_and_download(run: Run, options, package: Path, hold=None):
    """Yes to the question; the program downloads `package`, starts it and
    ends with status 0. With `hold`, the progress window is read while the
    server holds the body back, then the server lets it go."""
    answer_question(options, run.work, run.check)
    if hold is not None:
        shown = watch_progress(run, options, lambda shown: shown["progress"] is not None, "a bar")
        if shown is not None:
            run.check(shown["owner"] == "ERP Tirvon+" and shown["owner_enabled"] is True,
                      f"progress window owner {shown['owner']!r}, enabled {shown['owner_enabled']!r}")
            run.check(shown["content"] == PROGRESS_HEADING + "\nWaiting for the server",
                      f"progress window text {shown['content']!r}")
            run.check(shown["progress"]["marquee"] is True, f"a bar that fills before any byte: {shown['progress']!r}")
            run.check([(b["id"], b["enabled"]) for b in shown["buttons"]] == [(IDCANCEL, True)],
                      f"progress window buttons {shown['buttons']!r}")
        hold.set()
    status = run.end_status("the program did not end after the installer was started")
    if status is not None:
        run.check(status == 0, f"the program ended with status {status}, expected 0")
    check_download_events(run, package.stat().st_size)


def case_nsis(run: Run, options, server_files):
    installer, record, before, hold = server_files
    answer_and_download(run, options, installer, hold)
    wait_for(record, "the installer's record")
    line = record.read_text(encoding="utf-8")
    program, parameters = split_command_line(line)
    new_folders = work_folders(wine_prefix(options)) - before
    run.check(len(new_folders) == 1, f"expected one new work folder, found {sorted(map(str, new_folders))}")
    if new_folders:
        folder = next(iter(new_folders))
        run.check(re.fullmatch(r"\.tmp[A-Za-z0-9]{6}", folder.name) is not None, f"work folder {folder.name}")
        # The program names the folder by its drive C: path.
        run.check(program.lower().endswith(f"\\{folder.name}\\.tmp.exe".lower()), f"installer program {program!r}")
    run.check(parameters == "/P /R /NS /UPDATE /ARGS", f"installer parameters {parameters!r}")


def case_msi(run: Run, options, server_files):
    package, installed, token = server_files
    answer_and_download(run, options, package)
    wait_for(installed, "the file the package installs")
    deadline = time.monotonic() + WAIT_SECONDS
    while installed.read_text() != token and time.monotonic() < deadline:
        time.sleep(0.2)
    run.check(installed.read_text() == token, "the installed file is not this run's")
    # Leave the shared prefix as it was; msiexec may still be finishing.
    deadline = time.monotonic() + WAIT_SECONDS
    while installed.exists() and time.monotonic() < deadline:
        run_logged([options.wine_run, "msiexec", "/x", windows_path(package), "/qn"], timeout=300)
        time.sleep(1)


def case_tampered(run: Run, options, server_files):
    before = server_files
    answer_question(options, run.work, run.check)
    check_failure_window(run, options, wait_for_error(run), "Verify signature error: ")
    run.check(run.process.poll() is None, f"the program ended ({run.process.poll()}) after the failed update")
    after = work_folders(wine_prefix(options))
    run.check(after == before, f"the failed update wrote to the temporary folder: {sorted(map(str, after - before))}")


def case_cancel(run: Run, options, server):
    before = work_folders(wine_prefix(options))
    answer_question(options, run.work, run.check)
    first = watch_progress(run, options, bar_filled, "a filled bar")
    if first is None:
        return
    check_downloading(run, first, "67.1 MB")
    # It grows while the pieces come.
    if watch_progress(run, options, lambda shown: bar_filled(shown)
                      and shown["progress"]["position"] > first["progress"]["position"], "a growing bar") is None:
        return
    status, _, errors = drive(options, run.work, PROGRESS_TITLE, "--press", str(IDCANCEL))
    run.check(status == 0, f"Cancel was not pressed ({status}: {errors})")
    statuses = wait_for_error(run)
    run.check(statuses == [{"status": "ERROR", "error": CANCELLED}],
              f"update statuses {statuses!r}, expected one ERROR saying the user cancelled")
    wait_until_gone(run, options, "Cancel")
    run.check(server.broken_off.wait(WAIT_SECONDS), "the server went on sending after Cancel")
    run.check(run.process.poll() is None, f"the program ended ({run.process.poll()}) after Cancel")
    after = work_folders(wine_prefix(options))
    run.check(after == before, f"the cancelled update wrote to the temporary folder: {sorted(map(str, after - before))}")


def case_failed(run: Run, options, _):
    answer_question(options, run.work, run.check)
    check_failure_window(run, options, wait_for_error(run), "Network error: ")
    run.check(not event_payloads(run, PROGRESS_EVENT), "progress events without a package")
    run.check(run.process.poll() is None, f"the program ended ({run.process.poll()}) after the failed update")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=["nsis", "msi", "tampered", "cancel", "failed"])
    for option in ("--wine-run", "--app", "--runtime", "--work", "--port", "--driver", "--installers",
                   "--secret-key"):
        parser.add_argument(option, required=True)
    parser.add_argument("--makensis", default="makensis")
    parser.add_argument("--wixl", default="wixl")
    parser.add_argument("--minisign", default="minisign")
    options = parser.parse_args()

    # The packages are made beside the run's folder, which Run empties.
    build = Path(options.work + "-package")
    build.mkdir(parents=True, exist_ok=True)
    prefix = wine_prefix(options)
    hold = threading.Event() if options.case == "nsis" else None
    if options.case in ("cancel", "failed"):
        # Never checked: these runs end before the signature is.
        signature = base64.b64encode(b"signature").decode()
        served = b"p" * PACED_SIZE if options.case == "cancel" else None
        name = "erp-tirvon-1.0.4-setup.exe"
    else:
        if options.case == "msi":
            token = f"installed by update run {uuid.uuid4()}\n"
            package = build_msi(options, build, token)
            installed = prefix / "drive_c" / "Program Files" / "TirvonInstallTest" / "marker.txt"
            installed.unlink(missing_ok=True)
            files = (package, installed, token)
            name = "erp-tirvon-1.0.4.msi"
        else:
            record = build / "nsis.cmdline.txt"
            record.unlink(missing_ok=True)
            package = build_nsis(options, build, record)
            files = (package, record, work_folders(prefix), hold) if options.case == "nsis" else work_folders(prefix)
            name = "erp-tirvon-1.0.4-setup.exe"
        signature = sign(options, package)
        served = package.read_bytes()
        if options.case == "tampered":
            # One byte in the middle: same length, so only the signature can tell.
            middle = len(served) // 2
            served = served[:middle] + bytes([served[middle] ^ 0x01]) + served[middle + 1:]

    server = UpdateServer(int(options.port), served, signature, name, hold=hold, paced=options.case == "cancel")
    if options.case in ("cancel", "failed"):
        files = server
    run = Run(options, locale=ENGLISH_LOCALE)
    try:
        cases = {"nsis": case_nsis, "msi": case_msi, "tampered": case_tampered, "cancel": case_cancel,
                 "failed": case_failed}
        cases[options.case](run, options, files)
        run.check(server.requests[:1] == ["/download/erp/win/version.json"],
                  f"the update server saw {server.requests!r}")
    finally:
        if hold is not None:
            hold.set()
        run.stop()
        server.close()
        scripts = [a[0][:300] for n, a in run.calls() if n == "WebView.ExecuteScript"]
        print("evaluated scripts (first 300 characters each):\n" + "\n".join(scripts[:50]))
        print("standard error:\n" + run.error_text())
    print(f"{options.case}: {'FAILED' if run.failures else 'passed'}")
    return 1 if run.failures else 0


if __name__ == "__main__":
    sys.exit(main())

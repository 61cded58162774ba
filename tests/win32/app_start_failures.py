#!/usr/bin/env python3
"""The real program under Wine against the stand-in run time, when the
engine does not start:

app_start_failures.py --wine-run SCRIPT --app PROGRAM.exe --runtime FOLDER
                      --work FOLDER --driver dialog-driver.exe --login-url URL

- a file where the profile folder should be: the dialog names the folder
  (as Windows spells it), its Close ends with 101 and the fatal line names
  it too;
- controllers that fail (the stand-in's TIRVON_STANDIN_CONTROLLER_FAILURES):
  a failure other than ERROR_INVALID_STATE is tried once more from a new
  environment, and a second try that succeeds reaches the login page; one
  that fails again, or ERROR_INVALID_STATE at once, shows its own words
  with the failure code in the details, and ends with 101.

The program runs in Portuguese (LC_ALL=pt_BR.UTF-8), as the users' systems do.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from wine_dialog import WAIT_SECONDS, check, drive, failures  # noqa: E402
from wine_paths import windows_path  # noqa: E402

CLOSE_ID = 8
EXPAND_ID = 0
PROFILE = "com.erp-tirvonplus.app"
HEADING = "Não foi possível abrir o ERP Tirvon+"

class Run:
    def __init__(self, args, name: str, **extra):
        self.work = Path(args.work) / name
        shutil.rmtree(self.work, ignore_errors=True)
        self.work.mkdir(parents=True)
        self.journal = self.work / "journal.txt"
        self.journal.touch()
        (self.work / "commands").mkdir()
        self.errors = self.work / "stderr.txt"
        environment = dict(os.environ)
        environment.pop("TIRVON_WEBVIEW_AUTOMATION", None)
        environment.update(
            WINEDEBUG="-all",
            LC_ALL="pt_BR.UTF-8",
            WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=windows_path(Path(args.runtime)),
            TIRVON_STANDIN_JOURNAL=windows_path(self.journal),
            TIRVON_STANDIN_COMMANDS=windows_path(self.work / "commands"),
            **extra)
        with open(self.errors, "wb") as errors:
            self.process = subprocess.Popen([args.wine_run, args.app], env=environment, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=errors)

    def calls(self):
        lines = self.journal.read_bytes().decode("utf-8", "replace").split("\n")[:-1]
        return [(line.partition(" ")[0], json.loads(line.partition(" ")[2])) for line in lines]

    def names(self):
        return [name for name, _ in self.calls()]

    def error_lines(self):
        return [line for line in self.errors.read_text("utf-8", "replace").splitlines()
                if not line.startswith("bash: warning: setlocale")]

    def wait_for_navigation(self) -> bool:
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            if "WebView.Navigate" in self.names():
                return True
            if self.process.poll() is not None:
                return False
            time.sleep(0.1)
        return False

    def end_status(self):
        try:
            return self.process.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def read_and_close(args, run: Run, what: str):
    """The dialog's content with its details open, after which it is closed; None without a dialog."""
    status, _ = drive(args, run.work, "--press", str(EXPAND_ID))
    if not check(status == 0, f"{what}: no dialog (driver status {status}); stderr {run.error_lines()}"):
        return None
    status, shown = drive(args, run.work, "--press", str(CLOSE_ID))
    if not check(status == 0 and shown is not None, f"{what}: the dialog was not closed (driver status {status})"):
        return None
    print(f"{what}: {json.dumps(shown, ensure_ascii=False)}")
    check(shown["owner"] is None and shown["process_windows"] == [],
          f"{what}: the dialog is owned or the main window remains: {shown}")
    check(shown["content"].startswith(HEADING + "\n"), f"{what}: content {shown['content']!r}")
    status = run.end_status()
    check(status == 101, f"{what}: exit status {status}, expected 101")
    return shown["content"]


def local_app_data(wine_run: str) -> Path:
    prefix = Path(os.environ.get("WINEPREFIX", Path(wine_run).resolve().parents[1] / "build" / "wine-prefix"))
    users = [folder for folder in (prefix / "drive_c" / "users").glob("*/AppData/Local")
             if folder.parts[-3] != "Public"]
    if not users:
        raise SystemExit(f"no user's AppData\\Local in {prefix}")
    return users[0]


def case_profile_folder(args):
    # The prefix's profile folder is shared with the other tests of the
    # display lock, which this test holds; it is put aside and back.
    folder = local_app_data(args.wine_run) / PROFILE
    aside = folder.with_name(PROFILE + ".aside-for-test")
    if aside.exists():
        shutil.rmtree(aside)
    if folder.exists():
        folder.rename(aside)
    run = None
    try:
        folder.write_text("not a folder")
        run = Run(args, "profile-folder")
        content = read_and_close(args, run, "profile folder")
        windows_name = f"C:\\users\\{folder.parts[-4]}\\AppData\\Local\\{PROFILE}"
        if content is not None:
            check("Não é possível criar ou gravar a pasta em que o ERP Tirvon+ guarda seus dados:\n" + windows_name
                  + "\n\n" in content, f"the dialog does not name {windows_name}: {content!r}")
        # The fatal line quotes its detail, backslashes doubled.
        check(any(windows_name.replace("\\", "\\\\") in line for line in run.error_lines()[:1]),
              f"fatal line {run.error_lines()[:1]}")
        check("CreateWebViewEnvironmentWithOptionsInternal" not in run.names(),
              "the engine was started in a folder that cannot be used")
    finally:
        if run:
            run.stop()
        if folder.is_file():
            folder.unlink()
        if aside.exists():
            aside.rename(folder)


def case_retried(args):
    run = Run(args, "retried", TIRVON_STANDIN_CONTROLLER_FAILURES="0x80004005")
    try:
        reached = run.wait_for_navigation()
        check(reached, f"one failed controller: the login page was not reached; stderr {run.error_lines()}")
        names = run.names()
        check(names.count("CreateWebViewEnvironmentWithOptionsInternal") == 2,
              f"one failed controller: {names.count('CreateWebViewEnvironmentWithOptionsInternal')} environments, "
              "expected a new one for the second try")
        check(names.count("Environment.ControllerFailed") == 1, "one failed controller: not exactly one failure")
        navigations = [arguments for name, arguments in run.calls() if name == "WebView.Navigate"]
        check(navigations == [[args.login_url]], f"one failed controller: navigations {navigations}")
        check(any("trying once more from a new environment" in line for line in run.error_lines()),
              f"one failed controller: no line says it was tried again: {run.error_lines()}")
    finally:
        run.stop()


def case_failed(args, name: str, failures_list: str, attempts: int, words: str, code: str):
    run = Run(args, name, TIRVON_STANDIN_CONTROLLER_FAILURES=failures_list)
    try:
        content = read_and_close(args, run, name)
        if content is not None:
            check(words in content, f"{name}: the dialog does not say {words!r}: {content!r}")
            check(content.endswith("Código da falha: " + code), f"{name}: no failure code {code} in {content!r}")
        check(run.names().count("CreateWebViewEnvironmentWithOptionsInternal") == attempts,
              f"{name}: {run.names().count('CreateWebViewEnvironmentWithOptionsInternal')} environments, "
              f"expected {attempts}")
        check("WebView.Navigate" not in run.names(), f"{name}: navigated although the engine did not start")
    finally:
        run.stop()


def main() -> int:
    parser = argparse.ArgumentParser()
    for option in ("--wine-run", "--app", "--runtime", "--work", "--driver", "--login-url"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    case_profile_folder(args)
    case_retried(args)
    case_failed(args, "other-instance", "0x8007139F", 1,
                "Outra janela do ERP Tirvon+ que já está aberta iniciou o navegador interno com outras opções.",
                "0x8007139F")
    case_failed(args, "failed-twice", "0x80004005,0x80004005", 2,
                "O navegador interno do ERP Tirvon+ não pôde ser iniciado.", "0x80004005")
    case_failed(args, "runtime-updating", "0x8007064E,0x8007064E", 2,
                "O Microsoft Edge WebView2 Runtime está sendo atualizado agora.", "0x8007064E")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

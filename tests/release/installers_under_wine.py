#!/usr/bin/env python3
"""The application's own installers under Wine (installer/), built by the
test from the test build's erp-tirvon.exe with installer/build-installers:

  nsis             the NSIS installer installs silently into the user's
                   programs folder (program, Start-menu shortcut, uninstall
                   entry in the registry); the installed program starts with
                   the stand-in run time and shows its window; a newer
                   installer run with what the self-update passes
                   ("/P /R /NS /UPDATE /ARGS ...") replaces it in place, makes
                   no shortcut and starts it again with the arguments after
                   /ARGS; the uninstaller removes all of it
  msi              the same with the Windows Installer package through Wine's
                   msiexec; the newer package, given AUTOLAUNCHAPP and
                   LAUNCHAPPARGS, starts the program with those arguments
  runtime-missing  no WebView2 run time registered and its bootstrapper
                   cannot be fetched: both installers end without installing
                   anything, and the check names the run time and where to
                   get it
  runtime-fetched  no run time registered: both installers fetch the
                   bootstrapper (a recording stand-in on a loopback server),
                   run it with "/silent /install", and install
  update-nsis      the installed 1.0.3 (--app, whose update origin is the
                   loopback port --update-port) updates itself: it finds the
                   signed NSIS installer of 1.0.4 (--app-new) there, the test
                   answers its question Yes (app_update_e2e.py), the program
                   ends, the installer replaces it in place and starts 1.0.4,
                   which finds itself up to date
  update-msi       the same with the Windows Installer package of 1.0.4

The run time counts as present through the registry entry the test writes;
no case reaches beyond loopback.
"""

import argparse
import functools
import http.server
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import time
from pathlib import Path

WAIT_SECONDS = 180
PRODUCT = "ERP Tirvon+"
IDENTIFIER = "com.erp-tirvonplus.app"
RUNTIME_KEY = r"HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
NSIS_UNINSTALL_KEY = rf"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\{IDENTIFIER}"
UNINSTALL_ROOTS = [r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall",
                   r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"]
DOWNLOAD_PAGE = "https://developer.microsoft.com/microsoft-edge/webview2/"


def windows_path(path: Path) -> str:
    return "Z:" + str(path.resolve()).replace("/", "\\")


class Failed(Exception):
    pass


def check(condition: bool, message: str) -> None:
    if not condition:
        raise Failed(message)


def wait_until(predicate, what: str, seconds: float = WAIT_SECONDS):
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failed(f"{what}: not seen within {seconds} s")
        time.sleep(0.25)


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Harness:
    def __init__(self, options):
        self.options = options
        self.work = Path(options.work).resolve()
        shutil.rmtree(self.work, ignore_errors=True)
        self.work.mkdir(parents=True)
        self.prefix = Path(os.environ.get("WINEPREFIX", Path(options.root) / "build" / "wine-prefix"))

    # --- Wine -----------------------------------------------------------------

    def wine(self, *command, env=None, check_status=True, timeout=300):
        print("+ " + " ".join(map(str, command)), file=sys.stderr)
        environment = dict(os.environ)
        environment.update(env or {})
        # Output goes to files, not pipes: a program an installer starts
        # inherits its output handles, and reading a pipe to its end would
        # wait for that program too.
        out, err = self.work / "wine.out", self.work / "wine.err"
        with open(out, "w") as out_file, open(err, "w") as err_file:
            status = subprocess.run([self.options.wine_run, *map(str, command)], stdout=out_file, stderr=err_file,
                                    env=environment, stdin=subprocess.DEVNULL, timeout=timeout).returncode
        result = subprocess.CompletedProcess(command, status, out.read_text(errors="replace"),
                                             err.read_text(errors="replace"))
        if check_status and result.returncode != 0:
            raise Failed(f"{command[0]} ended with {result.returncode}: {result.stdout}{result.stderr}")
        return result

    def reg_values(self, key: str) -> dict:
        """The values of one registry key (empty when it does not exist)."""
        result = self.wine("reg", "query", key, check_status=False)
        values = {}
        for line in result.stdout.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2] if len(parts) == 3 else ""
        return values if result.returncode == 0 else {}

    def uninstall_entries(self) -> list:
        """(key, values) of every Apps & features entry named like the product."""
        entries = []
        for root in UNINSTALL_ROOTS:
            result = self.wine("reg", "query", root, check_status=False)
            for line in result.stdout.splitlines():
                key = line.strip().replace("HKEY_CURRENT_USER", "HKCU").replace("HKEY_LOCAL_MACHINE", "HKLM")
                if key.lower().startswith(root.lower() + "\\"):
                    values = self.reg_values(key)
                    if values.get("DisplayName") == PRODUCT:
                        entries.append((key, values))
        return entries

    def set_runtime(self, present: bool) -> None:
        if present:
            self.wine("reg", "add", RUNTIME_KEY, "/v", "pv", "/d", "120.0.2210.144", "/f")
        else:
            self.wine("reg", "delete", RUNTIME_KEY, "/f", check_status=False)
            check(not self.reg_values(RUNTIME_KEY).get("pv"), "the run time's registry entry is still there")

    def user_folder(self, *parts) -> Path:
        users = [p for p in (self.prefix / "drive_c" / "users").iterdir() if p.name not in ("Public", "public")]
        check(len(users) == 1, f"expected one user in the Wine prefix, found {[p.name for p in users]}")
        return users[0].joinpath(*parts)

    @property
    def install_folder(self) -> Path:
        return self.user_folder("AppData", "Local", "Programs", PRODUCT)

    @property
    def shortcut(self) -> Path:
        return self.user_folder("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs", PRODUCT + ".lnk")

    def clean_slate(self) -> None:
        """Removes what an earlier, failed run may have left behind."""
        for key, _ in self.uninstall_entries():
            if "{" in key:  # a Windows Installer product: its code is the key's name
                self.wine("msiexec", "/x", key.rsplit("\\", 1)[1], "/qn", check_status=False)
        self.wine("reg", "delete", NSIS_UNINSTALL_KEY, "/f", check_status=False)
        shutil.rmtree(self.install_folder, ignore_errors=True)
        self.shortcut.unlink(missing_ok=True)

    # --- building ---------------------------------------------------------------

    def stripped(self, app: str) -> Path:
        """The program without its debugging sections, as a release ships it:
        the test build's is many times larger, and every installer would
        compress all of it again."""
        copy = self.work / "stripped" / Path(app).parent.name / Path(app).name
        if not copy.exists():
            copy.parent.mkdir(parents=True, exist_ok=True)
            result = subprocess.run([self.options.strip, "-o", copy, app], capture_output=True, text=True)
            check(result.returncode == 0, f"{self.options.strip} failed: {result.stdout}{result.stderr}")
        return copy

    def build(self, version: str, only: str, bootstrapper_url: str, app: str = None) -> Path:
        output = self.work / f"{only}-{version}-{abs(hash(bootstrapper_url)) % 10000}"
        command = [sys.executable, Path(self.options.root) / "installer" / "build-installers",
                   "--app", self.stripped(app or self.options.app), "--webview2-setup", self.options.webview2_setup,
                   "--icon", self.options.icon, "--version", version, "--output", output, "--only", only,
                   "--bootstrapper-url", bootstrapper_url, "--makensis", self.options.makensis,
                   "--wixl", self.options.wixl]
        result = subprocess.run([str(c) for c in command], capture_output=True, text=True)
        check(result.returncode == 0, f"build-installers failed: {result.stdout}{result.stderr}")
        return Path(result.stdout.strip().splitlines()[-1])

    # --- the installed program ----------------------------------------------------

    def program_environment(self, name: str):
        folder = self.work / name
        shutil.rmtree(folder, ignore_errors=True)
        (folder / "commands").mkdir(parents=True)
        journal = folder / "journal.txt"
        journal.touch()
        env = {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": windows_path(Path(self.options.runtime)),
               "TIRVON_STANDIN_JOURNAL": windows_path(journal),
               "TIRVON_STANDIN_COMMANDS": windows_path(folder / "commands")}
        return env, journal, folder / "commands"

    def shows_window(self, journal: Path) -> None:
        def visible():
            text = journal.read_text(errors="replace")
            return "Controller.put_IsVisible [true]" in text and "WebView.Navigate " in text
        wait_until(visible, "the installed program showing its window (stand-in journal)")

    def installed_programs(self) -> dict:
        """pid -> arguments of each running installed program of this prefix,
        from the process table (other runs on the machine have prefixes of
        their own)."""
        found = {}
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                # Wine leaves the rest of the original argument area zeroed.
                argv = (entry / "cmdline").read_bytes().rstrip(b"\0").split(b"\0")
                environment = (entry / "environ").read_bytes().split(b"\0")
            except OSError:
                continue
            program = argv[0].decode(errors="replace").lower()
            if program.endswith("\\programs\\erp tirvon+\\erp-tirvon.exe") and \
                    f"WINEPREFIX={self.prefix}".encode() in environment:
                found[int(entry.name)] = [a.decode(errors="replace") for a in argv[1:]]
        return found

    def program_arguments(self) -> list:
        """The arguments of the running installed program, if one runs."""
        programs = self.installed_programs()
        return next(iter(programs.values())) if programs else None

    def stop_leftovers(self) -> None:
        for pid in self.installed_programs():
            print(f"stopping a left-over installed program, pid {pid}", file=sys.stderr)
            os.kill(pid, 9)

    def close_program(self, commands: Path) -> None:
        (commands / "0001.tmp").write_text("close")
        (commands / "0001.tmp").rename(commands / "0001.cmd")
        wait_until(lambda: self.program_arguments() is None, "the installed program ending after its window closed")

    def start_installed_program(self) -> None:
        env, journal, commands = self.program_environment("installed-run")
        environment = dict(os.environ)
        environment.update(env)
        process = subprocess.Popen([self.options.wine_run, self.install_folder / "erp-tirvon.exe"], env=environment,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.shows_window(journal)
        finally:
            self.close_program(commands)
            process.wait(timeout=60)

    def check_installed(self, version: str, shortcut: bool, app: str = None) -> None:
        program = self.install_folder / "erp-tirvon.exe"
        expected = self.stripped(app or self.options.app).read_bytes()

        def program_bytes():
            try:
                return program.read_bytes()
            except FileNotFoundError:
                return None

        # An installer that is still at work may show the older file a moment
        # longer, or none while an upgrade has removed the old one; its
        # shortcut and uninstall entry come after the files.
        def settled() -> bool:
            if program_bytes() != expected or self.shortcut.exists() != shortcut:
                return False
            entries = self.uninstall_entries()
            return len(entries) == 1 and entries[0][1].get("DisplayVersion") == version

        try:
            wait_until(settled, f"the {version} installation")
        except Failed:
            pass  # the checks below say what is not as it should be
        check(program_bytes() == expected, f"the installed program {program} is not the {version} build's")
        check(self.shortcut.exists() == shortcut, f"shortcut {self.shortcut}: expected {'one' if shortcut else 'none'}")
        entries = self.uninstall_entries()
        check(len(entries) == 1, f"expected one Apps & features entry for {PRODUCT}, found {entries}")
        check(entries[0][1].get("DisplayVersion") == version, f"uninstall entry {entries[0]}, expected version {version}")

    def check_removed(self) -> None:
        wait_until(lambda: not (self.install_folder / "erp-tirvon.exe").exists(), "the program's removal")
        wait_until(lambda: not self.shortcut.exists(), "the shortcut's removal")
        check(self.uninstall_entries() == [], f"uninstall entries left: {self.uninstall_entries()}")
        left = list(self.install_folder.iterdir()) if self.install_folder.exists() else []
        check(left == [], f"files left in {self.install_folder}: {left}")

    # --- cases ----------------------------------------------------------------------

    def nsis(self) -> None:
        self.clean_slate()
        self.set_runtime(True)
        unreachable = f"http://127.0.0.1:{free_port()}/never-fetched"
        old, new = self.build("1.0.3", "nsis", unreachable), self.build("1.0.4", "nsis", unreachable)

        self.wine(old, "/S")
        self.check_installed("1.0.3", shortcut=True)
        self.start_installed_program()

        # The update: the user had removed the shortcut, and /NS keeps it so.
        self.shortcut.unlink()
        env, journal, commands = self.program_environment("restarted")
        self.wine(new, "/P", "/R", "/NS", "/UPDATE", "/ARGS", "--autostart", "x y", env=env)
        self.check_installed("1.0.4", shortcut=False)
        self.shows_window(journal)
        arguments = wait_until(self.program_arguments, "the restarted program")
        check(arguments == ["--autostart", "x y"], f"restarted with {arguments}")
        self.close_program(commands)

        self.wine(self.install_folder / "uninstall.exe", "/S")
        self.check_removed()

    def msi(self) -> None:
        self.clean_slate()
        self.set_runtime(True)
        unreachable = f"http://127.0.0.1:{free_port()}/never-fetched"
        old, new = self.build("1.0.3", "msi", unreachable), self.build("1.0.4", "msi", unreachable)

        self.wine("msiexec", "/i", windows_path(old), "/qn")
        self.check_installed("1.0.3", shortcut=True)
        self.start_installed_program()

        # The command line the self-update hands msiexec for the start-up
        # arguments --autostart and x. Through a command file: Wine would
        # quote an argument vector its own way, msiexec reads the line as
        # written. (Wine's msiexec drops doubled quotes inside a quoted
        # property value instead of keeping one, so arguments that need
        # quoting cannot be checked here.)
        env, journal, commands = self.program_environment("launched")
        command_file = self.work / "update.cmd"
        command_file.write_text(f'msiexec /i "{windows_path(new)}" /passive /promptrestart AUTOLAUNCHAPP=True '
                                'LAUNCHAPPARGS="--autostart x"\r\n')
        self.wine("cmd", "/c", windows_path(command_file), env=env)
        self.check_installed("1.0.4", shortcut=True)
        self.shows_window(journal)
        arguments = wait_until(self.program_arguments, "the launched program")
        check(arguments == ["--autostart", "x"], f"launched with {arguments}")
        self.close_program(commands)

        self.wine("msiexec", "/x", windows_path(new), "/qn")
        self.check_removed()

    def runtime_missing(self) -> None:
        self.clean_slate()
        self.set_runtime(False)
        closed = f"http://127.0.0.1:{free_port()}/MicrosoftEdgeWebview2Setup.exe"

        direct = self.wine(self.options.webview2_setup, "--quiet", "--bootstrapper-url", closed, check_status=False)
        check(direct.returncode == 1, f"the run-time check ended with {direct.returncode}")
        for text in ("Microsoft Edge WebView2 Runtime", DOWNLOAD_PAGE, closed):
            check(text in direct.stderr, f"the run-time check's message lacks {text!r}: {direct.stderr}")

        nsis = self.wine(self.build("1.0.3", "nsis", closed), "/S", check_status=False)
        check(nsis.returncode == 3, f"the NSIS installer ended with {nsis.returncode}, expected 3")
        msi = self.wine("msiexec", "/i", windows_path(self.build("1.0.3", "msi", closed)), "/qn", check_status=False)
        check(msi.returncode != 0, "the Windows Installer package reported success")
        self.check_removed()

    def runtime_fetched(self) -> None:
        record = self.work / "bootstrapper.cmdline.txt"
        served = self.work / "served"
        served.mkdir()
        bootstrapper = served / "MicrosoftEdgeWebview2Setup.exe"
        result = subprocess.run([self.options.makensis, "-V2", f"-DOUTFILE={bootstrapper}",
                                 f"-DRECORD={windows_path(record)}", Path(__file__).parent / "bootstrapper.nsi"],
                                capture_output=True, text=True)
        check(result.returncode == 0, f"makensis failed: {result.stdout}{result.stderr}")
        handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=str(served))
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = f"http://127.0.0.1:{server.server_address[1]}/MicrosoftEdgeWebview2Setup.exe"
        try:
            for kind in ("nsis", "msi"):
                print(f"--- {kind}", file=sys.stderr)
                self.clean_slate()
                self.set_runtime(False)
                record.unlink(missing_ok=True)
                installer = self.build("1.0.3", kind, url)
                if kind == "nsis":
                    self.wine(installer, "/S")
                else:
                    self.wine("msiexec", "/i", windows_path(installer), "/qn")
                self.check_installed("1.0.3", shortcut=True)
                check(record.exists(), "the bootstrapper did not run")
                line = record.read_text(encoding="utf-8", errors="replace")
                check(line.endswith(" /silent /install"), f"the bootstrapper was started as {line!r}")
                check(bool(self.reg_values(RUNTIME_KEY).get("pv")), "the run time is not registered afterwards")
                if kind == "nsis":
                    self.wine(self.install_folder / "uninstall.exe", "/S")
                else:
                    self.wine("msiexec", "/x", windows_path(installer), "/qn")
                self.check_removed()
        finally:
            server.shutdown()

    def self_update(self, kind: str) -> None:
        # The update server and the question's driver of the update prompt's own end-to-end test.
        sys.path.insert(0, str(Path(self.options.root) / "tests" / "win32"))
        from app_update_e2e import STATUS_EVENT, UpdateServer, answer_question, sign

        self.clean_slate()
        self.set_runtime(True)
        unreachable = f"http://127.0.0.1:{free_port()}/never-fetched"
        old = self.build("1.0.3", kind, unreachable)
        new = self.build("1.0.4", kind, unreachable, app=self.options.app_new)
        signature = sign(self.options, new)
        server = UpdateServer(int(self.options.update_port), new.read_bytes(), signature, new.name)
        process = None
        try:
            if kind == "nsis":
                self.wine(old, "/S")
            else:
                self.wine("msiexec", "/i", windows_path(old), "/qn")
            self.check_installed("1.0.3", shortcut=True)

            # The restarted program inherits this environment through the
            # installer: the same journal and command folder.
            env, journal, commands = self.program_environment("self-update")
            environment = dict(os.environ)
            environment.update(env)
            process = subprocess.Popen([self.options.wine_run, self.install_folder / "erp-tirvon.exe"],
                                       env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.shows_window(journal)
            answer_question(self.options, self.work, lambda condition, message: check(condition, message) or True)
            status = process.wait(timeout=WAIT_SECONDS)
            check(status == 0, f"the updated program ended with status {status}, expected 0")
            check(f"/packages/{new.name}" in server.requests, f"the update server saw {server.requests}")

            # NSIS keeps the shortcut it made at the first install (/NS only makes none).
            self.check_installed("1.0.4", shortcut=True, app=self.options.app_new)
            restarted = wait_until(self.installed_programs, "the program started again after the update")
            check(list(restarted.values()) == [[]], f"restarted as {restarted}, expected once without arguments")
            # The new program checks again and finds 1.0.4 is itself.
            wait_until(lambda: journal_statuses(journal, STATUS_EVENT)[-1:] == ["UPTODATE"],
                       "the restarted program reporting itself up to date")
            check(journal_statuses(journal, STATUS_EVENT) == ["DOWNLOADED", "UPTODATE"],
                  f"update statuses {journal_statuses(journal, STATUS_EVENT)}, expected DOWNLOADED, then UPTODATE")
            self.close_program(commands)
        finally:
            server.close()
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()

        if kind == "nsis":
            self.wine(self.install_folder / "uninstall.exe", "/S")
        else:
            self.wine("msiexec", "/x", windows_path(new), "/qn")
        self.check_removed()

    def update_nsis(self) -> None:
        self.self_update("nsis")

    def update_msi(self) -> None:
        self.self_update("msi")


def journal_statuses(journal: Path, event: str) -> list:
    """The "status" of every `event` in the scripts the stand-in journal shows evaluated, in order."""
    statuses = []
    for line in journal.read_bytes().decode("utf-8", "replace").split("\n")[:-1]:
        name, _, arguments = line.partition(" ")
        if name == "WebView.ExecuteScript" and json.dumps(event) in json.loads(arguments)[0]:
            found = re.search(r'\{"status":"([A-Z]+)"', json.loads(arguments)[0])
            statuses.append(found.group(1) if found else None)
    return statuses


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=["nsis", "msi", "runtime-missing", "runtime-fetched", "update-nsis",
                                         "update-msi"])
    parser.add_argument("--work", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--app", required=True)
    parser.add_argument("--webview2-setup", required=True)
    parser.add_argument("--icon", required=True)
    parser.add_argument("--runtime", required=True, help="the stand-in run time's folder")
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--makensis", default="makensis")
    parser.add_argument("--wixl", default="wixl")
    parser.add_argument("--strip", default="x86_64-w64-mingw32-strip")
    # The self-update cases only.
    parser.add_argument("--app-new", help="the 1.0.4 program the update installs")
    parser.add_argument("--update-port", help="the loopback port of --app's update origin")
    parser.add_argument("--driver", help="dialog-driver.exe")
    parser.add_argument("--secret-key", help="the test-only signing key")
    parser.add_argument("--minisign", default="minisign")
    options = parser.parse_args()
    harness = Harness(options)
    try:
        getattr(harness, options.case.replace("-", "_"))()
    except Failed as failure:
        print(f"FAIL {options.case}: {failure}", file=sys.stderr)
        return 1
    finally:
        harness.stop_leftovers()
        # The shared prefix has no run time registered: the program's own
        # test without a run time depends on that.
        harness.set_runtime(False)
    print(f"{options.case}: passed", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())

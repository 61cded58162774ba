"""What the installer cases under Wine share (installers_under_wine.py):
the Wine prefix, its registry and uninstall entries, the installers built
from the test build's program, and the installed program's start and end.
Installers are built once per test build folder and shared between cases."""

import hashlib
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from wine_paths import windows_path  # noqa: E402

WAIT_SECONDS = 180
PRODUCT = "ERP Tirvon+"
IDENTIFIER = "com.erp-tirvonplus.app"
RUNTIME_KEY = r"HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
NSIS_UNINSTALL_KEYS = [rf"{root}\Software\Microsoft\Windows\CurrentVersion\Uninstall\{IDENTIFIER}"
                       for root in ("HKCU", "HKLM")]
UNINSTALL_ROOTS = [r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall",
                   r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"]
DOWNLOAD_PAGE = "https://developer.microsoft.com/microsoft-edge/webview2/"
# Bootstrapper addresses of installers that cases share: one for cases that
# register the run time, so the check never fetches; one where nothing
# listens (the discard port), for cases without it.
NEVER_FETCHED = "http://127.0.0.1:9/never-fetched"
CLOSED = "http://127.0.0.1:9/MicrosoftEdgeWebview2Setup.exe"
# The installers and the run-time check speak the user's language, which
# Wine takes from the locale: the checks that read their texts read English
# unless a case sets a locale of its own. Wine takes English for this one,
# which every host has, so that file names keep their UTF-8 too.
ENGLISH_LOCALE = "C.UTF-8"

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
        environment = dict(os.environ, LC_ALL=ENGLISH_LOCALE)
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

    def set_runtime(self, present: bool, version: str = "120.0.2210.144") -> None:
        """Registers the run time (as `version`), or removes its entry."""
        if present:
            self.wine("reg", "add", RUNTIME_KEY, "/v", "pv", "/d", version, "/f")
        else:
            self.wine("reg", "delete", RUNTIME_KEY, "/f", check_status=False)
            check(not self.reg_values(RUNTIME_KEY).get("pv"), "the run time's registry entry is still there")

    def user_folder(self, *parts) -> Path:
        users = [p for p in (self.prefix / "drive_c" / "users").iterdir() if p.name not in ("Public", "public")]
        check(len(users) == 1, f"expected one user in the Wine prefix, found {[p.name for p in users]}")
        return users[0].joinpath(*parts)

    # The per-user places, or with machine=True the per-machine ones.
    def folder(self, machine: bool = False) -> Path:
        if machine:
            return self.prefix / "drive_c" / "Program Files" / PRODUCT
        return self.user_folder("AppData", "Local", "Programs", PRODUCT)

    def shortcut_file(self, machine: bool = False) -> Path:
        menu = ("Microsoft", "Windows", "Start Menu", "Programs", PRODUCT + ".lnk")
        if machine:
            return self.prefix.joinpath("drive_c", "ProgramData", *menu)
        return self.user_folder("AppData", "Roaming", *menu)

    @property
    def install_folder(self) -> Path:
        return self.folder()

    @property
    def shortcut(self) -> Path:
        return self.shortcut_file()

    def clean_slate(self) -> None:
        """Removes what an earlier, failed run may have left behind."""
        for key, _ in self.uninstall_entries():
            if "{" in key:  # a Windows Installer product: its code is the key's name
                self.wine("msiexec", "/x", key.rsplit("\\", 1)[1], "/qn", check_status=False)
        for key in NSIS_UNINSTALL_KEYS:
            self.wine("reg", "delete", key, "/f", check_status=False)
        for machine in (False, True):
            shutil.rmtree(self.folder(machine), ignore_errors=True)
            link = self.shortcut_file(machine)
            if link.is_dir():  # a case's obstacle to the removal
                shutil.rmtree(link)
            link.unlink(missing_ok=True)

    # --- building ---------------------------------------------------------------

    def stripped(self, app: str) -> Path:
        """The program without its debugging sections, as a release ships it:
        the test build's is many times larger, and every installer would
        compress all of it again."""
        copy = self.work.parent / "installers-built" / "stripped" / Path(app).parent.name / Path(app).name
        if not copy.exists() or copy.stat().st_mtime < Path(app).stat().st_mtime:
            copy.parent.mkdir(parents=True, exist_ok=True)
            partial = copy.with_name(copy.name + f".{os.getpid()}")
            result = subprocess.run([self.options.strip, "-o", partial, app], capture_output=True, text=True)
            check(result.returncode == 0, f"{self.options.strip} failed: {result.stdout}{result.stderr}")
            partial.rename(copy)
        return copy

    def build(self, version: str, only: str, bootstrapper_url: str = NEVER_FETCHED, app: str = None,
              extra: tuple = (), rebuild: int = 0, share: bool = True) -> Path:
        """The installer of `only` kind for `version`, built once per test
        build folder from the same inputs and then shared by every case:
        packaging compresses the whole program each time. `extra` are more
        build-installers options; a different `rebuild` number makes another
        build of the same inputs (a Windows Installer package with a product
        code of its own). share=False builds for this case alone."""
        program = self.stripped(app or self.options.app)
        root = Path(self.options.root) / "installer"
        inputs = hashlib.sha256()
        for part in (program, Path(self.options.webview2_setup), Path(self.options.icon), root / "build-installers",
                     root / "erp-tirvon.nsi", root / "erp-tirvon.wxs", root / "validation-table.txt"):
            inputs.update(part.read_bytes())
        inputs.update(repr((version, only, bootstrapper_url, extra, rebuild)).encode())
        # An address of one run (a loopback server's port) is built for it alone.
        shared = share and bootstrapper_url in (NEVER_FETCHED, CLOSED)
        output = (self.work.parent / "installers-built" if shared else self.work / "built") / inputs.hexdigest()[:16]
        made = [p for p in output.glob("erp-tirvon-*") if p.suffix in (".exe", ".msi")] if output.is_dir() else []
        if made:
            return made[0]
        staging = output.with_name(output.name + f".{os.getpid()}")
        shutil.rmtree(staging, ignore_errors=True)
        command = [sys.executable, root / "build-installers", "--app", program,
                   "--webview2-setup", self.options.webview2_setup, "--icon", self.options.icon,
                   "--version", version, "--output", staging, "--only", only,
                   "--bootstrapper-url", bootstrapper_url, "--makensis", self.options.makensis,
                   "--wixl", self.options.wixl, *extra]
        result = subprocess.run([str(c) for c in command], capture_output=True, text=True)
        check(result.returncode == 0, f"build-installers failed: {result.stdout}{result.stderr}")
        # Into place whole, so a case never finds half an installer.
        shutil.rmtree(output, ignore_errors=True)
        staging.rename(output)
        return output / Path(result.stdout.strip().splitlines()[-1]).name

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
            if program.endswith("\\erp tirvon+\\erp-tirvon.exe") and \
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

    def start_installed_program(self, machine: bool = False) -> None:
        env, journal, commands = self.program_environment("installed-run")
        environment = dict(os.environ)
        environment.update(env)
        process = subprocess.Popen([self.options.wine_run, self.folder(machine) / "erp-tirvon.exe"], env=environment,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.shows_window(journal)
        finally:
            self.close_program(commands)
            process.wait(timeout=60)

    def check_installed(self, version: str, shortcut: bool, app: str = None, machine: bool = False,
                        signed: bool = False) -> dict:
        """Checks the one installation, per user or per machine (shortcut
        None: wherever it is), and returns its uninstall entry's values. A
        signed program is not the build's byte for byte."""
        program = self.folder(machine) / "erp-tirvon.exe"
        wait_until(program.exists, f"{program}")
        if not signed:
            expected = self.stripped(app or self.options.app).read_bytes()

            def is_expected() -> bool:
                try:
                    return program.read_bytes() == expected
                except FileNotFoundError:
                    return False

            # An installer that is still at work (an update's runs on its own)
            # may show the older file a moment longer, or none between the
            # old version's removal and the new one's files.
            wait_until(is_expected, f"the installed program being the {version} build's")
        if shortcut is not None:
            link = self.shortcut_file(machine)
            check(link.exists() == shortcut, f"shortcut {link}: expected {'one' if shortcut else 'none'}")
        other = self.folder(not machine) / "erp-tirvon.exe"
        check(not other.exists(), f"a second installed program {other}")
        entries = self.uninstall_entries()
        check(len(entries) == 1, f"expected one Apps & features entry for {PRODUCT}, found {entries}")
        check(entries[0][1].get("DisplayVersion") == version, f"uninstall entry {entries[0]}, expected version {version}")
        return entries[0][1]

    def check_removed(self) -> None:
        """Nothing of the program left, per user or per machine."""
        for machine in (False, True):
            folder, link = self.folder(machine), self.shortcut_file(machine)
            wait_until(lambda: not (folder / "erp-tirvon.exe").exists(), f"the program's removal from {folder}")
            wait_until(lambda: not link.exists(), f"the removal of the shortcut {link}")
            left = list(folder.iterdir()) if folder.exists() else []
            check(left == [], f"files left in {folder}: {left}")
        check(self.uninstall_entries() == [], f"uninstall entries left: {self.uninstall_entries()}")

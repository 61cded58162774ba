#!/usr/bin/env python3
"""One installer hand-over case of the Windows build, run under Wine.

Builds the installer the case needs on the Linux side (makensis, wixl),
runs install_driver.exe on it through scripts/wine-run, and checks that
the driver ended with status 0 before its installer had done anything, and
then what the installer received or did:

  nsis-raw      the NSIS recorder written as .tmp.exe: "/P /R /NS /UPDATE /ARGS"
  nsis-zip      the NSIS recorder inside a zip, with the start-up arguments
                --autostart and "x y", quoted for the new version
  msi-raw       Windows Installer bytes, SYSTEMROOT pointing at a folder whose
                System32\\msiexec.exe records its command line
  msi-zip       the same from a zip, with the start-up arguments
                --mode=a b, an empty one and x
  msi-wine      a wixl package installed by Wine's own msiexec (the real
                SYSTEMROOT): its file appears under Program Files
  nsis-machine  nsis-raw for an installation for every user: the recorder
                is started through the shell's "runas" and gets /ALLUSERS
  msi-machine   msi-raw for an installation for every user: the recording
                msiexec is started through "runas", gets ALLUSERS=1 and
                records that its token is elevated
  standard-user an installation for every user and a process without
                administrator rights: refused before anything is written,
                with the text that an administrator must install it

Each case is its own process because a successful installation ends the
process that called it.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time
import uuid
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from wine_paths import windows_path  # noqa: E402

MSI_SIGNATURE = bytes.fromhex("D0CF11E0A1B11AE1")
WAIT_SECONDS = 120


def fail(message: str) -> None:
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def run(command, **kwargs) -> subprocess.CompletedProcess:
    print("+ " + " ".join(repr(c) if (" " in c or not c) else c for c in map(str, command)), file=sys.stderr)
    return subprocess.run([str(c) for c in command], capture_output=True, text=True, **kwargs)


def wait_for(path: Path, what: str) -> None:
    deadline = time.monotonic() + WAIT_SECONDS
    while not path.exists():
        if time.monotonic() > deadline:
            fail(f"{what} did not appear within {WAIT_SECONDS} s: {path}")
        time.sleep(0.2)


def split_command_line(line: str):
    """The program part of a Windows command line and the parameter text
    after it (one separating space removed)."""
    if line.startswith('"'):
        end = line.index('"', 1)
        program, rest = line[1:end], line[end + 1:]
    else:
        program, _, rest = line.partition(" ")
        rest = " " + rest if rest else ""
    return program, rest[1:] if rest.startswith(" ") else rest


def same_windows_path(a: str, b: str) -> bool:
    return a.replace("/", "\\").lower() == b.replace("/", "\\").lower()


class Case:
    def __init__(self, options):
        self.options = options
        self.work = Path(options.work).resolve()
        shutil.rmtree(self.work, ignore_errors=True)
        self.work.mkdir(parents=True)
        self.temporary = self.work / "tmp"
        self.temporary.mkdir()

    def drive(self, package: Path, extra=(), startup_arguments=None, record: Path = None, expect_status: int = 0):
        """Runs the driver and checks that it ended with status 0 at once,
        before the installer had written its record (or with
        `expect_status`, returning its output)."""
        command = [self.options.wine_run, self.options.driver, windows_path(package),
                   "--temp", windows_path(self.temporary), *extra]
        if startup_arguments is not None:
            command += ["--", *startup_arguments]
        # Output goes to files, not pipes: the installer inherits the
        # driver's output handles, and reading a pipe to its end would wait
        # for the installer too.
        out, err = self.work / "driver.out", self.work / "driver.err"
        print("+ " + " ".join(map(str, command)), file=sys.stderr)
        with open(out, "w") as out_file, open(err, "w") as err_file:
            status = subprocess.run([str(c) for c in command], stdout=out_file, stderr=err_file,
                                    stdin=subprocess.DEVNULL, timeout=300).returncode
        finished = record is not None and record.exists()
        output, errors = out.read_text(errors="replace"), err.read_text(errors="replace")
        if expect_status != 0:
            if status != expect_status:
                fail(f"driver ended with status {status}, expected {expect_status}: {output!r} {errors!r}")
            return output
        if status != 0 or output.strip():
            fail(f"driver ended with status {status}, output {output!r}, errors {errors!r}")
        if finished:
            fail("the installer had already finished when the driver ended: the driver waited for it")

    def work_folder(self) -> Path:
        folders = [p for p in self.temporary.iterdir() if re.fullmatch(r"\.tmp[A-Za-z0-9]{6}", p.name)]
        if len(folders) != 1:
            fail(f"expected one work folder in {self.temporary}, found {sorted(p.name for p in folders)}")
        return folders[0]

    def check_record(self, record: Path, program: str, parameters: str) -> None:
        wait_for(record, "the installer's record")
        line = record.read_text(encoding="utf-8")
        got_program, got_parameters = split_command_line(line)
        print(f"recorded: {line}", file=sys.stderr)
        if not same_windows_path(got_program, program):
            fail(f"program {got_program!r}, expected {program!r}")
        if got_parameters != parameters:
            fail(f"parameters {got_parameters!r}, expected {parameters!r}")

    # --- NSIS ---------------------------------------------------------------

    def build_nsis(self, record: Path) -> Path:
        installer = self.work / "recorder-setup.exe"
        result = run([self.options.makensis, "-V2", f"-DOUTFILE={installer}", f"-DRECORD={windows_path(record)}",
                      Path(self.options.source) / "recorder.nsi"])
        if result.returncode != 0:
            fail(f"makensis failed: {result.stdout}{result.stderr}")
        return installer

    def nsis(self, zipped: bool, machine: bool = False) -> None:
        record = self.work / "nsis.cmdline.txt"
        installer = self.build_nsis(record)
        # "x y" must stay one argument for the new version, which gets the
        # text after /ARGS as the installer received it.
        startup_arguments = ["--autostart", "x y"] if zipped else None
        if zipped:
            package = self.work / "package.zip"
            with zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED) as archive:
                archive.writestr("docs/readme.txt", "read me")
                archive.write(installer, "ERP setup.exe")
        else:
            package = installer
        self.drive(package, ["--for-every-user"] if machine else [], startup_arguments=startup_arguments, record=record)
        name = "ERP setup.exe" if zipped else ".tmp.exe"
        expected = ("/P /R /NS /ALLUSERS /UPDATE /ARGS" if machine else "/P /R /NS /UPDATE /ARGS") + \
            (' --autostart "x y"' if zipped else "")
        self.check_record(record, windows_path(self.work_folder() / name), expected)

    # --- msiexec ------------------------------------------------------------

    def recording_msiexec(self):
        system_root = self.work / "systemroot"
        (system_root / "System32").mkdir(parents=True)
        msiexec = system_root / "System32" / "msiexec.exe"
        shutil.copyfile(self.options.recorder, msiexec)
        return system_root, Path(str(msiexec) + ".cmdline.txt"), Path(str(msiexec) + ".token.txt")

    def msi_recorder(self, zipped: bool, machine: bool = False) -> None:
        system_root, record, token = self.recording_msiexec()

        content = MSI_SIGNATURE + b" a Windows Installer package"
        if zipped:
            package = self.work / "package.zip"
            with zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED) as archive:
                archive.writestr("readme.txt", "read me")
                archive.writestr("erp-1.2.0.msi", content)
            startup_arguments, launch = ["--mode=a b", "", "x"], '--mode=""a b"" """" x'
        else:
            package = self.work / "package.msi"
            package.write_bytes(content)
            startup_arguments, launch = None, ""

        self.drive(package, ["--systemroot", windows_path(system_root)] + (["--for-every-user"] if machine else []),
                   startup_arguments, record)
        installer = self.work_folder() / ("erp-1.2.0.msi" if zipped else ".tmp.msi")
        if installer.read_bytes() != content:
            fail("the package on disk differs from the one given")
        all_users = " ALLUSERS=1" if machine else ""
        self.check_record(
            record, windows_path(system_root) + "\\System32\\msiexec.exe",
            f'/i "{windows_path(installer)}" /passive /promptrestart{all_users} AUTOLAUNCHAPP=True '
            f'LAUNCHAPPARGS="{launch}"')
        if machine and token.read_text() != "elevated":
            fail(f"the installer for every user ran with a token that is {token.read_text()!r}")

    def standard_user(self) -> None:
        system_root, record, _ = self.recording_msiexec()
        package = self.work / "package.msi"
        package.write_bytes(MSI_SIGNATURE + b" a Windows Installer package")
        output = self.drive(package, ["--systemroot", windows_path(system_root), "--for-every-user", "--standard-user"],
                            expect_status=1)
        expected = ('{"kind": "Io", "display": "`this copy is installed for every user of this computer, so an '
                    'administrator must install the update`"}')
        if output.strip() != expected:
            fail(f"the refusal reads {output.strip()!r}, expected {expected!r}")
        # Refused before the installation began: no work folder, nothing started.
        if list(self.temporary.iterdir()):
            fail(f"the refused update wrote {sorted(p.name for p in self.temporary.iterdir())}")
        if record.exists():
            fail("the installer was started")

    def msi_wine(self) -> None:
        token = f"installed by run {uuid.uuid4()}\n"
        marker = self.work / "marker.txt"
        marker.write_text(token)
        package = self.work / "package.msi"
        # wixl looks for sources relative to the current folder only.
        result = run([self.options.wixl, "-a", "x64", "-D", f"Marker={marker.name}", "-o", package,
                      Path(self.options.source) / "package.wxs"], cwd=self.work)
        if result.returncode != 0:
            fail(f"wixl failed: {result.stdout}{result.stderr}")

        prefix = Path(os.environ.get("WINEPREFIX", Path(self.options.root) / "build" / "wine-prefix"))
        installed = prefix / "drive_c" / "Program Files" / "TirvonInstallTest" / "marker.txt"
        installed.unlink(missing_ok=True)

        self.drive(package)
        wait_for(installed, "the installed file")
        # The file may appear before its content is complete.
        deadline = time.monotonic() + WAIT_SECONDS
        while installed.read_text() != token:
            if time.monotonic() > deadline:
                fail(f"the installed file holds {installed.read_text()!r}, expected {token!r}")
            time.sleep(0.2)

        # Leave the shared prefix as it was. The installation may still be
        # finishing (msiexec allows one at a time), so the removal is retried.
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            removed = run([self.options.wine_run, "msiexec", "/x", windows_path(package), "/qn"], timeout=300)
            if removed.returncode == 0 and not installed.exists():
                break
            if time.monotonic() > deadline:
                print(f"warning: could not uninstall the test package (status {removed.returncode})", file=sys.stderr)
                break
            time.sleep(1)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=["nsis-raw", "nsis-zip", "msi-raw", "msi-zip", "msi-wine", "nsis-machine",
                                         "msi-machine", "standard-user"])
    parser.add_argument("--work", required=True, help="scratch folder for this case (emptied first)")
    parser.add_argument("--source", required=True, help="tests/installers")
    parser.add_argument("--root", required=True, help="the checkout")
    parser.add_argument("--driver", required=True)
    parser.add_argument("--recorder", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--makensis", default="makensis")
    parser.add_argument("--wixl", default="wixl")
    options = parser.parse_args()

    case = Case(options)
    if options.case == "nsis-raw":
        case.nsis(zipped=False)
    elif options.case == "nsis-zip":
        case.nsis(zipped=True)
    elif options.case == "msi-raw":
        case.msi_recorder(zipped=False)
    elif options.case == "msi-zip":
        case.msi_recorder(zipped=True)
    elif options.case == "nsis-machine":
        case.nsis(zipped=False, machine=True)
    elif options.case == "msi-machine":
        case.msi_recorder(zipped=False, machine=True)
    elif options.case == "standard-user":
        case.standard_user()
    else:
        case.msi_wine()
    print(f"{options.case}: passed", file=sys.stderr)


if __name__ == "__main__":
    main()

"""The installer cases under Wine that move between installations
(installers_under_wine.py runs them): a failed upgrade, one installation
whatever the kinds installed one after the other, and per-machine
installations."""

import re
import shutil
import sys

from installer_harness import PRODUCT, Harness, check, wait_until, windows_path

# The standard actions the upgrade's transaction runs between, as the
# engine's verbose log names them.
_ACTION_START = re.compile(r"^Action start [^:]*:\d\d:\d\d: (\w+)\.", re.MULTILINE)


def actions_started(log_text: str) -> list:
    """The actions a verbose msiexec log shows started, in order."""
    return _ACTION_START.findall(log_text)


def read_log(path) -> str:
    data = path.read_bytes()
    # msiexec writes its log in UTF-16 (Wine's without a byte-order mark).
    if data[:2] == b"\xff\xfe" or (len(data) > 1 and data[1] == 0):
        return data.decode("utf-16-le", "replace").lstrip("\ufeff")
    return data.decode("utf-8", "replace")


class UpgradeCases(Harness):
    def block_shortcut(self) -> None:
        """Puts a folder where the shortcut was, which no file deletion removes."""
        self.shortcut.unlink()
        self.shortcut.mkdir()
        (self.shortcut / "kept.txt").write_text("in the way")

    def uninstall_command(self, *options: str) -> str:
        """A command file that runs the installed uninstaller with `options`
        in place (_?=), as the Windows Installer package runs it: otherwise the
        uninstaller hands over to a copy of itself and ends at once, and its
        status says nothing. Through a command file, since _?= must stand
        unquoted and Wine would quote an argument with a space. Returns the
        file's Windows path."""
        command_file = self.work / "uninstall.cmd"
        arguments = " ".join([*options, f"_?={windows_path(self.install_folder)}"])
        command_file.write_text(f'"{windows_path(self.install_folder / "uninstall.exe")}" {arguments}\r\n')
        return windows_path(command_file)

    def install(self, kind: str, installer, machine: bool = False, log=None) -> None:
        if kind == "nsis":
            self.wine(installer, "/S", *(["/ALLUSERS"] if machine else []))
        else:
            self.wine("msiexec", "/i", windows_path(installer), *(["ALLUSERS=1"] if machine else []), "/qn",
                      *(["/l*v", windows_path(log)] if log else []))

    def uninstall(self, kind: str, installer, machine: bool = False) -> None:
        if kind == "nsis":
            self.wine(self.folder(machine) / "uninstall.exe", "/S")
        else:
            self.wine("msiexec", "/x", windows_path(installer), "/qn")

    def msi_rollback(self) -> None:
        """An upgrade that fails after the old version's removal: the removal
        happens inside the installation's transaction, the failed package
        leaves nothing of itself, and where the engine brings the removed
        version back, 1.0.3 is installed and starts."""
        self.clean_slate()
        self.set_runtime(True)
        old = self.build("1.0.3", "msi")
        failing = self.build("1.0.4", "msi", extra=("--fail-after-removal",))
        self.install("msi", old)
        self.check_installed("1.0.3", shortcut=True)

        log = self.work / "upgrade.log"
        result = self.wine("msiexec", "/i", windows_path(failing), "/qn", "/l*v", windows_path(log),
                           check_status=False)
        check(result.returncode != 0, "the failing upgrade reported success")
        actions = actions_started(read_log(log))
        for action in ("InstallInitialize", "RemoveExistingProducts", "FailAfterRemoval"):
            check(action in actions, f"the upgrade's log shows no {action}: {actions}")
        check(actions.index("InstallInitialize") < actions.index("RemoveExistingProducts")
              < actions.index("FailAfterRemoval"),
              f"the old version is not removed inside the transaction before the failure: {actions}")
        entries = self.uninstall_entries()
        check(all(values.get("DisplayVersion") != "1.0.4" for _, values in entries),
              f"the failed upgrade left its entry: {entries}")

        if (self.install_folder / "erp-tirvon.exe").exists() or entries:
            self.check_installed("1.0.3", shortcut=True)
            self.start_installed_program()
            self.uninstall("msi", old)
        else:
            # Wine's msiexec removes the old product in an installation
            # session of its own, committed at once, so it has nothing to
            # bring back; Windows Installer restores it with the rollback.
            print("note: this engine removed 1.0.3 outside the transaction (Wine's msiexec does); "
                  "its restoration is Windows Installer's and cannot be shown here", file=sys.stderr)
        self.check_removed()

    def mixed_kinds(self) -> None:
        """NSIS 1.0.3 then the Windows Installer package of 1.0.4, and the
        reverse: each time one installation, of 1.0.4, that starts, and
        whose uninstall leaves no program files."""
        for first, second in (("nsis", "msi"), ("msi", "nsis")):
            print(f"--- {first} 1.0.3, then {second} 1.0.4", file=sys.stderr)
            self.clean_slate()
            self.set_runtime(True)
            self.install(first, self.build("1.0.3", first))
            self.check_installed("1.0.3", shortcut=True)
            newer = self.build("1.0.4", second)
            self.install(second, newer)
            self.check_installed("1.0.4", shortcut=True)
            self.start_installed_program()
            self.uninstall(second, newer)
            self.check_removed()

    def per_machine(self) -> None:
        """Each installer installs for every user into Program Files when
        asked (ALLUSERS=1, /ALLUSERS), with the machine's uninstall entry and
        Start menu; the program starts; an NSIS update keeps it so; the
        uninstall removes it all."""
        for kind in ("msi", "nsis"):
            print(f"--- {kind}", file=sys.stderr)
            self.clean_slate()
            self.set_runtime(True)
            installer = self.build("1.0.4", kind)
            self.install(kind, installer, machine=True)
            entry = self.check_installed("1.0.4", shortcut=None, machine=True)
            # The package's Start-menu folder is the engine's to choose for
            # ALLUSERS=1: Windows Installer's is the machine's, Wine's msiexec
            # keeps the user's.
            machine_link, user_link = self.shortcut_file(True), self.shortcut_file(False)
            if kind == "nsis":
                check(machine_link.exists() and not user_link.exists(), f"expected the shortcut {machine_link} alone")
            else:
                check(machine_link.exists() != user_link.exists(),
                      f"expected one shortcut: {machine_link} or {user_link}")
            expected = {"Publisher": PRODUCT, "NoModify": "0x1", "NoRepair": "0x1"}
            if kind == "nsis":
                # Windows Installer writes these itself, from the package's
                # icon and costs (Wine's leaves them out or zero).
                expected["DisplayIcon"] = rf"C:\Program Files\{PRODUCT}\erp-tirvon.exe,0"
            for name, value in expected.items():
                check(entry.get(name, "").lower() == value.lower(), f"uninstall entry {name}={entry.get(name)!r}, "
                      f"expected {value!r}: {entry}")
            if kind == "nsis":
                check(int(entry.get("EstimatedSize", "0"), 16) > 0, f"no EstimatedSize in {entry}")
            keys = [key for key, _ in self.uninstall_entries()]
            check(keys[0].startswith("HKLM"), f"a per-machine installation's entry under {keys[0]}")
            self.start_installed_program(machine=True)
            if kind == "nsis":
                # Replaced as the self-update does it, without /ALLUSERS: it
                # stays the one installation for every user.
                self.wine(self.build("1.0.3", "nsis"), "/P", "/NS", "/UPDATE")
                self.check_installed("1.0.3", shortcut=None, machine=True)
            self.uninstall(kind, installer, machine=True)
            self.check_removed()

    def nsis_elevation(self) -> None:
        """A per-machine NSIS run without administrator rights starts itself
        again through the shell's runas and ends with that run's status: the
        first install (/ALLUSERS), the self-update's run (no /ALLUSERS, the
        machine's entry decides; its /ARGS reach the restarted program) and
        the uninstaller (relaunched in place with _?=). Wine gives every
        process the rights, so a test build acts without them the first
        time (--assume-unelevated)."""
        self.clean_slate()
        self.set_runtime(True)
        unelevated = ("--assume-unelevated",)
        self.install("nsis", self.build("1.0.3", "nsis", extra=unelevated), machine=True)
        self.check_installed("1.0.3", shortcut=None, machine=True)
        check(self.shortcut_file(True).exists(), f"no shortcut {self.shortcut_file(True)}")

        env, journal, commands = self.program_environment("restarted")
        self.wine(self.build("1.0.4", "nsis", extra=unelevated), "/P", "/R", "/NS", "/UPDATE", "/ARGS", "--autostart",
                  "x y", env=env)
        self.check_installed("1.0.4", shortcut=None, machine=True)
        self.shows_window(journal)
        arguments = wait_until(self.program_arguments, "the restarted program")
        check(arguments == ["--autostart", "x y"], f"restarted with {arguments}")
        self.close_program(commands)

        self.uninstall("nsis", None, machine=True)
        self.check_removed()

    def nsis_removal_failure(self) -> None:
        """An uninstallation that cannot remove a part says so: status 6, and
        the uninstaller and its entry stay for another attempt, which
        succeeds once the part is out of the way. The part in the way is a
        folder where the shortcut was, which no file deletion removes."""
        self.clean_slate()
        self.set_runtime(True)
        self.install("nsis", self.build("1.0.4", "nsis"))
        self.check_installed("1.0.4", shortcut=True)
        self.block_shortcut()
        result = self.wine("cmd", "/c", self.uninstall_command("/S"), check_status=False)
        check(result.returncode == 6, f"the failed uninstallation ended with {result.returncode}, expected 6")
        wait_until(lambda: not (self.install_folder / "erp-tirvon.exe").exists(), "the program's removal")
        check((self.install_folder / "uninstall.exe").exists(), "the uninstaller went with the failed attempt")
        entries = self.uninstall_entries()
        check(len(entries) == 1 and entries[0][1].get("DisplayVersion") == "1.0.4",
              f"the uninstall entry did not stay: {entries}")

        shutil.rmtree(self.shortcut)
        self.uninstall("nsis", None)
        # The program is gone already: the entry, removed last, says when
        # the uninstaller's copy has finished.
        wait_until(lambda: not self.uninstall_entries(), "the second uninstallation's end")
        self.check_removed()

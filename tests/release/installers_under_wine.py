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
                   LAUNCHAPPARGS, starts the program with those arguments;
                   before that, another build of 1.0.3 replaces 1.0.3 in
                   place
  runtime-missing  no WebView2 run time registered and its bootstrapper
                   cannot be fetched: both installers end without installing
                   anything, and the check names the run time and where to
                   get it
  runtime-fetched  no run time registered: the check refuses to run an
                   unsigned bootstrapper and one changed after signing; both
                   installers fetch the bootstrapper (a recording stand-in,
                   signed with a certificate the test makes, on a loopback
                   server), run it with "/silent /install", and install; so
                   does the Windows Installer package when the run time's
                   entry says "0.0.0.0". (Wine's WinVerifyTrust accepts a
                   signature whose root the system does not trust, so the
                   trusted root is Windows' part alone.)
  update-nsis      the installed 1.0.3 (--app, whose update origin is the
                   loopback port --update-port) updates itself: it finds the
                   signed NSIS installer of 1.0.4 (--app-new) there, the test
                   answers its question Yes (app_update_e2e.py), the program
                   ends, the installer replaces it in place and starts 1.0.4,
                   which finds itself up to date
  update-msi       the same with the Windows Installer package of 1.0.4
  update-nsis-machine, update-msi-machine
                   the same for an installation for every user: the program
                   finds it is installed per machine, starts the installer
                   through runas with /ALLUSERS or ALLUSERS=1, and 1.0.4
                   replaces 1.0.3 in Program Files, with no copy per user
  msi-rollback     an upgrade to 1.0.4 that fails after the removal of the
                   installed 1.0.3 (a test build of the package) removes it
                   inside the installation's transaction and leaves nothing
                   of itself; 1.0.3 is back and starts where the engine
                   rolls the removal back (installer_upgrades.py, as the
                   next two)
  mixed-kinds      NSIS 1.0.3 then the Windows Installer package of 1.0.4,
                   and the reverse: one installation, 1.0.4 starts, its
                   uninstall leaves no program files
  per-machine      both installers install for every user into Program
                   Files when asked, and the program starts
  nsis-elevation   per-machine NSIS runs without administrator rights start
                   themselves again through runas: install, update (its
                   /ARGS intact) and uninstall (installer_upgrades.py, as
                   the next one)
  nsis-removal-failure
                   an uninstallation that cannot remove a part ends with
                   status 6 and keeps the uninstall entry
  languages        each installer run with the locale of Portuguese (Brazil,
                   and Portugal), English and German, the run time missing:
                   the NSIS installer's window, the run-time check's message
                   and the uninstaller's texts read back in Portuguese for
                   any Portuguese, in English otherwise
                   (installer_languages.py)
  signed           both installers built with a throwaway Authenticode
                   certificate made by the test: each installer, and the
                   program and run-time check inside, verify against it and
                   not against another; the signed installers install, the
                   signed program starts

The run time counts as present through the registry entry the test writes;
no case reaches beyond loopback.
"""

import argparse
import functools
import http.server
import json
import os
import re
import subprocess
import sys
import threading
from pathlib import Path

from installer_harness import CLOSED, DOWNLOAD_PAGE, IDENTIFIER, RUNTIME_KEY, WAIT_SECONDS, Failed, check, wait_until, windows_path
from installer_languages import LanguageCases
from shell_link import app_user_model_id

# The signer a test build accepts in place of Microsoft for a WebView2
# bootstrapper (src/platform/installer.cmake).
TEST_SIGNER = "Tirvon test bootstrapper signer"


def columns_of(data: dict, table: str) -> list:
    """A table's column names in their order, from its exported rows (the
    dicts keep the order of the export's header)."""
    return list(data[table][0]) if data[table] else []


class Cases(LanguageCases):
    # --- what Wine cannot show in full --------------------------------------------

    def check_shortcut_identity(self, kind: str) -> None:
        """The Start-menu shortcut is a well-formed shell link whose property
        store names the application's identity. The NSIS installer writes it
        through the shell link's property store and, where that saves
        nothing (Wine's is a stub), as the link format's property store
        block itself, so it is there under Wine too. Windows Installer sets
        it from the MsiShortcutProperty table (check_package_tables), which
        Wine's msiexec does not apply: there it is absent under Wine."""
        identity = app_user_model_id(self.shortcut)
        print(f"the shortcut's System.AppUserModel.ID: {identity!r}", file=sys.stderr)
        expected = (IDENTIFIER,) if kind == "nsis" else (IDENTIFIER, None)
        check(identity in expected, f"the shortcut names the identity {identity!r}, expected {IDENTIFIER!r}")

    def check_package_tables(self, package: Path) -> None:
        """What build-installers adds to the Windows Installer package after
        wixl, read back with msiinfo: the program's file version (that of its
        version resource, so the rules for versioned files apply), no hash
        row for it, and the shortcut's application user model id."""
        def table(name: str) -> list:
            result = subprocess.run(["msiinfo", "export", str(package), name], capture_output=True, text=True)
            check(result.returncode == 0, f"msiinfo export {name}: {result.stderr}")
            return [line.rstrip("\r").split("\t") for line in result.stdout.splitlines()[3:] if line.strip()]
        files = {row[0]: row for row in table("File")}
        check(files["ProgramFile"][4] == "1.0.3.0", f"the program's file version is {files['ProgramFile'][4]!r}")
        check("ProgramFile" not in {row[0] for row in table("MsiFileHash")}, "the versioned program has a hash row")
        # A per-machine NSIS installation is removed with the installation's
        # rights (no impersonation, 0x800), a user's one as that user.
        actions = {row[0]: int(row[1]) for row in table("CustomAction")}
        check(actions["RemoveNsisMachineInstallation"] & 0x800 and not actions["RemoveNsisInstallation"] & 0x800,
              f"the NSIS removals' action types: {actions}")
        # Language-neutral: Windows Installer's own texts in the user's language.
        properties = {row[0]: row[1] for row in table("Property")}
        check(properties.get("ProductLanguage") == "0", f"ProductLanguage {properties.get('ProductLanguage')!r}")
        summary = subprocess.run(["msiinfo", "suminfo", str(package)], capture_output=True, text=True).stdout
        check("\nTemplate: x64;0\n" in summary, f"the package's summary: {summary}")
        check(table("MsiShortcutProperty") == [["ProgramShortcutAppId", "ProgramShortcut", "System.AppUserModel.ID",
                                                 IDENTIFIER]], f"MsiShortcutProperty: {table('MsiShortcutProperty')}")
        self.check_validation_table(package)

    def check_validation_table(self, package: Path) -> None:
        """The package's _Validation table describes exactly its tables'
        columns, those build-installers adds after wixl and its own included,
        and each row's Nullable agrees with the column's type (upper-case
        type letter: may be empty). What database validation makes of the
        categories only a validation run on Windows shows; the checks every
        validation makes of a value against its row (no empty value where
        none may be, numbers in range, a value of the set, a foreign key that
        names a row) are made here for every value of the package."""
        listed = subprocess.run(["msiinfo", "tables", str(package)], capture_output=True, text=True)
        check(listed.returncode == 0, f"msiinfo tables: {listed.stderr}")
        columns, data = {}, {}
        for name in listed.stdout.split():
            if name in ("_SummaryInformation", "_ForceCodepage"):
                continue  # the summary stream and the code page: no tables
            # In the work folder: msiinfo writes binary streams as files below it.
            exported = subprocess.run(["msiinfo", "export", str(package), name], capture_output=True, text=True,
                                      cwd=self.work)
            check(exported.returncode == 0, f"msiinfo export {name}: {exported.stderr}")
            lines = [line.rstrip("\r") for line in exported.stdout.split("\n")]
            names = lines[0].split("\t")
            for column, kind in zip(names, lines[1].split("\t")):
                columns[(name, column)] = kind
            data[name] = [dict(zip(names, line.split("\t"))) for line in lines[3:] if line]
        check("_Validation" in {table for table, _ in columns}, "the package has no _Validation table")
        exported = subprocess.run(["msiinfo", "export", str(package), "_Validation"], capture_output=True, text=True)
        rows = {}
        for line in exported.stdout.splitlines()[3:]:
            if line.strip():
                fields = line.rstrip("\r").split("\t")
                fields += [""] * (10 - len(fields))
                rows[(fields[0], fields[1])] = fields
        check(set(rows) == set(columns),
              f"_Validation lacks {sorted(set(columns) - set(rows))}, describes absent {sorted(set(rows) - set(columns))}")
        for key, kind in columns.items():
            check(rows[key][2] == ("Y" if kind[0].isupper() else "N"),
                  f"_Validation says {key} Nullable {rows[key][2]!r}, the column's type is {kind}")
        for (table, column), row in rows.items():
            nullable, low, high, key_tables, key_column, category, allowed = row[2:9]
            key_tables = [name for name in key_tables.split(";") if name in data]
            for record in data[table]:
                value = record.get(column, "")
                where = f"{table}.{column} {value!r} (row {record})"
                if value == "":
                    check(nullable == "Y", f"{where}: empty where _Validation says Nullable N")
                    continue
                if allowed:
                    check(value in allowed.split(";"), f"{where}: not one of {allowed}")
                if columns[(table, column)][0] in "iI":
                    check((not low or int(low) <= int(value)) and (not high or int(value) <= int(high)),
                          f"{where}: outside {low}..{high}")
                if key_tables and category in ("Identifier", "UpperCase"):
                    names = {other[columns_of(data, name)[int(key_column) - 1]]
                             for name in key_tables for other in data[name]}
                    check(value in names, f"{where}: names no row of {'/'.join(key_tables)}")
        # A few values against the tables' definitions: foreign keys, the
        # categories msiexec interprets, a range.
        expected = {
            ("File", "File"): ("N", "", "", "", "", "Identifier"),
            ("File", "Version"): ("Y", "", "", "File", "1", "Version"),
            ("Component", "ComponentId"): ("Y", "", "", "", "", "Guid"),
            ("Shortcut", "Target"): ("N", "", "", "", "", "Shortcut"),
            ("MsiShortcutProperty", "Shortcut_"): ("N", "", "", "Shortcut", "1", "Identifier"),
            ("InstallExecuteSequence", "Sequence"): ("Y", "-4", "32767", "", "", ""),
            ("Directory", "DefaultDir"): ("N", "", "", "", "", "DefaultDir"),
            ("_Validation", "Table"): ("N", "", "", "", "", "Identifier"),
        }
        for key, values in expected.items():
            check(tuple(rows[key][2:8]) == values, f"_Validation row {key}: {rows[key][2:8]}, expected {values}")

    # --- cases ----------------------------------------------------------------------

    def nsis(self) -> None:
        self.clean_slate()
        self.set_runtime(True)
        old, new = self.build("1.0.3", "nsis"), self.build("1.0.4", "nsis")

        self.wine(old, "/S")
        self.check_installed("1.0.3", shortcut=True)
        self.check_shortcut_identity("nsis")
        # The shortcut with its property store block still starts the program.
        env, journal, commands = self.program_environment("from-shortcut")
        # By its C: name: Wine's start finds no shortcut by a Z: one.
        link = "C:\\" + str(self.shortcut.relative_to(self.prefix / "drive_c")).replace("/", "\\")
        self.wine("start", link, env=env)
        self.shows_window(journal)
        self.close_program(commands)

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
        old, new = self.build("1.0.3", "msi"), self.build("1.0.4", "msi")

        self.check_package_tables(old)
        self.wine("msiexec", "/i", windows_path(old), "/qn")
        self.check_installed("1.0.3", shortcut=True)
        self.check_shortcut_identity("msi")
        # Another build of the same version (a product code of its own)
        # replaces it in place: one product, one entry.
        self.wine("msiexec", "/i", windows_path(self.build("1.0.3", "msi", rebuild=1)), "/qn")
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
        closed = CLOSED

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
        unsigned = served / "unsigned.exe"
        result = subprocess.run([self.options.makensis, "-V2", f"-DOUTFILE={unsigned}",
                                 f"-DRECORD={windows_path(record)}", Path(__file__).parent / "bootstrapper.nsi"],
                                capture_output=True, text=True)
        check(result.returncode == 0, f"makensis failed: {result.stdout}{result.stderr}")
        # The check runs only a bootstrapper signed by Microsoft. Microsoft's
        # signature cannot be made here, so a test build also accepts the
        # signer TEST_SIGNER (platform/bootstrapper_signer.cpp), which signs
        # the stand-in with a certificate made now. Refused: copies left
        # unsigned or changed after signing, one signed by anyone else, and
        # one whose certificate names Microsoft but whose chain does not end
        # at a Microsoft root.
        bootstrapper = served / "MicrosoftEdgeWebview2Setup.exe"
        signers = {bootstrapper: ("test-signer", f"/CN={TEST_SIGNER}"),
                   served / "other-signer.exe": ("other-signer", "/CN=Throwaway code signing"),
                   served / "false-microsoft.exe": ("false-microsoft",
                                                    "/C=US/ST=Washington/L=Redmond/O=Microsoft Corporation"
                                                    "/CN=Microsoft Corporation")}
        for signed, (name, subject) in signers.items():
            _, pkcs12 = throwaway_certificate(self.work / name, "s3cret", subject)
            result = subprocess.run([self.options.osslsigncode, "sign", "-pkcs12", pkcs12, "-pass", "s3cret",
                                     "-h", "sha256", "-in", unsigned, "-out", signed], capture_output=True, text=True)
            check(result.returncode == 0, f"osslsigncode failed: {result.stdout}{result.stderr}")
        tampered = bytearray(bootstrapper.read_bytes())
        tampered[0x400] ^= 0xFF  # in the signed program's code, past its headers
        (served / "tampered.exe").write_bytes(tampered)
        handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=str(served))
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = f"http://127.0.0.1:{server.server_address[1]}/MicrosoftEdgeWebview2Setup.exe"
        try:
            self.clean_slate()
            self.set_runtime(False)
            for refused, reason in (("unsigned.exe", "its signature does not verify"),
                                    ("tampered.exe", "its signature does not verify"),
                                    ("other-signer.exe",
                                     'it is signed by "Throwaway code signing" (no organisation), '
                                     "not by Microsoft Corporation"),
                                    ("false-microsoft.exe",
                                     "its signature's certificate chain does not end at a Microsoft root")):
                record.unlink(missing_ok=True)
                address = url.rsplit("/", 1)[0] + "/" + refused
                direct = self.wine(self.options.webview2_setup, "--quiet", "--bootstrapper-url", address,
                                   check_status=False)
                check(direct.returncode == 1, f"the run-time check of {refused} ended with {direct.returncode}")
                check("not signed as it must be (" + reason in direct.stderr,
                      f"the check's message for {refused}: {direct.stderr}")
                check(not record.exists(), f"the {refused} bootstrapper was run")

            # The run time's updater leaves "0.0.0.0" behind when the run
            # time is removed: that counts as missing too.
            for kind, registered in (("nsis", None), ("msi", None), ("msi", "0.0.0.0")):
                print(f"--- {kind}, run time registered as {registered}", file=sys.stderr)
                self.clean_slate()
                self.set_runtime(False)
                if registered:
                    self.set_runtime(True, registered)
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
                check(self.reg_values(RUNTIME_KEY).get("pv") not in (None, "", "0.0.0.0"),
                      "the run time is not registered afterwards")
                if kind == "nsis":
                    self.wine(self.install_folder / "uninstall.exe", "/S")
                else:
                    self.wine("msiexec", "/x", windows_path(installer), "/qn")
                self.check_removed()
        finally:
            server.shutdown()

    def self_update(self, kind: str, machine: bool = False) -> None:
        # The update server and the question's driver of the update prompt's own end-to-end test.
        sys.path.insert(0, str(Path(self.options.root) / "tests" / "win32"))
        from app_update_e2e import STATUS_EVENT, UpdateServer, answer_question, sign

        self.clean_slate()
        self.set_runtime(True)
        old = self.build("1.0.3", kind)
        new = self.build("1.0.4", kind, app=self.options.app_new)
        signature = sign(self.options, new)
        server = UpdateServer(int(self.options.update_port), new.read_bytes(), signature, new.name)
        process = None
        try:
            self.install(kind, old, machine=machine)
            self.check_installed("1.0.3", shortcut=None if machine else True, machine=machine)

            # The restarted program inherits this environment through the
            # installer: the same journal and command folder.
            env, journal, commands = self.program_environment("self-update")
            environment = dict(os.environ)
            environment.update(env)
            process = subprocess.Popen([self.options.wine_run, self.folder(machine) / "erp-tirvon.exe"],
                                       env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.shows_window(journal)
            answer_question(self.options, self.work, lambda condition, message: check(condition, message) or True)
            status = process.wait(timeout=WAIT_SECONDS)
            check(status == 0, f"the updated program ended with status {status}, expected 0")
            check(f"/packages/{new.name}" in server.requests, f"the update server saw {server.requests}")

            # The installer runs on its own after the program's end: its
            # uninstall entry for 1.0.4 is among the last things it writes.
            wait_until(lambda: any(values.get("DisplayVersion") == "1.0.4" for _, values in self.uninstall_entries()),
                       "the update's uninstall entry for 1.0.4")
            # NSIS keeps the shortcut it made at the first install (/NS only makes none).
            # An installation for every user stays one (the update runs its
            # installer with ALLUSERS=1 or /ALLUSERS): no second copy per user.
            self.check_installed("1.0.4", shortcut=None if machine else True, app=self.options.app_new,
                                 machine=machine)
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

        self.uninstall(kind, new, machine=machine)
        self.check_removed()

    def update_nsis(self) -> None:
        self.self_update("nsis")

    def update_msi(self) -> None:
        self.self_update("msi")

    def update_nsis_machine(self) -> None:
        self.self_update("nsis", machine=True)

    def update_msi_machine(self) -> None:
        self.self_update("msi", machine=True)

    def signed(self) -> None:
        certificate, pkcs12 = throwaway_certificate(self.work / "signing", "s3cret")
        stranger, _ = throwaway_certificate(self.work / "stranger", "other")
        os.environ["TIRVON_AUTHENTICODE_PASSWORD"] = "s3cret"
        signing = ("--pkcs12", pkcs12, "--osslsigncode", self.options.osslsigncode)
        # Signed with this run's certificate: built for this case alone.
        msi = self.build("1.0.4", "msi", extra=signing, share=False)
        nsis = self.build("1.0.4", "nsis", extra=signing, share=False)

        def verifies(path: Path, authority: Path) -> bool:
            result = subprocess.run([self.options.osslsigncode, "verify", "-in", path, "-CAfile", authority],
                                    capture_output=True, text=True)
            return result.returncode == 0

        for installer in (msi, nsis):
            check(verifies(installer, certificate), f"the signature of {installer.name} does not verify")
            check(not verifies(installer, stranger), f"{installer.name} verifies against another certificate")

        # The programs inside, as the Windows Installer package installs them;
        # the signed NSIS installer still runs and replaces that installation.
        self.clean_slate()
        self.set_runtime(True)
        self.wine("msiexec", "/i", windows_path(msi), "/qn")
        self.check_installed("1.0.4", shortcut=True, signed=True)
        for program in ("erp-tirvon.exe", "webview2-setup.exe"):
            check(verifies(self.install_folder / program, certificate), f"the installed {program} is not signed")
        self.wine(nsis, "/S")
        self.check_installed("1.0.4", shortcut=True, signed=True)
        # The uninstaller the NSIS installer writes is the one makensis signed.
        check(verifies(self.install_folder / "uninstall.exe", certificate), "the installed uninstall.exe is not signed")
        self.start_installed_program()
        self.wine(self.install_folder / "uninstall.exe", "/S")
        self.check_removed()


def throwaway_certificate(folder: Path, password: str, subject: str = "/CN=Throwaway code signing"):
    """A self-signed code-signing certificate for `subject` made now: its PEM
    file and a PKCS#12 file of it with its key."""
    folder.mkdir(parents=True)
    key, certificate, pkcs12 = folder / "key.pem", folder / "certificate.pem", folder / "signing.p12"
    for command in (["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-keyout", key,
                     "-out", certificate, "-subj", subject,
                     "-addext", "extendedKeyUsage=codeSigning", "-addext", "keyUsage=digitalSignature"],
                    ["openssl", "pkcs12", "-export", "-inkey", key, "-in", certificate, "-out", pkcs12,
                     "-passout", f"pass:{password}"]):
        result = subprocess.run(command, capture_output=True, text=True)
        check(result.returncode == 0, f"openssl failed: {result.stdout}{result.stderr}")
    return certificate, pkcs12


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
                                         "update-msi", "msi-rollback", "mixed-kinds", "per-machine", "signed",
                                         "nsis-elevation", "nsis-removal-failure", "update-nsis-machine",
                                         "update-msi-machine", "languages"])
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
    parser.add_argument("--driver", help="dialog-driver.exe (the self-update and language cases)")
    # The self-update cases only.
    parser.add_argument("--app-new", help="the 1.0.4 program the update installs")
    parser.add_argument("--update-port", help="the loopback port of --app's update origin")
    parser.add_argument("--secret-key", help="the test-only signing key")
    parser.add_argument("--minisign", default="minisign")
    parser.add_argument("--osslsigncode", default="osslsigncode")
    options = parser.parse_args()
    harness = Cases(options)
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

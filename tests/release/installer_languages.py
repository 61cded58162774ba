"""The installer case under Wine that reads the installers' language
(installers_under_wine.py runs it): each installer run with a locale, the
way Wine hands the user's UI language to a program, and what it shows read
back from its windows with dialog-driver.exe, as the user sees it.

A run that fails on purpose shows every kind of text: the run time is
missing and its bootstrapper cannot be fetched, so the NSIS installer's
window says what it checks (a text of our own) between the language file's
caption and buttons, and the run-time check's message box, in both
installers, says what is missing and where to get it. The uninstaller's
texts show in an uninstallation that cannot remove a part."""

import json
import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

from installer_harness import CLOSED, PRODUCT, WAIT_SECONDS, Failed, check, wait_until, windows_path
from installer_upgrades import UpgradeCases

PAGE = "https://developer.microsoft.com/microsoft-edge/webview2/"

# What each language shows: the NSIS language files' captions and buttons,
# and our own texts.
SHOWN = {
    "pt-BR": {
        "installing": f"Instalação do {PRODUCT}: Instalando",
        "install_buttons": ["&Fechar", "Cancelar"],
        "checking": "Verificando se o Microsoft Edge WebView2 Runtime está instalado",
        "check_title": f"Instalação do {PRODUCT}",
        "check_text": (f"O {PRODUCT} precisa do Microsoft Edge WebView2 Runtime, que não está instalado neste "
                       "computador.\n\nNão foi possível instalá-lo: o instalador não pôde ser baixado ("),
        "check_end": (f").\n(O instalador vem de {CLOSED}.)\n\nInstale o WebView2 Runtime a partir de {PAGE} e execute "
                      "esta instalação de novo."),
        "confirm": f"Desinstalação do {PRODUCT}: Confirmação",
        "uninstall_button": "&Desinstalar",
        "uninstall_title": f"Desinstalação do {PRODUCT}",
        "not_removed": (f"O {PRODUCT} não pôde ser removido por completo: 1 item(ns) continua(m) no computador "
                        "(veja os detalhes)."),
        "uninstall_ended": f"Desinstalação do {PRODUCT}: Completado",
        "not_removed_status": f"O {PRODUCT} não pôde ser removido por completo.",
    },
    "en": {
        "installing": f"{PRODUCT} Setup: Installing",
        "install_buttons": ["&Close", "Cancel"],
        "checking": "Checking for the Microsoft Edge WebView2 Runtime",
        "check_title": f"{PRODUCT} Setup",
        "check_text": (f"{PRODUCT} needs the Microsoft Edge WebView2 Runtime, which is not installed on this "
                       "computer.\n\nSetup could not install it: its installer could not be downloaded ("),
        "check_end": (f").\n(Its installer comes from {CLOSED}.)\n\nInstall the WebView2 Runtime from {PAGE} and run "
                      "this setup again."),
        "confirm": f"{PRODUCT} Uninstall: Confirmation",
        "uninstall_button": "&Uninstall",
        "uninstall_title": f"{PRODUCT} Uninstall",
        "not_removed": f"{PRODUCT} could not be removed completely: 1 part(s) are still there (see the details).",
        "uninstall_ended": f"{PRODUCT} Uninstall: Completed",
        "not_removed_status": f"{PRODUCT} could not be removed completely.",
    },
}

# The locale the installer runs with, which installer, and the language it
# must speak: Brazilian and any other Portuguese get Portuguese, every other
# language English (German has no texts of ours). The run-time check's
# message follows the same rule under either installer; the NSIS runs show
# the rule for both at once.
INSTALL_RUNS = [
    ("pt_BR.UTF-8", "nsis", "pt-BR"),
    ("pt_BR.UTF-8", "msi", "pt-BR"),
    ("en_US.UTF-8", "nsis", "en"),
    ("en_US.UTF-8", "msi", "en"),
    ("pt_PT.UTF-8", "nsis", "pt-BR"),
    ("de_DE.UTF-8", "nsis", "en"),
]
UNINSTALL_RUNS = [("pt_BR.UTF-8", "pt-BR"), ("en_US.UTF-8", "en")]

# Button ids: the message boxes' OK, the NSIS window's next (Uninstall)
# and cancel.
IDOK, NEXT, CANCEL = 1, 1, 2


# What a failed run may leave waiting at a window: the programs it started.
LEFT_WAITING = ("-setup.exe", "\\webview2-setup.exe", "\\uninstall.exe", "\\msiexec.exe")


class LanguageCases(UpgradeCases):
    def __init__(self, options):
        super().__init__(options)
        self.started = []

    def start(self, name: str, *command, locale: str) -> subprocess.Popen:
        """Starts a program under Wine with `locale`, without waiting; its
        output goes to a file of its own (the driver's runs use wine()'s)."""
        environment = dict(os.environ, LC_ALL=locale)
        print(f"+ LC_ALL={locale} " + " ".join(map(str, command)), file=sys.stderr)
        with open(self.work / f"{name}.out", "w") as out:
            process = subprocess.Popen([self.options.wine_run, *map(str, command)], env=environment, stdout=out,
                                       stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.started.append(process)
        return process

    def stop_waiting(self) -> None:
        """Ends what a failed run left at a window, in this prefix alone, so
        that the next test finds the prefix idle."""
        for process in self.started:
            if process.poll() is None:
                process.kill()
                process.wait()
        for entry in Path("/proc").iterdir():
            try:
                program = (entry / "cmdline").read_bytes().split(b"\0")[0].decode(errors="replace").lower()
                environment = (entry / "environ").read_bytes().split(b"\0")
            except OSError:
                continue
            if program.endswith(LEFT_WAITING) and f"WINEPREFIX={self.prefix}".encode() in environment:
                print(f"stopping {program}, pid {entry.name}, left waiting", file=sys.stderr)
                os.kill(int(entry.name), signal.SIGKILL)

    def dialog(self, title: str, *answer: str, seconds: float = WAIT_SECONDS) -> dict:
        """What the dialog titled `title` shows, once it has been answered."""
        # A locale the host has, whose character set is UTF-8: Wine decodes
        # the title on the driver's command line with it.
        result = self.wine(self.options.driver, "--title", title, *answer, "--wait-ms", str(int(seconds * 1000)),
                           env={"LC_ALL": "C.UTF-8"}, check_status=False, timeout=seconds + 60)
        check(result.returncode == 0, f"no dialog titled {title!r} (driver status {result.returncode}): "
                                      f"{result.stderr.strip()}")
        return json.loads(result.stdout.strip().splitlines()[-1])

    def watch(self, title: str, line: str, process: subprocess.Popen) -> dict:
        """Reads the window titled `title`, as often as it takes, until one of
        the lines it shows is `line`: a window shows each step's line in
        turn, and the step under test waits for an answer elsewhere."""
        deadline = time.monotonic() + WAIT_SECONDS
        shown = None
        while time.monotonic() < deadline and process.poll() is None:
            shown = self.dialog(title, "--leave", seconds=max(1.0, deadline - time.monotonic()))
            if line in shown["content"].split("\n"):
                return shown
            time.sleep(0.2)
        raise Failed(f"the window {title!r} never said {line!r}; last seen {shown!r}")

    @staticmethod
    def ended(process: subprocess.Popen) -> int:
        try:
            return process.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise

    def check_runtime_message(self, language: str) -> None:
        """The run-time check's message box, in `language`, answered OK."""
        shown = self.dialog(SHOWN[language]["check_title"], "--press", str(IDOK))
        text = shown["content"]
        check(text.startswith(SHOWN[language]["check_text"]) and text.endswith(SHOWN[language]["check_end"]),
              f"the run-time check's message in {language}: {text!r}")
        check(shown["icon"] == "error", f"the run-time check's icon: {shown['icon']!r}")

    def languages(self) -> None:
        try:
            self.installer_languages()
        finally:
            self.stop_waiting()

    def installer_languages(self) -> None:
        self.clean_slate()
        self.set_runtime(False)
        installers = {kind: self.build("1.0.3", kind, CLOSED) for kind in ("nsis", "msi")}
        for locale, kind, language in INSTALL_RUNS:
            print(f"--- {kind} under {locale}: {language} expected", file=sys.stderr)
            if kind == "nsis":
                process = self.start("nsis", installers["nsis"], locale=locale)
                # The window first: until its page is up, its caption is the
                # message box's. It says what it checks until the box is answered.
                window = self.watch(SHOWN[language]["installing"], SHOWN[language]["checking"], process)
                check([button["text"] for button in window["buttons"]] == SHOWN[language]["install_buttons"],
                      f"the NSIS window's buttons in {language}: {window['buttons']}")
                self.check_runtime_message(language)
                status = self.ended(process)
                check(status == 3, f"the NSIS installer ended with {status}, expected 3")
            else:
                # Passive, as the self-update runs it: the message is shown.
                process = self.start("msiexec", "msiexec", "/i", windows_path(installers["msi"]), "/passive",
                                     locale=locale)
                self.check_runtime_message(language)
                status = self.ended(process)
                check(status != 0, "the Windows Installer package reported success")
            self.check_removed()

        # The uninstaller chooses its language again, at its own start.
        self.set_runtime(True)
        for locale, language in UNINSTALL_RUNS:
            print(f"--- the NSIS uninstaller under {locale}: {language} expected", file=sys.stderr)
            self.clean_slate()
            self.install("nsis", self.build("1.0.4", "nsis"))
            self.block_shortcut()
            process = self.start("uninstall", "cmd", "/c", self.uninstall_command(), locale=locale)
            confirm = self.dialog(SHOWN[language]["confirm"], "--press", str(NEXT))
            check(SHOWN[language]["uninstall_button"] in [button["text"] for button in confirm["buttons"]],
                  f"the uninstaller's buttons in {language}: {confirm['buttons']}")
            message = self.dialog(SHOWN[language]["uninstall_title"], "--press", str(IDOK))
            check(message["content"] == SHOWN[language]["not_removed"],
                  f"the uninstaller's message in {language}: {message['content']!r}")
            # What the window says at the end, then its Cancel, which is
            # all a failed uninstallation leaves enabled.
            self.watch(SHOWN[language]["uninstall_ended"], SHOWN[language]["not_removed_status"], process)
            self.dialog(SHOWN[language]["uninstall_ended"], "--press", str(CANCEL))
            status = self.ended(process)
            check(status == 6, f"the failed uninstallation ended with {status}, expected 6")
            shutil.rmtree(self.shortcut)
            self.uninstall("nsis", None)
            # The uninstaller hands over to a copy of itself: its entry,
            # removed last, says when that has finished.
            wait_until(lambda: not self.uninstall_entries(), "the second uninstallation's end")
            self.check_removed()

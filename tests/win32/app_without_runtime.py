#!/usr/bin/env python3
"""Runs the real program under Wine, where no WebView2 run time exists.

app_without_runtime.py --wine-run SCRIPT --app PROGRAM.exe --driver dialog-driver.exe

In each of the two languages the program must show the dialog of a failed
start, owned by no window and with the main window already gone, saying
that the run time is missing and what to do, with the technical details
behind its expand control; the fatal line is on standard error while the
dialog shows, and closing the dialog (its button, or Escape) ends the
program with status 101. (Its Install button is app_runtime_install.py's.) For test automation (the web view's automation
switch) there is no dialog: with WINEDEBUG=+debugstr the program ends with
101 by itself, and the loader's missing-run-time line has reached the
debugger output.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from wine_dialog import check, drive, failures  # noqa: E402

FATAL_LINE = ("ERP Tirvon+ failed while running: "
              "Platform(WebViewCreation(\"the web engine environment was not created (HRESULT 0x80070002)\"))")
MISSING_RUNTIME = "WebView2: Failed to find an installed WebView2 runtime or non-stable Microsoft Edge installation."
CLOSE_ID = 8  # IDCLOSE
INSTALL_ID = 1000
EXPAND_ID = 0  # the task dialog's own expand control

LANGUAGES = [
    {
        "locale": "C.UTF-8",
        "heading": "ERP Tirvon+ could not be opened",
        "what": "ERP Tirvon+ needs the Microsoft Edge WebView2 Runtime to show its pages",
        "show": "Show technical details",
        "hide": "Hide technical details",
        "close": "Close",
        "install": "Install",
        "advice": "Choose Install to download it from Microsoft and install it now; ERP Tirvon+ then opens by itself.",
        "code": "Failure code: 0x80070002",
        "answer": ["--press", str(CLOSE_ID)],
    },
    {
        "locale": "pt_BR.UTF-8",
        "heading": "Não foi possível abrir o ERP Tirvon+",
        "what": "O ERP Tirvon+ precisa do Microsoft Edge WebView2 Runtime para mostrar as páginas",
        "show": "Mostrar detalhes técnicos",
        "hide": "Ocultar detalhes técnicos",
        "close": "Fechar",
        "install": "Instalar",
        "advice": "Clique em Instalar para baixá-lo da Microsoft e instalá-lo agora; depois, o ERP Tirvon+ será aberto "
                  "automaticamente.",
        "code": "Código da falha: 0x80070002",
        "answer": ["--escape"],
    },
]

def environment(**changes) -> dict:
    env = dict(os.environ)
    # No run time named by the environment either: the registry search must fail.
    env.pop("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", None)
    env.pop("TIRVON_WEBVIEW_AUTOMATION", None)
    env.update(changes)
    return env


def run_with_dialog(args, work: Path, language: dict):
    errors_path = work / f"stderr-{language['locale']}.txt"
    with open(errors_path, "wb") as errors:
        app = subprocess.Popen([args.wine_run, args.app], env=environment(WINEDEBUG="-all", LC_ALL=language["locale"]),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors)
    try:
        status, shown = drive(args, work, "--leave", timeout=240)
        if not check(status == 0 and shown is not None, f"{language['locale']}: no dialog (driver status {status})"):
            return
        print(json.dumps(shown, ensure_ascii=False))
        check(shown["owner"] is None, f"the dialog has an owner: {shown['owner']!r}")
        check(shown["icon"] == "error", f"icon {shown['icon']!r}")
        check(shown["process_windows"] == [], f"other windows of the program remain: {shown['process_windows']!r}")
        content = shown["content"]
        check(content.startswith(language["heading"] + "\n" + language["what"]), f"content {content!r}")
        check(content.endswith("\n\n" + language["advice"]), f"content {content!r}")
        check("WebViewCreation" not in content, "the technical details show before they are asked for")
        check([(b["id"], b["text"]) for b in shown["buttons"]] ==
              [(EXPAND_ID, language["show"]), (INSTALL_ID, language["install"]), (CLOSE_ID, language["close"])],
              f"buttons {shown['buttons']!r}")
        # The fatal line is written before the dialog shows (the shell may
        # warn first about a locale the host lacks).
        check([line for line in errors_path.read_text("utf-8", "replace").splitlines()
               if not line.startswith("bash: warning: setlocale")][:1] == [FATAL_LINE],
              f"standard error while the dialog shows: {errors_path.read_text('utf-8', 'replace')!r}")

        status, _ = drive(args, work, "--press", str(EXPAND_ID), timeout=240)
        check(status == 0, f"the details could not be opened (driver status {status})")
        status, expanded = drive(args, work, *language["answer"], timeout=240)
        if check(status == 0 and expanded is not None, f"the dialog was not answered (driver status {status})"):
            check(FATAL_LINE.split(": ", 1)[1] + "\n" + language["code"] in expanded["content"],
                  f"details once opened: {expanded['content']!r}")
            check(any(b["text"] == language["hide"] for b in expanded["buttons"]),
                  f"buttons once opened: {expanded['buttons']!r}")
        try:
            code = app.wait(timeout=120)
        except subprocess.TimeoutExpired:
            check(False, "the program did not end once its dialog was closed")
            return
        check(code == 101, f"{language['locale']}: exit status {code}, expected 101")
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--app", required=True)
    parser.add_argument("--driver", required=True)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="tirvon-no-runtime-") as folder:
        work = Path(folder)
        for language in LANGUAGES:
            run_with_dialog(args, work, language)

    # Unattended: no dialog, so the program ends by itself.
    traced = subprocess.run([args.wine_run, args.app],
                            env=environment(WINEDEBUG="+debugstr", TIRVON_WEBVIEW_AUTOMATION="true"),
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=240)
    trace = traced.stderr.decode("utf-8", "replace")
    check(traced.returncode == 101, f"exit status {traced.returncode} for test automation, expected 101")
    check(any(line == FATAL_LINE for line in trace.splitlines()), "no fatal line for test automation")
    lines = [line for line in trace.splitlines() if MISSING_RUNTIME in line]
    print("debugger output:\n" + "\n".join(lines))
    if not lines:
        check(False, "the missing-run-time line did not reach the debugger output")
    else:
        check(any(MISSING_RUNTIME + "\\n" in line for line in lines), "the missing-run-time line does not end with a line break")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

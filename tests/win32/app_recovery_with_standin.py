#!/usr/bin/env python3
"""Runs the real program under Wine against the stand-in WebView2 run time
and makes the engine's processes fail.

app_recovery_with_standin.py --wine-run SCRIPT --app PROGRAM.exe --runtime FOLDER
                             --work FOLDER --login-url URL --dialog-driver DRIVER.exe

The stand-in's "process-failed" command reports a failure of the kind it
names, as the run time does. The run checks, in one process:

  hanging    an unresponsive render process puts a question over the main
             window (Reload or Wait, answered by the dialog driver); Reload
             reloads the page
  render     a render process that exited reloads the page; exiting again
             within 10 s navigates to the local failure page, which the
             local origin serves with a button that leads to the login URL
  others     a GPU process that exited is left to the run time: nothing is
             reloaded, navigated or closed
  browser    once 10 s have passed, a browser process that exited closes the
             controller and starts the engine again on the same window, in
             the start-up's order (environment, controller, settings, the
             same document-start scripts with the run's own key, the
             local-origin filter and handler, navigation to the page that
             was on show, visibility)
  messages   a page message with the run's key is answered in the new view
  stderr     one diagnostic line per recovery, none for the GPU process
"""
import argparse
import base64
import json
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from app_with_standin_runtime import LOCAL_ORIGIN, Run, message_key, response_of, run_in_wine  # noqa: E402

# The checks read the application's English texts.
ENGLISH_LOCALE = "en_US.UTF-8"

FAILURE_PAGE = LOCAL_ORIGIN + "/page-stopped.html"
# COREWEBVIEW2_PROCESS_FAILED_KIND
BROWSER_PROCESS_EXITED, RENDER_PROCESS_EXITED, RENDER_PROCESS_UNRESPONSIVE, GPU_PROCESS_EXITED = 0, 1, 2, 6
# Past the window within which a second failure gives up on the page.
REPEAT_WINDOW_SECONDS = 10


def startup_calls(calls):
    """The calls up to and including the first Controller.put_IsVisible."""
    visible = next(i for i, (name, _) in enumerate(calls) if name == "Controller.put_IsVisible")
    return calls[:visible + 1]


def recovery_lines(run: Run):
    return [line for line in run.error_text().splitlines()
            if line.startswith(("The page process ", "The web engine's main process "))]


def check_hanging(run: Run, wine_run: str, dialog_driver: str):
    run.send(f"process-failed\n{RENDER_PROCESS_UNRESPONSIVE}")
    status, output = run_in_wine(run, wine_run, dialog_driver, "--title", "The page is not responding",
                                 "--press", "1000")
    shown = [line for line in output.splitlines() if line.startswith("{")]
    seen = json.loads(shown[-1]) if shown else None
    if run.check(status == 0 and isinstance(seen, dict), f"no question about the hanging page ({status}: {output!r})"):
        run.check(seen["owner"] == "ERP Tirvon+" and seen["icon"] == "warning"
                  and sorted(button["text"] for button in seen["buttons"]) == ["Reload", "Wait"],
                  f"the question showed {seen}")
    run.wait_for(lambda calls: ("WebView.Reload", [run.login_url]) in calls, "the reload the user chose")


def check_render(run: Run):
    calls = run.send(f"process-failed\n{RENDER_PROCESS_EXITED}")
    names = [name for name, _ in calls]
    run.check(("WebView.Reload", [run.login_url]) in calls and "WebView.Navigate" not in names,
              f"an exited render process did not reload the page: {names}")
    calls = run.send(f"process-failed\n{RENDER_PROCESS_EXITED}")
    names = [name for name, _ in calls]
    run.check(("WebView.Navigate", [FAILURE_PAGE]) in calls and "WebView.Reload" not in names,
              f"a second exit soon after did not show the failure page: {calls}")
    page = response_of(run.send(f"request\n{FAILURE_PAGE}"))
    if run.check(isinstance(page, dict), "the local origin did not answer the failure page"):
        html = base64.b64decode(page["body"]).decode("utf-8")
        run.check(page["status"] == 200 and "<h1>The page stopped unexpectedly</h1>" in html
                  and f'data-url="{run.login_url}"' in html, f"the failure page: {page['status']} {html!r}")


def check_others(run: Run):
    calls = run.send(f"process-failed\n{GPU_PROCESS_EXITED}")
    taken = [name for name, _ in calls if name in ("WebView.Reload", "WebView.Navigate", "Controller.Close")]
    run.check(taken == [], f"the host acted on a GPU process that exited: {taken}")


def check_browser(run: Run, startup):
    # The user is back on the login page, and the last failure is long past.
    run.send(f"message\n{run.login_url}\n__WEBVIEW_MOUSE_MOVE__")
    time.sleep(REPEAT_WINDOW_SECONDS + 1)
    before = len(run.calls())
    run.send(f"process-failed\n{BROWSER_PROCESS_EXITED}")
    calls = run.wait_for(lambda calls: any(name == "Controller.put_IsVisible" for name, _ in calls[before:]),
                         "the engine started again")
    if calls is None:
        return
    after = calls[before:]
    names = [name for name, _ in after]
    if not run.check("Controller.Close" in names, f"the controller was not closed: {names}"):
        return
    closed = names.index("Controller.Close")
    visible = names.index("Controller.put_IsVisible")
    again = after[closed + 1:visible + 1]
    expected = [name for name, _ in startup]
    if not run.check([name for name, _ in again] == expected, "the new start differs from the start-up's order"):
        print("expected:\n  " + "\n  ".join(expected) + "\nseen:\n  " + "\n  ".join(n for n, _ in again),
              file=sys.stderr)
    # The window as the stand-in names it; its client area may have settled since start-up.
    def window(args):
        return {key: value for key, value in (args[0] or {}).items() if key != "client"}
    parents = [window(args) for name, args in again if name == "Environment.CreateCoreWebView2Controller"]
    first_parent = next(window(args) for name, args in startup if name == "Environment.CreateCoreWebView2Controller")
    run.check(parents == [first_parent] and first_parent.get("title") == "ERP Tirvon+",
              f"the new controller is not on the main window: {parents}")
    scripts = [args[0] for name, args in again if name == "WebView.AddScriptToExecuteOnDocumentCreated"]
    run.check(scripts == run.scripts, "the new engine got other document-start scripts (or another key)")
    navigations = [args for name, args in again if name == "WebView.Navigate"]
    run.check(navigations == [[run.login_url]], f"the new engine went to {navigations}")


def check_messages_after(run: Run):
    key = message_key(run)
    if not run.check(key is not None, "no message key in the bridge's scripts"):
        return
    before = len(run.calls())
    call = json.dumps({"cmd": "open_it", "callback": 41, "error": 43, "__BRIDGE_KEY__": key})
    run.send(f"message\n{run.login_url}\n{call}")
    refusal = f"window._43(\"Scope not defined for window `main` and URL `{run.login_url}`. See "
    run.wait_for(lambda calls: any(name == "WebView.ExecuteScript" and refusal in args[0]
                                   for name, args in calls[before:]), "the new view's page answered")


def main() -> int:
    parser = argparse.ArgumentParser()
    for option in ("--wine-run", "--app", "--runtime", "--work", "--login-url", "--dialog-driver"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()

    run = Run(args, locale=ENGLISH_LOCALE)
    run.login_url = args.login_url
    try:
        calls = run.wait_for(lambda calls: any(name == "Controller.put_IsVisible" for name, _ in calls),
                             "the controller made visible")
        if calls is not None:
            startup = startup_calls(calls)
            run.scripts = [args[0] for name, args in startup if name == "WebView.AddScriptToExecuteOnDocumentCreated"]
            check_hanging(run, args.wine_run, args.dialog_driver)
            check_render(run)
            check_others(run)
            check_browser(run, startup)
            check_messages_after(run)
            lines = recovery_lines(run)
            expected = [
                f"The page process stopped responding at {run.login_url}; reloading it, as the user chose",
                f"The page process exited at {run.login_url}; reloading it",
                f"The page process exited at {run.login_url}; it ended again soon after the last failure, "
                f"so showing {FAILURE_PAGE}",
                f"The web engine's main process exited at {run.login_url}; started the web engine again at "
                f"{run.login_url}",
            ]
            run.check(lines == expected, f"diagnostic lines {lines}")
            run.check(run.process.poll() is None, f"the process ended ({run.process.poll()})")
    finally:
        status = run.finish()
    return status


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Runs the real program under Wine against the stand-in WebView2 run time.

app_with_standin_runtime.py --wine-run SCRIPT --app PROGRAM.exe --runtime FOLDER
                            --work FOLDER --login-url URL --loader-page FILE

The stand-in (standin/) is found through WEBVIEW2_BROWSER_EXECUTABLE_FOLDER,
as a fixed-version run time is. It journals every call the program makes
into it, one line "<Object>.<method> <JSON arguments>", and takes commands
from files the test drops into a folder. The run checks, in one process:

  start-up   the environment options, the user data folder, the controller
             on the main window, the settings in order, the scripts (channel
             script first), the local-origin filter and handler, bounds equal
             to the client area, focus, the navigation to the login URL and
             visibility last; the process keeps running
  requests   the local origin's root answers 200 with its headers and the
             loader page's bytes; a missing asset answers the loader page with
             one diagnostic line; requests outside the filter never reach it
  messages   texts posted by documents reach the host's handler; a call from
             the ERP page with the run's key is refused through the page's
             error callback, one without the key only gets a diagnostic line
  close      a page's window.close() ends the process with status 0, after
             the host has let go of the engine
"""
import argparse
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

WAIT_SECONDS = 120
LOCAL_ORIGIN = "https://tirvon.localhost"
ENGINE_ARGUMENTS = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"
# The language the test asks for through the locale Wine reads at start.
TEST_LOCALE = "pt_BR.UTF-8"
TEST_LANGUAGE = "pt-BR"


def windows_path(path: Path) -> str:
    """The path as Wine's Z: drive shows the Linux file system."""
    return "Z:" + str(path.resolve()).replace("/", "\\")


class Run:
    def __init__(self, args):
        self.work = Path(args.work)
        shutil.rmtree(self.work, ignore_errors=True)
        self.commands = self.work / "commands"
        self.commands.mkdir(parents=True)
        self.journal = self.work / "journal.txt"
        self.journal.touch()
        self.errors = self.work / "stderr.txt"
        self.failures = []
        self.sent = 0
        environment = dict(os.environ)
        environment.update(
            WINEDEBUG="-all",
            # Wine takes the user's UI language from here even where the
            # host lacks the locale (the shell then warns on standard error).
            LC_ALL=TEST_LOCALE,
            WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=windows_path(Path(args.runtime)),
            TIRVON_STANDIN_JOURNAL=windows_path(self.journal),
            TIRVON_STANDIN_COMMANDS=windows_path(self.commands),
        )
        self.error_file = open(self.errors, "wb")
        self.process = subprocess.Popen([args.wine_run, args.app], env=environment, stdout=subprocess.DEVNULL,
                                        stderr=self.error_file)

    def check(self, condition: bool, message: str) -> bool:
        if not condition:
            self.failures.append(message)
            print(f"FAILED: {message}", file=sys.stderr)
        return condition

    def calls(self):
        """The journal as (name, arguments) pairs, in order."""
        calls = []
        # The last piece may be a line the stand-in is still writing.
        for line in self.journal.read_bytes().decode("utf-8", "replace").split("\n")[:-1]:
            name, _, arguments = line.partition(" ")
            calls.append((name, json.loads(arguments)))
        return calls

    def wait_for(self, predicate, what: str):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            calls = self.calls()
            if predicate(calls):
                return calls
            if self.process.poll() is not None:
                break
            time.sleep(0.1)
        self.check(False, f"{what}: not seen (status {self.process.poll()})")
        return None

    def send(self, text: str):
        """Drops one command for the stand-in; returns the journal lines it caused."""
        self.sent += 1
        name = f"{self.sent:04d}.cmd"
        temporary = self.commands / f"{self.sent:04d}.tmp"
        temporary.write_bytes(text.encode("utf-8"))
        temporary.rename(self.commands / name)
        calls = self.wait_for(lambda calls: ("Command.done", [name]) in calls, f"command {name} ({text.splitlines()[0]})")
        if calls is None:
            return []
        start = calls.index(("Command", [name, text.splitlines()[0]]))
        return calls[start + 1:calls.index(("Command.done", [name]))]

    def error_text(self) -> str:
        return self.errors.read_text("utf-8", "replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.error_file.close()


def response_of(calls):
    responses = [arguments[0] for name, arguments in calls if name == "Engine.response"]
    return responses[0] if len(responses) == 1 else "missing"


def header_map(header_lines: str):
    headers = {}
    for line in header_lines.split("\r\n"):
        name, _, value = line.partition(": ")
        headers[name.lower()] = value
    return headers


def check_startup(run: Run, calls, login_url: str):
    first_visible = next(i for i, (name, _) in enumerate(calls) if name == "Controller.put_IsVisible")
    startup = calls[:first_visible + 1]
    names = [name for name, _ in startup]
    arguments = {}
    for name, args in startup:
        arguments.setdefault(name, []).append(args)
    scripts = [args[0] for name, args in startup if name == "WebView.AddScriptToExecuteOnDocumentCreated"]
    run.scripts = scripts

    expected = ["CreateWebViewEnvironmentWithOptionsInternal", "Environment.CreateCoreWebView2Controller",
                "Controller.put_Bounds", "Controller.get_CoreWebView2", "WebView.get_Settings",
                "Settings.put_IsStatusBarEnabled", "Settings.put_AreDefaultContextMenusEnabled",
                "Settings.put_IsZoomControlEnabled", "Settings.put_AreDevToolsEnabled", "Settings.QueryInterface",
                "Settings.put_IsPinchZoomEnabled", "WebView.add_WindowCloseRequested"]
    expected += ["WebView.AddScriptToExecuteOnDocumentCreated"] * max(1, len(scripts))
    expected += ["WebView.add_WebMessageReceived", "WebView.AddWebResourceRequestedFilter",
                 "WebView.add_WebResourceRequested", "Controller.put_Bounds", "Controller.MoveFocus",
                 "WebView.Navigate", "Controller.put_IsVisible"]
    if not run.check(names == expected, "the start-up calls differ from the host's order"):
        print("expected:\n  " + "\n  ".join(expected) + "\nseen:\n  " + "\n  ".join(names), file=sys.stderr)
        return

    check_running, runtime_type, user_data_folder, options = arguments["CreateWebViewEnvironmentWithOptionsInternal"][0]
    run.check(runtime_type == 1, f"runtime type {runtime_type}, expected 1 (a fixed-version folder)")
    run.check(re.fullmatch(r"C:\\users\\[^\\]+\\AppData\\Local\\com\.erp-tirvonplus\.app", user_data_folder or "")
              is not None, f"user data folder {user_data_folder!r} is not the identifier under the local app-data folder")
    run.check(options["additional_browser_arguments"] == ENGINE_ARGUMENTS,
              f"engine arguments {options['additional_browser_arguments']!r}")
    run.check(options["language"] == TEST_LANGUAGE,
              f"language {options['language']!r}, expected {TEST_LANGUAGE!r} from the locale {TEST_LOCALE}")

    parent = arguments["Environment.CreateCoreWebView2Controller"][0][0]
    run.check(parent is not None and parent["top_level"] and parent["class"] == "Window Class"
              and parent["title"] == "ERP Tirvon+", f"the controller's parent is not the main window: {parent}")
    for bounds, client in arguments["Controller.put_Bounds"]:
        run.check(bounds == client and bounds[2] > 0 and bounds[3] > 0,
                  f"bounds {bounds} differ from the client area {client}")

    settings = [(name.split(".put_")[-1], args[0]) for name, args in startup
                if name.startswith("Settings.put_")]
    run.check(settings == [("IsStatusBarEnabled", False), ("AreDefaultContextMenusEnabled", True),
                           ("IsZoomControlEnabled", False), ("AreDevToolsEnabled", False),
                           ("IsPinchZoomEnabled", False)], f"settings {settings}")
    run.check(arguments["Settings.QueryInterface"] == [["ICoreWebView2Settings5"]],
              f"settings interfaces asked for: {arguments['Settings.QueryInterface']}")

    channel = scripts[0] if scripts else ""
    run.check(len(channel) == 365 and channel.startswith("Object.defineProperty(window, 'ipc'")
              and "window.chrome.webview.postMessage(text)" in channel
              and "'__WEBVIEW_LEFT_MOUSE_DOWN__'" in channel and "'__WEBVIEW_MOUSE_MOVE__'" in channel,
              f"the first script is not the channel script: {channel!r}")
    run.check(arguments["WebView.AddWebResourceRequestedFilter"] == [[LOCAL_ORIGIN + "/*", 0]],
              f"filter {arguments['WebView.AddWebResourceRequestedFilter']}")
    run.check(arguments["Controller.MoveFocus"] == [[0]], "focus not moved into the page programmatically")
    run.check(arguments["WebView.Navigate"] == [[login_url]], f"navigation {arguments['WebView.Navigate']}")
    run.check(arguments["Controller.put_IsVisible"] == [[True]], "the controller was not made visible")


def check_requests(run: Run, loader_page: bytes):
    root = run.send(f"request\n{LOCAL_ORIGIN}/\nGET\nAccept: text/html")
    response = response_of(root)
    if run.check(isinstance(response, dict), f"no response for the local origin's root: {root}"):
        headers = header_map(response["headers"])
        run.check(response["status"] == 200 and response["reason"] == "OK",
                  f"status {response['status']} {response['reason']!r}")
        run.check(headers.get("content-type") == "text/html", f"headers {response['headers']!r}")
        run.check(headers.get("access-control-allow-origin") == run.window_origin, f"headers {response['headers']!r}")
        run.check(base64.b64decode(response["body"]) == loader_page, "the body is not the loader page")
    run.check(not any(line.startswith("Asset ") for line in run.error_text().splitlines()),
              "the root request wrote a diagnostic line")

    missing = response_of(run.send(f"request\n{LOCAL_ORIGIN}/reports/missing?x=1"))
    if run.check(isinstance(missing, dict), "no response for a missing asset"):
        run.check(missing["status"] == 200 and base64.b64decode(missing["body"]) == loader_page,
                  "a missing asset is not answered with the loader page")
    diagnostics = [line for line in run.error_text().splitlines() if line.startswith("Asset ")]
    run.check(diagnostics == ["Asset `reports/missing` not found; fallback to reports/missing.html"],
              f"diagnostic lines {diagnostics}")

    # Outside the filter the host's handler never runs: another scheme, the
    # ERP itself, and other hosts under the local origin's label.
    for url in ("http://tirvon.localhost/", run.window_origin + "/login", "https://tirvon.example.com/",
                "https://tirvon.localhost.example.com/"):
        calls = run.send(f"request\n{url}")
        run.check(response_of(calls) is None and not any(name.startswith("WebResourceRequest") for name, _ in calls),
                  f"{url} reached the host's handler")


def check_messages(run: Run):
    for text in ("__WEBVIEW_MOUSE_MOVE__", "__WEBVIEW_LEFT_MOUSE_DOWN__", '{"cmd":"anything"}'):
        calls = run.send(f"message\n{run.window_origin}/login\n{text}")
        run.check(("Engine.handler-returned", ["0x00000000"]) in calls, f"the host did not take {text!r}: {calls}")

    # The bridge's key, as its scripts carry it into every document.
    main_script = next((script for script in getattr(run, "scripts", []) if "'__BRIDGE_IPC__'" in script), "")
    found = re.search(r'const key = ("(?:[^"\\]|\\.)*");', main_script)
    if not run.check(found is not None, "no message key in the bridge's scripts"):
        return
    key = json.loads(found.group(1))
    without_key = json.dumps({"cmd": "open_it", "callback": 5, "error": 6})
    run.send(f"message\n{run.login_url}\n{without_key}")
    call = json.dumps({"cmd": "open_it", "callback": 7, "error": 9, "__BRIDGE_KEY__": key})
    run.send(f"message\n{run.login_url}\n{call}")
    # Replies run on a later turn of the window's loop.
    refusal = f"window._9(\"Scope not defined for window `main` and URL `{run.login_url}`. See "
    calls = run.wait_for(lambda calls: any(name == "WebView.ExecuteScript" and refusal in args[0]
                                           for name, args in calls), "the refusal evaluated in the page")
    if calls is not None:
        # Window events (a resize while the window settles) reach the page
        # as delivery scripts of their own; only the bridge's answers count here.
        scripts = [args[0] for name, args in calls
                   if name == "WebView.ExecuteScript" and "dispatch({ event:" not in args[0]]
        run.check(not any("window._5(" in script or "window._6(" in script for script in scripts),
                  f"the message without the key was answered: {scripts}")
        # Replies keep their order, so everything the bridge answered is in by
        # now: the JSON error for the text without callbacks and the refusal.
        # A host mouse text that had reached the bridge would add a JSON error.
        run.check(len(scripts) == 2 and "JSON error" in scripts[0],
                  f"the page got other scripts than the JSON error and the refusal: {scripts}")
        run.check(any("carries no message key" in line for line in run.error_text().splitlines()),
                  "no diagnostic line for the message without the key")
        run.check(key not in run.error_text(), "the key appeared on standard error")


def check_close(run: Run):
    calls = run.send("close")
    run.check(("Engine.handler-returned", ["0x00000000"]) in calls, f"the close request was not taken: {calls}")
    try:
        status = run.process.wait(timeout=WAIT_SECONDS)
    except subprocess.TimeoutExpired:
        run.check(False, "the process did not end after the page's close request")
        return
    run.check(status == 0, f"exit status {status} after the close request, expected 0")
    after = [name for name, _ in run.calls()]
    after = after[after.index("Engine.WindowCloseRequested"):]
    run.check("Controller.Close" in after, "the controller was not closed before the process ended")


def main() -> int:
    parser = argparse.ArgumentParser()
    for option in ("--wine-run", "--app", "--runtime", "--work", "--login-url", "--loader-page"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    loader_page = Path(args.loader_page).read_bytes()

    run = Run(args)
    run.window_origin = re.match(r"^https?://[^/]+", args.login_url).group(0)
    run.login_url = args.login_url
    try:
        calls = run.wait_for(lambda calls: any(name == "Controller.put_IsVisible" for name, _ in calls),
                             "the controller made visible")
        if calls is not None:
            check_startup(run, calls, args.login_url)
            time.sleep(1)
            if run.check(run.process.poll() is None, f"the process ended after start-up ({run.process.poll()})"):
                check_requests(run, loader_page)
                check_messages(run)
                check_close(run)
    finally:
        run.stop()
        print("journal:\n" + run.journal.read_text("utf-8")[:20000])
        print("standard error:\n" + run.error_text())
    return 1 if run.failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Runs the real program under Wine against the stand-in WebView2 run time.

app_with_standin_runtime.py --wine-run SCRIPT --app PROGRAM.exe --runtime FOLDER
                            --work FOLDER --login-url URL --loader-page FILE
                            --dialog-driver DRIVER.exe --recorder RECORDER.exe

The stand-in (standin/) is found through WEBVIEW2_BROWSER_EXECUTABLE_FOLDER,
as a fixed-version run time is. It journals every call the program makes
into it, one line "<Object>.<method> <JSON arguments>", and takes commands
from files the test drops into a folder. The run checks, in one process:

  start-up   the environment options, the user data folder, the controller
             on the main window, the settings in order, the scripts (channel
             script first, the bridge's naming the local origin as the only
             documents it answers), the local-origin filter and handler,
             bounds equal to the client area, focus, the navigation to the
             login URL and visibility last; the process keeps running
  requests   the local origin's root answers 200 with its headers and the
             loader page's bytes; a missing asset answers the loader page with
             one diagnostic line; requests outside the filter never reach it
  messages   texts posted by documents reach the host's handler; a call from
             the ERP page with the run's key is refused through the page's
             error callback, one without the key only gets a diagnostic line
  senders    a message is judged by the document the engine names as its
             sender, not by the document the view shows: the ERP page's
             call arriving while the local page is on show is refused, a
             local page's call arriving while the ERP page is on show is
             answered
  flood      the ERP page posts 40000 texts without the key and 200 longer
             than any message in a row: a few lines on standard error, the
             long ones dropped unread, and the next call answered; once the
             program has ended, every dropped text has been told of
  services   a page of the local origin asks questions (answered by the
             dialog driver: Yes, No, Escape, close, first and second label),
             opens an https URL (reaching the recording program registered
             for https in the prefix, put back afterwards; refusals for URLs
             outside the shell-open scope) and shows a notification (null at
             once; Wine has no toast service, and nothing may crash)
  close      a page's window.close() ends the process with status 0, after
             the host has let go of the engine
  engine's   over the whole run, the host never takes over new windows,
  own        script dialogs or permission requests, and leaves the engine's
             default script dialogs on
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

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from wine_paths import windows_path  # noqa: E402

WAIT_SECONDS = 120
LOCAL_ORIGIN = "https://tirvon.localhost"
ENGINE_ARGUMENTS = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"
# The language the test asks for through the locale Wine reads at start.
TEST_LOCALE = "pt_BR.UTF-8"
TEST_LANGUAGE = "pt-BR"


class Run:
    def __init__(self, args, locale=TEST_LOCALE):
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
            LC_ALL=locale,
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

    def end_status(self, what: str):
        """The program's exit status once it ends, or None (a failure named `what`) if it does not in time."""
        try:
            return self.process.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            self.check(False, what)
            return None

    def error_text(self) -> str:
        return self.errors.read_text("utf-8", "replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.error_file.close()

    def finish(self) -> int:
        """Stops the program and prints the end of its journal and its standard
        error for the test's log; the run's exit status."""
        self.stop()
        print("journal:\n" + self.journal.read_text("utf-8")[-20000:])
        print("standard error:\n" + self.error_text())
        return 1 if self.failures else 0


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
                "Settings.put_IsPinchZoomEnabled", "WebView.add_WindowCloseRequested", "WebView.add_ProcessFailed"]
    expected += ["WebView.AddScriptToExecuteOnDocumentCreated"] * max(1, len(scripts))
    expected += ["WebView.add_WebMessageReceived", "WebView.AddWebResourceRequestedFilter",
                 "WebView.add_WebResourceRequested", "WebView.add_NavigationStarting",
                 "WebView.add_NavigationCompleted", "Controller.add_AcceleratorKeyPressed",
                 "WebView.add_ContainsFullScreenElementChanged", "Controller.put_Bounds",
                 "Controller.MoveFocus",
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
    run.check(channel.startswith("(() => {\n  const channel = window.chrome.webview;\n")
              and "Object.defineProperty(window, 'ipc'" in channel
              and "'__WEBVIEW_LEFT_MOUSE_DOWN__'" in channel and "'__WEBVIEW_MOUSE_MOVE__'" in channel,
              f"the first script is not the channel script: {channel!r}")
    # The bridge takes the page behaviours over only where it answers: the
    # local origin; this application names no remote scope.
    bridge = next((script for script in scripts if "'__BRIDGE_IPC__'" in script), "")
    run.check(f'const localOrigin = "{LOCAL_ORIGIN}";' in bridge and "const remoteOrigins = [];" in bridge,
              "the bridge's scripts do not name the local origin alone as the documents it answers")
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


def message_key(run: Run):
    """The bridge's key, as its scripts carry it into every document."""
    main_script = next((script for script in getattr(run, "scripts", []) if "'__BRIDGE_IPC__'" in script), "")
    found = re.search(r'const key = ("(?:[^"\\]|\\.)*");', main_script)
    return json.loads(found.group(1)) if found else None


def check_messages(run: Run):
    for text in ("__WEBVIEW_MOUSE_MOVE__", "__WEBVIEW_LEFT_MOUSE_DOWN__", '{"cmd":"anything"}'):
        calls = run.send(f"message\n{run.window_origin}/login\n{text}")
        run.check(("Engine.handler-returned", ["0x00000000"]) in calls, f"the host did not take {text!r}: {calls}")

    key = message_key(run)
    if not run.check(key is not None, "no message key in the bridge's scripts"):
        return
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


def module_call(run: Run, callback: int, module: str, message) -> None:
    """Posts a module call from a document of the local origin."""
    text = json.dumps({"cmd": "__module", "callback": callback, "error": callback + 1,
                       "__BRIDGE_KEY__": run.key, "__bridgeModule": module, "message": message})
    run.send(f"message\n{LOCAL_ORIGIN}/\n{text}")


def module_answer(run: Run, callback: int):
    """("ok" or "error", the JSON value) the page's callback was called with."""
    markers = ((f"window._{callback}(", "ok"), (f"window._{callback + 1}(", "error"))

    def found(calls):
        for name, args in calls:
            if name != "WebView.ExecuteScript":
                continue
            for marker, kind in markers:
                at = args[0].find(marker)
                if at >= 0:
                    start = at + len(marker)
                    return kind, json.loads(args[0][start:args[0].index("); }", start)])
        return None

    calls = run.wait_for(lambda calls: found(calls) is not None, f"the answer to call {callback}")
    return found(calls) if calls is not None else ("none", None)


def run_in_wine(run: Run, wine_run: str, *arguments):
    """(status, standard output) of a Windows program run beside the program.

    Output goes to files, not pipes: Wine processes that outlive the program
    (while the application keeps running) inherit its handles, and reading
    a pipe to its end would wait for them."""
    out, err = run.work / "wine.out", run.work / "wine.err"
    with open(out, "wb") as out_file, open(err, "wb") as err_file:
        status = subprocess.run([wine_run, *arguments], stdin=subprocess.DEVNULL, stdout=out_file, stderr=err_file,
                                timeout=WAIT_SECONDS).returncode
    return status, out.read_text("utf-8", "replace")


def check_services(run: Run, wine_run: str, dialog_driver: str, recorder: str):
    run.key = message_key(run)
    if not run.check(run.key is not None, "no message key in the bridge's scripts"):
        return
    callback = 1000

    # Each question is answered by the driver, run beside the program as a
    # user would act; the task dialog is found by its caption.
    questions = [
        ({"message": "Fechar o caixa?", "title": "Caixa 1", "type": "WARNING"}, ["--press", "6"], True, "warning"),
        ({"message": "Apagar?", "title": "Caixa 2", "type": "error"}, ["--press", "7"], False, "error"),
        ({"message": "Sair?", "title": "Caixa 3", "type": "question"}, ["--escape"], False, "information"),
        ({"message": "Imprimir?", "title": "Caixa 4"}, ["--close"], False, "information"),
        ({"message": "Enviar?", "title": "Caixa 5", "buttonLabels": ["Enviar", "Depois"]}, ["--press", "1000"], True,
         "information"),
        ({"message": "Baixar?", "title": "Caixa 6", "buttonLabels": ["Baixar", "Cancelar"]}, ["--press", "1001"],
         False, "information"),
    ]
    for arguments, answer, accepted, icon in questions:
        callback += 2
        module_call(run, callback, "Dialog", {"cmd": "askDialog", **arguments})
        status, output = run_in_wine(run, wine_run, dialog_driver, "--title", arguments["title"], *answer)
        shown = [line for line in output.splitlines() if line.startswith("{")]
        seen = json.loads(shown[-1]) if shown else None
        if not run.check(status == 0 and isinstance(seen, dict),
                         f"{arguments['title']}: the driver found no dialog ({status}: {output!r})"):
            continue
        labels = arguments.get("buttonLabels")
        buttons = sorted(button["id"] for button in seen["buttons"])
        run.check(seen["owner"] == "ERP Tirvon+" and seen["content"] == arguments["message"] and seen["icon"] == icon
                  and buttons == ([1000, 1001] if labels else [6, 7]),
                  f"{arguments['title']}: the dialog showed {seen}")
        if labels:
            run.check(sorted(button["text"] for button in seen["buttons"]) == sorted(labels),
                      f"{arguments['title']}: labels {seen['buttons']}")
        got = module_answer(run, callback)
        run.check(got == ("ok", accepted), f"{arguments['title']}: answered {got}, expected {accepted}")

    # The prefix's https handler is the recorder for the shell-open cases.
    handler = Path(run.work) / "https-handler"
    handler.mkdir()
    shutil.copy(recorder, handler / "record_command_line.exe")
    saved = handler / "https.reg"
    key = "HKCR\\https\\shell\\open\\command"
    exported, _ = run_in_wine(run, wine_run, "reg", "export", key, windows_path(saved), "/y")
    run_in_wine(run, wine_run, "reg", "add", key, "/ve", "/d",
                f'"{windows_path(handler / "record_command_line.exe")}" "%1"', "/f")
    try:
        url = "https://erp.example.com/ajuda?tema=notas&x=1#fim"
        outside = ("shell error: failed to open: Scoped command argument at position 0 was found, but failed regex "
                   "validation ^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+")
        cases = [({"path": url}, ("ok", None)), ({"path": "file:///C:/windows/win.ini"}, ("error", outside)),
                 ({"path": "javascript:alert(1)"}, ("error", outside)), ({"path": "https://"}, ("error", outside)),
                 ({"path": url, "with": "cmd"}, ("error", "unknown program name: cmd"))]
        for arguments, expected in cases:
            callback += 2
            module_call(run, callback, "Shell", {"cmd": "open", **arguments})
            got = module_answer(run, callback)
            run.check(got == expected, f"shell open {arguments}: answered {got}, expected {expected}")
        record = handler / "record_command_line.exe.cmdline.txt"
        deadline = time.monotonic() + 20
        while not record.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        recorded = record.read_text("utf-8", "replace") if record.exists() else ""
        run.check(recorded.endswith(f'"{url}"'), f"the https handler was started with {recorded!r}")
    finally:
        if exported == 0:
            run_in_wine(run, wine_run, "reg", "import", windows_path(saved))
        else:
            run_in_wine(run, wine_run, "reg", "delete", key, "/ve", "/f")

    callback += 2
    module_call(run, callback, "Notification", {"cmd": "notification", "options": {
        "title": "Nota emitida", "body": "NF 1234", "icon": "C:\\icon.png", "sound": "Default"}})
    got = module_answer(run, callback)
    run.check(got == ("ok", None), f"the notification answered {got}")
    time.sleep(1)
    run.check(run.process.poll() is None, f"the process ended after the notification ({run.process.poll()})")


def check_senders(run: Run):
    run.key = message_key(run)
    if not run.check(run.key is not None, "no message key in the bridge's scripts"):
        return
    callback = 3000
    version = {"cmd": "__module", "__BRIDGE_KEY__": run.key, "__bridgeModule": "App",
               "message": {"cmd": "getAppVersion"}}
    # The local page is on show; the ERP page it replaced still posts.
    run.send(f"message\n{LOCAL_ORIGIN}/\n__WEBVIEW_MOUSE_MOVE__")
    late = run.send(f"message-from\n{run.login_url}\n" + json.dumps({**version, "callback": callback,
                                                                      "error": callback + 1}))
    refusal = f"Scope not defined for window `main` and URL `{run.login_url}`. See "
    got = module_answer(run, callback)
    run.check(got[0] == "error" and isinstance(got[1], str) and got[1].startswith(refusal),
              f"the ERP page's call made while the local page was on show got {got}")
    # And the other way round: the local page's last call, the ERP page on show.
    callback += 2
    run.send(f"message\n{run.login_url}\n__WEBVIEW_MOUSE_MOVE__")
    stale = run.send(f"message-from\n{LOCAL_ORIGIN}/\n" + json.dumps({**version, "callback": callback,
                                                                        "error": callback + 1}))
    got = module_answer(run, callback)
    run.check(got == ("ok", "1.0.3"), f"the local page's call made while the ERP page was on show got {got}")
    for calls in (late, stale):
        names = [name for name, _ in calls]
        run.check("WebMessageReceivedEventArgs.get_Source" in names and "WebView.get_Source" not in names,
                  f"the host did not take the sender from the message: {names}")


def check_flood(run: Run):
    """A page posting in a loop: what goes past the bound is dropped unread, a few lines tell of it, and the next
    call is answered."""
    without_key = json.dumps({"cmd": "flood", "callback": 1, "error": 2})
    before = len(run.error_text().splitlines())
    run.flood_small = 40000
    run.flood_long = 200
    calls = run.send(f"flood\n{run.login_url}\n{run.flood_small}\n{without_key}")
    run.check(("Engine.flood", [run.login_url, run.flood_small, len(without_key)]) in calls,
              f"the stand-in did not flood: {calls}")
    run.send(f"flood\n{run.login_url}\n{run.flood_long}\n" + "x" * ((1 << 20) + 1))
    # Each text without the key that reached the bridge wrote a line of its own.
    lines = run.error_text().splitlines()[before:]
    run.check(0 < len(lines) <= 6, f"the flood wrote {len(lines)} lines: {lines[:10]}")
    run.key = message_key(run)
    callback = 4000
    module_call(run, callback, "App", {"cmd": "getAppVersion"})
    got = module_answer(run, callback)
    run.check(got == ("ok", "1.0.3"), f"the call after the flood got {got}")


def check_flood_told(run: Run):
    """Once the program has ended, every dropped text is told."""
    if not hasattr(run, "flood_small"):
        return
    dropped_long = dropped_fast = bridge = 0
    for line in run.error_text().splitlines():
        found = re.match(r"web view: dropped \d+ page messages? unread \((\d+) longer .*, (\d+) beyond ", line)
        if found:
            dropped_long += int(found.group(1))
            dropped_fast += int(found.group(2))
        found = re.match(r"bridge: dropped (a|\d+) messages? from window `main` that carr(y|ies) no message key", line)
        if found:
            bridge += 1 if found.group(1) == "a" else int(found.group(1))
    run.check(dropped_long == run.flood_long, f"{dropped_long} long texts told as dropped of {run.flood_long}")
    run.check(dropped_fast > 0, "the flood never went past the rate")
    # The texts before the flood that carried no key were told too.
    run.check(bridge + dropped_fast >= run.flood_small and bridge + dropped_fast <= run.flood_small + 2,
              f"{bridge} read and {dropped_fast} dropped of {run.flood_small} texts without the key")


def check_close(run: Run):
    calls = run.send("close")
    run.check(("Engine.handler-returned", ["0x00000000"]) in calls, f"the close request was not taken: {calls}")
    status = run.end_status("the process did not end after the page's close request")
    if status is None:
        return
    run.check(status == 0, f"exit status {status} after the close request, expected 0")
    after = [name for name, _ in run.calls()]
    after = after[after.index("Engine.WindowCloseRequested"):]
    run.check("Controller.Close" in after, "the controller was not closed before the process ended")


def check_left_to_engine(run: Run):
    # New windows, alert/confirm/prompt and permission prompts of the ERP
    # pages are the engine's: a handler of the host's would take them over
    # in documents whose bridge calls are all refused.
    taken = [name for name, _ in run.calls()
             if name in ("WebView.add_NewWindowRequested", "WebView.add_ScriptDialogOpening",
                         "WebView.add_PermissionRequested", "Settings.put_AreDefaultScriptDialogsEnabled")]
    run.check(taken == [], f"the host took over what the engine does itself: {taken}")


def main() -> int:
    parser = argparse.ArgumentParser()
    for option in ("--wine-run", "--app", "--runtime", "--work", "--login-url", "--loader-page", "--dialog-driver",
                   "--recorder"):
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
                check_services(run, args.wine_run, args.dialog_driver, args.recorder)
                check_senders(run)
                check_flood(run)
                check_close(run)
                check_flood_told(run)
                check_left_to_engine(run)
    finally:
        status = run.finish()
    return status


if __name__ == "__main__":
    sys.exit(main())

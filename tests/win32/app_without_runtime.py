#!/usr/bin/env python3
"""Runs the real program under Wine, where no WebView2 run time exists.

app_without_runtime.py --wine-run SCRIPT --app PROGRAM.exe

Twice: with Wine's diagnostics off, the program must end with status 101
and its standard error must begin with the statement that it failed while
running, naming the web-view creation error; with WINEDEBUG=+debugstr, the
loader's missing-run-time line must have reached the debugger output.
"""
import argparse
import os
import subprocess
import sys

FATAL_PREFIX = "ERP Tirvon+ failed while running: "
MISSING_RUNTIME = "WebView2: Failed to find an installed WebView2 runtime or non-stable Microsoft Edge installation."


def run(wine_run: str, app: str, winedebug: str) -> subprocess.CompletedProcess:
    environment = dict(os.environ, WINEDEBUG=winedebug)
    # No run time named by the environment either: the registry search must fail.
    environment.pop("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", None)
    return subprocess.run([wine_run, app], env=environment, capture_output=True, timeout=240)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--app", required=True)
    args = parser.parse_args()
    failures = []

    quiet = run(args.wine_run, args.app, "-all")
    errors = quiet.stderr.decode("utf-8", "replace")
    print(f"status {quiet.returncode}; standard error:\n{errors}")
    if quiet.returncode != 101:
        failures.append(f"exit status {quiet.returncode}, expected 101")
    if not errors.startswith(FATAL_PREFIX):
        failures.append("standard error does not begin with the fatal statement")
    first_line = errors.splitlines()[0] if errors else ""
    if "WebViewCreation" not in first_line:
        failures.append("the fatal line does not name the web-view creation error")

    traced = run(args.wine_run, args.app, "+debugstr")
    trace = traced.stderr.decode("utf-8", "replace")
    if traced.returncode != 101:
        failures.append(f"exit status {traced.returncode} with debugstr tracing, expected 101")
    lines = [line for line in trace.splitlines() if MISSING_RUNTIME in line]
    print("debugger output:\n" + "\n".join(lines))
    if not lines:
        failures.append("the missing-run-time line did not reach the debugger output")
    elif not any(MISSING_RUNTIME + "\\n" in line for line in lines):
        failures.append("the missing-run-time line does not end with a line break")

    for failure in failures:
        print(f"FAILED: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

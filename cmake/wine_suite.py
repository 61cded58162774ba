#!/usr/bin/env python3
"""Runs a Windows GoogleTest program once under Wine and lets each of its
cases be judged on its own from that one run (see ListTestCases.cmake).

  wine_suite.py run  --output FOLDER -- [launcher...] wine-run program.exe
  wine_suite.py case --output FOLDER Suite.Case

`run` starts the program with its JSON report in FOLDER, keeps what it
printed (output.txt) and what Wine's error channel said (wine-errors.txt),
and succeeds when the report was written, whatever the cases' outcome.
`case` reads the report and fails exactly when that case failed, printing
the case's own part of the output.

A Wine start can fail before the program runs (the loader or the server
connection gives up); that is not a test's outcome, so it is said as such
and tried once more. A program that ran and failed is never run again.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

# Wine's errors go to a file of their own; its fixme lines are many and say
# nothing about a failure.
WINE_DEBUG = "err+all,fixme-all"
RUN_TIMEOUT_SECONDS = 1200
TAIL_LINES = 60


def windows_path(path: Path) -> str:
    return "Z:" + str(path.resolve()).replace("/", "\\")


def tail(path: Path, lines: int = TAIL_LINES) -> str:
    if not path.exists():
        return "(nothing)\n"
    text = path.read_text(errors="replace").splitlines()
    shown = text[-lines:]
    prefix = f"(last {lines} of {len(text)} lines)\n" if len(text) > lines else ""
    return prefix + "".join(line + "\n" for line in shown) if shown else "(nothing)\n"


def reached_program(output: Path) -> bool:
    """GoogleTest's main prints before any case runs; a start that never got
    that far printed nothing at all."""
    return output.exists() and output.stat().st_size > 0


def start(command: list, folder: Path) -> int:
    report = folder / "report.json"
    output = folder / "output.txt"
    errors = folder / "wine-errors.txt"
    for stale in (report, output, errors):
        stale.unlink(missing_ok=True)
    environment = dict(os.environ, WINEDEBUG=WINE_DEBUG)
    with output.open("wb") as out, errors.open("wb") as err:
        try:
            result = subprocess.run(command + [f"--gtest_output=json:{windows_path(report)}"],
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                    env=environment, timeout=RUN_TIMEOUT_SECONDS)
            return result.returncode
        except subprocess.TimeoutExpired:
            err.write(f"wine_suite: stopped after {RUN_TIMEOUT_SECONDS} s\n".encode())
            return -1


def run(options) -> int:
    folder = Path(options.output)
    folder.mkdir(parents=True, exist_ok=True)
    command = options.command[1:] if options.command[:1] == ["--"] else options.command
    status = start(command, folder)
    if not reached_program(folder / "output.txt"):
        print(f"wine_suite: the Wine start failed before {Path(command[-1]).name} ran "
              f"(status {status}); Wine's errors:\n{tail(folder / 'wine-errors.txt')}"
              "wine_suite: starting it once more, since no case ran")
        shutil.copyfile(folder / "wine-errors.txt", folder / "wine-errors-first-start.txt")
        status = start(command, folder)

    sys.stdout.write((folder / "output.txt").read_text(errors="replace"))
    if (folder / "report.json").exists():
        return 0
    last_case = None
    for line in (folder / "output.txt").read_text(errors="replace").splitlines():
        if line.startswith("[ RUN      ] "):
            last_case = line[len("[ RUN      ] "):].strip()
    during = f" during {last_case}" if last_case else " before any case ran"
    print(f"wine_suite: {Path(command[-1]).name} ended with status {status}{during}, without its report")
    print(f"wine_suite: Wine's errors:\n{tail(folder / 'wine-errors.txt')}", end="")
    return 1


def case_output(output: Path, name: str) -> str:
    """The lines from the case's start to its result."""
    lines = output.read_text(errors="replace").splitlines() if output.exists() else []
    chosen, inside = [], False
    for line in lines:
        if line.startswith("[ RUN      ] ") and line[13:].strip() == name:
            inside = True
        if inside:
            chosen.append(line)
            if line.startswith(("[       OK ] ", "[  FAILED  ] ", "[  SKIPPED ] ")) and line[13:].split(" (")[0] == name:
                break
    return "".join(line + "\n" for line in chosen)


def judge(options) -> int:
    folder = Path(options.output)
    suite, _, test = options.name.partition(".")
    try:
        report = json.loads((folder / "report.json").read_text(encoding="utf-8", errors="replace"))
    except (OSError, ValueError) as error:
        print(f"wine_suite: no usable report of the program's run in {folder}: {error}")
        return 1
    for group in report.get("testsuites", []):
        if group.get("name") != suite:
            continue
        for entry in group.get("testsuite", []):
            if entry.get("name") != test:
                continue
            sys.stdout.write(case_output(folder / "output.txt", options.name))
            if entry.get("result") == "SKIPPED":
                print("[  SKIPPED ]")
                return 0
            failures = entry.get("failures", [])
            if failures:
                for failure in failures:
                    print(failure.get("failure", "(failure without text)"))
                print(f"wine_suite: Wine's errors during the run:\n{tail(folder / 'wine-errors.txt')}", end="")
                return 1
            if entry.get("result") not in ("COMPLETED", None) or entry.get("status") != "RUN":
                print(f"wine_suite: {options.name} did not run (result {entry.get('result')}, "
                      f"status {entry.get('status')})")
                return 1
            return 0
    print(f"wine_suite: {options.name} is not in the report of the program's run")
    return 1


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    actions = parser.add_subparsers(dest="action", required=True)
    run_parser = actions.add_parser("run")
    run_parser.add_argument("--output", required=True)
    run_parser.add_argument("command", nargs=argparse.REMAINDER)
    case_parser = actions.add_parser("case")
    case_parser.add_argument("--output", required=True)
    case_parser.add_argument("name")
    options = parser.parse_args()
    return run(options) if options.action == "run" else judge(options)


if __name__ == "__main__":
    sys.exit(main())

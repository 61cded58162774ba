#!/usr/bin/env python3
"""Runs a Windows GoogleTest program once under Wine and writes each of its
cases' outcome to a file of its own, from which the case's CTest entry is
judged (see ListTestCases.cmake):

  wine_suite.py --output FOLDER -- [launcher...] wine-run program.exe

The program runs with its JSON report in FOLDER; what it printed goes to
output.txt and what Wine's error channel said to wine-errors.txt. Then
FOLDER/cases/<Suite.Case>.txt holds the case's own part of the output, its
failures and a last line "wine_suite: passed" or "wine_suite: failed" (or
GoogleTest's skip mark). The run succeeds when the report was written,
whatever the cases' outcome.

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
# The longest program runs about half a minute under Wine. One that is still
# running after this has hung: it is stopped and the case it was in is named,
# so a hang ends as a failure within minutes (the CTest entry allows a minute
# more, see ListTestCases.cmake).
RUN_TIMEOUT_SECONDS = 300
TAIL_LINES = 60
TIMED_OUT = None  # the status start() gives for a program it had to stop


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
    shutil.rmtree(folder / "cases", ignore_errors=True)
    environment = dict(os.environ, WINEDEBUG=WINE_DEBUG)
    with output.open("wb") as out, errors.open("wb") as err:
        try:
            result = subprocess.run(command + [f"--gtest_output=json:{windows_path(report)}"],
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                    env=environment, timeout=RUN_TIMEOUT_SECONDS)
            return result.returncode
        except subprocess.TimeoutExpired:
            err.write(f"wine_suite: stopped after {RUN_TIMEOUT_SECONDS} s\n".encode())
            return TIMED_OUT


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
        return write_cases(folder)
    last_case = None
    for line in (folder / "output.txt").read_text(errors="replace").splitlines():
        if line.startswith("[ RUN      ] "):
            last_case = line[len("[ RUN      ] "):].strip()
    during = f" during {last_case}" if last_case else " before any case ran"
    if status is TIMED_OUT:
        print(f"wine_suite: {Path(command[-1]).name} did not end within {RUN_TIMEOUT_SECONDS} s and was stopped"
              f"{during}: that case hung")
    else:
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


def case_verdict(name: str, entry: dict, folder: Path) -> str:
    text = case_output(folder / "output.txt", name)
    if entry.get("result") == "SKIPPED":
        return text + "[  SKIPPED ]\nwine_suite: passed\n"
    failures = entry.get("failures", [])
    if failures:
        text += "".join(failure.get("failure", "(failure without text)") + "\n" for failure in failures)
        text += f"wine_suite: Wine's errors during the run:\n{tail(folder / 'wine-errors.txt')}"
        return text + "wine_suite: failed\n"
    if entry.get("result") not in ("COMPLETED", None) or entry.get("status") != "RUN":
        return text + (f"wine_suite: {name} did not run (result {entry.get('result')}, "
                       f"status {entry.get('status')})\nwine_suite: failed\n")
    return text + "wine_suite: passed\n"


def write_cases(folder: Path) -> int:
    try:
        report = json.loads((folder / "report.json").read_text(encoding="utf-8", errors="replace"))
    except ValueError as error:
        print(f"wine_suite: the program's report is not JSON: {error}")
        return 1
    cases = folder / "cases"
    cases.mkdir()
    for group in report.get("testsuites", []):
        for entry in group.get("testsuite", []):
            name = f"{group.get('name')}.{entry.get('name')}"
            # Parameterised names hold '/', which a file name cannot.
            (cases / (name.replace("/", "%") + ".txt")).write_text(case_verdict(name, entry, folder))
    return 0


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--output", required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    return run(parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Runs the window tests that need a system managing windows as Windows does.

window_in_virtual_desktop.py --wine-run SCRIPT --tests WIN32_WINDOW_TESTS.exe --work FOLDER

Wine's own virtual desktop (explorer /desktop=NAME,WIDTHxHEIGHT) places,
maximises and restores windows itself; on the bare test display nobody
does, and a window manager such as openbox imposes its own geometry. The
cases of the VirtualDesktop suites run there, with
TIRVON_WINE_VIRTUAL_DESKTOP set so that they do not skip, and their
results are read back from GoogleTest's XML report: every case must have
run and passed.
"""
import argparse
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

DESKTOP = "tirvon-window-tests,2400x1350"
CASES = "VirtualDesktop*.*"


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--tests", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    report = os.path.join(args.work, "virtual-desktop.xml")
    if os.path.exists(report):
        os.remove(report)
    environment = dict(os.environ, TIRVON_WINE_VIRTUAL_DESKTOP="1")
    # The report path is relative: the program sees the work folder as its current folder.
    run = subprocess.run([args.wine_run, "explorer", f"/desktop={DESKTOP}", args.tests, f"--gtest_filter={CASES}",
                          "--gtest_output=xml:virtual-desktop.xml"],
                         cwd=args.work, env=environment, capture_output=True, timeout=240)
    print(run.stdout.decode("utf-8", "replace"))
    print(run.stderr.decode("utf-8", "replace"), file=sys.stderr)
    if not os.path.exists(report):
        print("FAILED: the tests wrote no report", file=sys.stderr)
        return 1
    cases = list(ElementTree.parse(report).getroot().iter("testcase"))
    failures = []
    if not cases:
        failures.append("no case ran")
    for case in cases:
        name = f"{case.get('classname')}.{case.get('name')}"
        if case.find("failure") is not None:
            failures.append(f"{name} failed")
        if case.get("result") == "skipped" or case.find("skipped") is not None:
            failures.append(f"{name} was skipped")
    print(f"{len(cases)} cases ran in the virtual desktop")
    for failure in failures:
        print(f"FAILED: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

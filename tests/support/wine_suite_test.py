#!/usr/bin/env python3
"""cmake/wine_suite.py against stand-in programs (no Wine needed): a start
that never reached the program is tried once more and said so; a program
that ran and failed is run once; each case gets its own outcome file."""

import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

RUNNER = Path(__file__).resolve().parents[2] / "cmake" / "wine_suite.py"

# A stand-in for "wine-run program.exe": counts its starts in a file, and
# behaves as the test's script says for that start.
PROGRAM = r'''#!/usr/bin/env python3
import json, os, sys
from pathlib import Path
folder = Path(os.environ["WINE_SUITE_TEST_FOLDER"])
starts = folder / "starts"
start = int(starts.read_text()) + 1 if starts.exists() else 1
starts.write_text(str(start))
behaviour = json.loads((folder / "behaviour.json").read_text())[min(start, 2) - 1]
report = next(a for a in sys.argv if a.startswith("--gtest_output=json:"))[len("--gtest_output=json:"):]
report = Path(report[2:].replace("\\", "/"))
if behaviour == "silent-death":
    print("wine client error: connection reset", file=sys.stderr)
    sys.exit(1)
print("Running main() from gtest_main.cc")
print("[ RUN      ] Area.Passes")
print("[       OK ] Area.Passes (0 ms)")
print("[ RUN      ] Area.Fails")
if behaviour == "crash":
    sys.exit(3)
print("area_test.cpp:7: Failure\nExpected equality of these values")
print("[  FAILED  ] Area.Fails (1 ms)")
report.write_text(json.dumps({"testsuites": [{"name": "Area", "testsuite": [
    {"name": "Passes", "status": "RUN", "result": "COMPLETED"},
    {"name": "Fails", "status": "RUN", "result": "COMPLETED",
     "failures": [{"failure": "area_test.cpp:7\nExpected equality of these values"}]}]}]}))
sys.exit(1)
'''


class WineSuite(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.folder = Path(self.scratch.name)
        self.program = self.folder / "program"
        self.program.write_text(PROGRAM)
        self.program.chmod(0o755)
        self.output = self.folder / "run"

    def tearDown(self):
        self.scratch.cleanup()

    def run_suite(self, *behaviours):
        (self.folder / "behaviour.json").write_text(json.dumps(list(behaviours)))
        (self.folder / "starts").unlink(missing_ok=True)
        return subprocess.run([sys.executable, RUNNER, "--output", self.output, "--", self.program],
                              capture_output=True, text=True,
                              env=dict(os.environ, WINE_SUITE_TEST_FOLDER=str(self.folder)))

    def case(self, name):
        """The case's file, as its CTest entry shows it, or None."""
        found = self.output / "cases" / (name.replace("/", "%") + ".txt")
        return found.read_text() if found.exists() else None

    def starts(self):
        return int((self.folder / "starts").read_text())

    def test_a_start_that_never_reached_the_program_is_tried_once_more_and_said_so(self):
        result = self.run_suite("silent-death", "report")
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(self.starts(), 2)
        self.assertIn("the Wine start failed before program ran", result.stdout)
        self.assertIn("wine client error: connection reset", result.stdout)
        self.assertTrue(self.case("Area.Passes").endswith("wine_suite: passed\n"))

    def test_a_start_that_keeps_failing_fails_after_the_second_try(self):
        result = self.run_suite("silent-death", "silent-death")
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(self.starts(), 2)
        self.assertIn("before any case ran", result.stdout)

    def test_a_program_that_ran_and_failed_is_run_once_and_judged_per_case(self):
        result = self.run_suite("report", "report")
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(self.starts(), 1)
        passes, fails = self.case("Area.Passes"), self.case("Area.Fails")
        self.assertTrue(passes.endswith("wine_suite: passed\n"), passes)
        self.assertTrue(fails.endswith("wine_suite: failed\n"), fails)
        self.assertNotIn("wine_suite: passed", fails)
        self.assertIn("[ RUN      ] Area.Fails", fails)
        self.assertIn("Expected equality of these values", fails)
        self.assertNotIn("Area.Passes", fails)
        self.assertIsNone(self.case("Area.NotThere"))

    def test_a_crash_is_not_retried_and_names_the_case_it_happened_in(self):
        result = self.run_suite("crash", "report")
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(self.starts(), 1)
        self.assertIn("ended with status 3 during Area.Fails", result.stdout)

    def test_a_report_left_by_an_earlier_run_is_never_read(self):
        self.run_suite("report")
        result = self.run_suite("crash")
        self.assertNotEqual(result.returncode, 0)
        self.assertIsNone(self.case("Area.Passes"))


if __name__ == "__main__":
    unittest.main()

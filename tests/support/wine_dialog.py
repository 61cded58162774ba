"""What the Wine tests of the program's dialogs share: the checks they
collect, and dialog-driver.exe run on the program's dialog."""

import json
import subprocess
import sys
from pathlib import Path

TITLE = "ERP Tirvon+"
WAIT_SECONDS = 120

failures = []


def check(condition: bool, message: str) -> bool:
    if not condition:
        failures.append(message)
        print(f"FAILED: {message}", file=sys.stderr)
    return condition


def drive(args, work: Path, *action, timeout: int = 300):
    """dialog-driver.exe on the dialog: its status and what it printed (parsed, or None)."""
    out = work / "driver.out"
    with open(out, "wb") as out_file:
        status = subprocess.run([args.wine_run, args.driver, "--title", TITLE, *action,
                                 "--wait-ms", str(WAIT_SECONDS * 1000)],
                                stdin=subprocess.DEVNULL, stdout=out_file, stderr=subprocess.DEVNULL,
                                timeout=timeout).returncode
    lines = [line for line in out.read_text("utf-8", "replace").splitlines() if line.startswith("{")]
    return status, (json.loads(lines[-1]) if lines else None)

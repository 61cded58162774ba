#!/usr/bin/env python3
"""tirvon-update.exe under Wine with file names outside the system's ANSI
code page ("пакет-ação.exe"): they reach the tool intact from the wide
command line, so `inspect` reads the package and `sign` writes its
signature beside it, naming the file in the trusted comment, and the
minisign tool accepts that signature.

  tool_file_names.py --tool tirvon-update.exe --wine-run scripts/wine-run
                     --secret-key update-dev.key --public-key update-dev.pub
                     --minisign minisign --work FOLDER
"""

import argparse
import json
import shutil
import subprocess
import sys
from pathlib import Path

NAMES = ["pacote-ação.exe", "пакет-ação.exe"]


def fail(message: str) -> None:
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def main() -> None:
    parser = argparse.ArgumentParser()
    for option in ("--tool", "--wine-run", "--secret-key", "--public-key", "--minisign", "--work"):
        parser.add_argument(option, required=True)
    options = parser.parse_args()
    work = Path(options.work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    shutil.copyfile(options.secret_key, work / "test.key")

    for name in NAMES:
        package = work / name
        package.write_bytes(b"MZ an installer named " + name.encode())

        def tool(*arguments):
            result = subprocess.run([options.wine_run, options.tool, *arguments], cwd=work, capture_output=True,
                                    stdin=subprocess.DEVNULL, timeout=120)
            return result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")

        status, out, err = tool("inspect", name)
        if status != 0 or json.loads(out).get("kind") != "nsis":
            fail(f"inspect {name}: status {status}, {out!r} {err!r}")

        status, out, err = tool("sign", "--secret-key", "test.key", name)
        if status != 0:
            fail(f"sign {name}: status {status}, {out!r} {err!r}")
        signature = work / (name + ".minisig")
        if not signature.is_file():
            fail(f"no {signature.name} beside the package: {sorted(p.name for p in work.iterdir())}")
        comment = signature.read_text(encoding="utf-8").splitlines()[2]
        if f"file:{name}" not in comment:
            fail(f"the trusted comment {comment!r} does not name {name}")
        checked = subprocess.run([options.minisign, "-V", "-p", options.public_key, "-m", package, "-x", signature],
                                 capture_output=True, text=True)
        if checked.returncode != 0:
            fail(f"minisign refuses the signature of {name}: {checked.stdout}{checked.stderr}")
    print("tool file names: passed", file=sys.stderr)


if __name__ == "__main__":
    main()

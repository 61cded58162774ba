#!/usr/bin/env python3
"""scripts/release stops before building anything when a build setting is
missing, when the update key is the test-only development key, when the
update origin is not https, when the package URL names a file the release
does not make, and when the secret key is not the public key's, naming the
problem; each case from the command line or the environment.

release_refusals.py --root CHECKOUT --tool TIRVON-UPDATE
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

VENDOR_KEY = "B" * 150 + "=="  # any text but the development key's
SETTINGS = ("TIRVON_ERP_ORIGIN", "TIRVON_UPDATE_ORIGIN", "TIRVON_UPDATE_PUBLIC_KEY")


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True, type=Path)
    parser.add_argument("--tool", required=True, type=Path, help="tirvon-update")
    options = parser.parse_args()
    root = options.root
    # Another key pair than the development one, made now.
    keys = Path(tempfile.mkdtemp())
    made = subprocess.run([str(options.tool), "keygen", "--public-key", str(keys / "other.pub"),
                           "--secret-key", str(keys / "other.key"), "--unencrypted"], capture_output=True, text=True)
    if made.returncode != 0:
        print(f"FAIL keygen: {made.stdout}{made.stderr}")
        return 1
    other_public_key = json.loads(made.stdout)["public_key_base64"]
    dev_key = (root / "tests/keys/update-dev.pub.base64").read_text().strip()
    good = {"--erp-origin": "https://erp.vendor.test", "--update-origin": "https://updates.vendor.test",
            "--public-key": VENDOR_KEY}

    def args(**changes):
        values = dict(good)
        for name, value in changes.items():
            option = "--" + name.replace("_", "-")
            if value is None:
                values.pop(option)
            else:
                values[option] = value
        return [part for pair in values.items() for part in pair]

    # (name, arguments, environment, expected message)
    cases = [
        ("nothing given", [], {}, "the ERP origin is missing"),
        ("no ERP origin", args(erp_origin=None), {}, "the ERP origin is missing"),
        ("no update origin", args(update_origin=None), {}, "the update origin is missing"),
        ("no public key", args(public_key=None), {}, "the update public key is missing"),
        ("development key", args(public_key=dev_key), {}, "the update public key is the test-only development key"),
        ("development key file", args(public_key="@" + str(root / "tests/keys/update-dev.pub.base64")), {},
         "the update public key is the test-only development key"),
        ("development key, environment", [],
         {"TIRVON_ERP_ORIGIN": good["--erp-origin"], "TIRVON_UPDATE_ORIGIN": good["--update-origin"],
          "TIRVON_UPDATE_PUBLIC_KEY": dev_key}, "the update public key is the test-only development key"),
        ("http update origin", args(update_origin="http://updates.vendor.test"), {},
         "the update origin must be https"),
        ("http update origin, environment", args(update_origin=None), {"TIRVON_UPDATE_ORIGIN": "http://u.test"},
         "the update origin must be https"),
        # A manifest offering a file name that no release makes would send every installation to a 404.
        ("package URL naming another file", [*args(), "--secret-key", __file__, "--package-url",
                                             "https://downloads.vendor.test/erp-tirvon-setup.exe"], {},
         "the package URL must name erp-tirvon-"),
        ("missing Authenticode certificate", [*args(), "--authenticode", str(root / "no-such-certificate.p12")], {},
         "the Authenticode certificate"),
        ("timestamp without a certificate", [*args(), "--timestamp-url", "http://timestamp.vendor.test"], {},
         "--timestamp-url needs --authenticode"),
        # Checked before the Windows build: a release no installation would accept.
        ("secret key of another key pair", [*args(public_key=other_public_key), "--secret-key",
                                            str(root / "tests/keys/update-dev.key"), "--tool", str(options.tool)], {},
         f"the secret key '{(root / 'tests/keys/update-dev.key').resolve()}' is not the public key's"),
    ]
    failures = 0
    for name, arguments, extra, message in cases:
        environment = {k: v for k, v in os.environ.items() if k not in SETTINGS}
        environment.update(extra)
        started = time.monotonic()
        result = subprocess.run([str(root / "scripts/release"), *arguments], env=environment, capture_output=True,
                                text=True, timeout=60, stdin=subprocess.DEVNULL)
        problems = []
        if result.returncode == 0:
            problems.append("exit status 0")
        if f"release: {message}" not in result.stderr:
            problems.append(f"no message {message!r}")
        # A refusal comes before any build step, so it is immediate.
        if result.stdout.strip() or time.monotonic() - started > 20:
            problems.append("it went on past the checks")
        if problems:
            failures += 1
            print(f"FAIL {name}: {', '.join(problems)}\n  stderr: {result.stderr}\n  stdout: {result.stdout}")
        else:
            print(f"ok   {name}: {result.stderr.strip()}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

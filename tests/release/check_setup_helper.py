#!/usr/bin/env python3
"""Reads the WebView2 setup helper's PE file back and checks what keeps it
from loading a planted DLL, and its resources.

check_setup_helper.py --wrestool WRESTOOL --version X.Y.Z webview2-setup.exe

The helper runs from an installer's temporary folder, which the user (or
whoever can write there) controls. Its import table, the DLLs the system
loads before its first instruction, may name only Known DLLs, which the
system always takes from its own folder: WINHTTP, WINTRUST and CRYPT32 must
not be among them (all three are loaded from the
system folder at run time), while the helper still names winhttp.dll and
its functions for loading them itself. Its resources: icon group 32512, a version record with
the version, its description and file name, and a manifest with the
Common-Controls 6 dependency.
"""
import argparse
import struct
import subprocess
import sys

# Known DLLs of Windows 10 and 11 that a program of ours may import
# (HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs), plus
# kernel32's own API sets, which the loader resolves itself.
KNOWN_DLLS = {"advapi32.dll", "combase.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll",
              "oleaut32.dll", "rpcrt4.dll", "sechost.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
              "ws2_32.dll", "imm32.dll", "normaliz.dll", "nsi.dll", "psapi.dll", "setupapi.dll", "comdlg32.dll"}
NEVER_IMPORTED = {"winhttp.dll", "wintrust.dll", "crypt32.dll", "bcrypt.dll", "version.dll"}

failures = []


def check(condition: bool, message: str) -> None:
    if not condition:
        failures.append(message)
        print(f"FAILED: {message}", file=sys.stderr)


def imported_dlls(image: bytes):
    """The DLL names of the PE32+ file's import directory."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    check(image[pe:pe + 4] == b"PE\0\0", "not a PE file")
    sections_count = struct.unpack_from("<H", image, pe + 6)[0]
    optional_size = struct.unpack_from("<H", image, pe + 20)[0]
    optional = pe + 24
    check(struct.unpack_from("<H", image, optional)[0] == 0x20B, "not a PE32+ file")
    import_rva, _ = struct.unpack_from("<II", image, optional + 112 + 8 * 1)
    sections = []
    for i in range(sections_count):
        at = optional + optional_size + 40 * i
        virtual_size, virtual_address, raw_size, raw_pointer = struct.unpack_from("<IIII", image, at + 8)
        sections.append((virtual_address, max(virtual_size, raw_size), raw_pointer))

    def offset(rva: int) -> int:
        for address, size, raw in sections:
            if address <= rva < address + size:
                return rva - address + raw
        raise ValueError(f"RVA {rva:#x} is in no section")

    names = []
    at = offset(import_rva)
    while True:
        lookup, _, _, name_rva, thunks = struct.unpack_from("<IIIII", image, at)
        if not (lookup or name_rva or thunks):
            break
        start = offset(name_rva)
        names.append(image[start:image.index(b"\0", start)].decode("ascii"))
        at += 20
    return names


def resource(wrestool: str, program: str, kind: int, name=None) -> bytes:
    command = [wrestool, "--extract", "--raw", f"--type={kind}", program]
    if name is not None:
        command.insert(-1, f"--name={name}")
    return subprocess.run(command, check=True, capture_output=True).stdout


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--wrestool", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("program")
    args = parser.parse_args()
    image = open(args.program, "rb").read()

    dlls = imported_dlls(image)
    print(f"imports: {dlls}")
    for dll in dlls:
        check(dll.lower() in KNOWN_DLLS, f"{dll} is imported but is not a Known DLL")
        check(dll.lower() not in NEVER_IMPORTED, f"{dll} is imported")
    # Loaded by the helper itself: the names it looks up are in the file.
    for name in (b"WinHttpOpen\0", b"WinHttpSendRequest\0", b"WTHelperGetProvSignerFromChain\0",
                 b"CertVerifyCertificateChainPolicy\0", "winhttp.dll\0".encode("utf-16-le"),
                 "wintrust.dll\0".encode("utf-16-le")):
        check(name in image, f"{name!r} is not named for loading at run time")

    icon = resource(args.wrestool, args.program, 14, 32512)
    check(len(icon) >= 6 and struct.unpack_from("<HHH", icon)[:2] == (0, 1), "icon group 32512 is missing")
    version = resource(args.wrestool, args.program, 16).decode("utf-16-le", "replace")
    for text in (args.version, "WebView2 run-time setup", "webview2-setup.exe"):
        check(text in version, f"the version record lacks {text!r}")
    manifest = resource(args.wrestool, args.program, 24).decode("utf-8", "replace")
    for text in ('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"',):
        check(text in manifest, f"the manifest lacks {text!r}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

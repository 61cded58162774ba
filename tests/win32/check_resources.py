#!/usr/bin/env python3
"""Reads the Windows program's resources back and checks them.

check_resources.py --file FILE --wrestool WRESTOOL --version X.Y.Z --product-name NAME
                   [--description TEXT] PROGRAM.exe

`file` must call it a PE32+ GUI program for x86-64; icon group 32512 must
hold nine 32-bit images of 256, 128, 64, 48, 40, 32, 24, 20 and 16 pixels
(the small and large icons of 100 % to 250 % display scale among them);
the version record must carry the version (the build's project version)
as file and product version, numerically as X.Y.Z.0 and as the text X.Y.Z,
the product name as product and company name, the description (the
product name unless given), a copyright notice naming the product and the
program's own file name; the manifest must hold the Common-Controls
6.0.0.0 dependency, Windows 10 and 11 as the supported system, and
per-monitor v2 DPI awareness with per-monitor awareness before it, and
nothing else.
"""
import argparse
import os
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

ASSEMBLY = "{urn:schemas-microsoft-com:asm.v1}"
failures = []


def check(condition: bool, message: str) -> None:
    if not condition:
        failures.append(message)


def resource(wrestool: str, program: str, kind: int, name=None) -> bytes:
    command = [wrestool, "--extract", "--raw", f"--type={kind}", program]
    if name is not None:
        command.insert(-1, f"--name={name}")
    return subprocess.run(command, check=True, capture_output=True).stdout


def check_icon_group(data: bytes) -> None:
    check(len(data) >= 6, "icon group 32512 is missing")
    if len(data) < 6:
        return
    reserved, kind, count = struct.unpack_from("<HHH", data)
    check(reserved == 0 and kind == 1, "icon group 32512 has a bad header")
    sizes = []
    for i in range(count):
        width, height, colours, _, planes, bits, _, _ = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i)
        sizes.append(width or 256)
        check(width == height, f"icon image {i} is not square")
        check(bits == 32, f"icon image {i} has {bits} bits per pixel, not 32")
    print(f"icon group 32512: {sizes}")
    check(sizes == [256, 128, 64, 48, 40, 32, 24, 20, 16], f"icon sizes are {sizes}")


def string_value(text: str, key: str):
    found = re.search(re.escape(key) + "\0+([^\0]*)\0", text)
    return found.group(1) if found else None


def check_version(data: bytes, version: str, product_name: str, description: str, file_name: str) -> None:
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    check(at >= 0, "the version record has no fixed file information")
    if at < 0:
        return
    _, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIIIII", data, at)
    versions = [(ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF) for ms, ls in ((file_ms, file_ls), (product_ms, product_ls))]
    print(f"file and product version: {versions}")
    numeric = tuple(int(part) for part in version.split(".")) + (0,)
    check(versions == [numeric, numeric], f"versions are {versions}, not {numeric}")
    text = data.decode("utf-16-le", "replace")
    expected = {"CompanyName": product_name, "FileDescription": description, "ProductName": product_name,
                "FileVersion": version, "ProductVersion": version, "OriginalFilename": file_name,
                "LegalCopyright": f"Copyright \u00a9 {product_name}"}
    for key, wanted in expected.items():
        value = string_value(text, key)
        print(f"{key}: {value!r}")
        check(value == wanted, f"{key} is {value!r}, not {wanted!r}")


COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


def check_manifest(data: bytes) -> None:
    root = ElementTree.fromstring(data)
    elements = [element.tag for element in root.iter()]
    print(f"manifest elements: {elements}")
    check(elements == [f"{ASSEMBLY}assembly", f"{ASSEMBLY}dependency", f"{ASSEMBLY}dependentAssembly",
                       f"{ASSEMBLY}assemblyIdentity", f"{COMPATIBILITY}compatibility", f"{COMPATIBILITY}application",
                       f"{COMPATIBILITY}supportedOS", f"{ASM_V3}application", f"{ASM_V3}windowsSettings",
                       f"{SETTINGS_2005}dpiAware", f"{SETTINGS_2016}dpiAwareness"],
          f"the manifest holds {elements}")
    identity = root.find(f"{ASSEMBLY}dependency/{ASSEMBLY}dependentAssembly/{ASSEMBLY}assemblyIdentity")
    if identity is not None:
        check(identity.get("name") == "Microsoft.Windows.Common-Controls", "the dependency is not Common-Controls")
        check(identity.get("version") == "6.0.0.0", "the Common-Controls version is not 6.0.0.0")
        check(identity.get("type") == "win32", "the dependency is not a win32 assembly")
    systems = [element.get("Id") for element in root.iter(f"{COMPATIBILITY}supportedOS")]
    print(f"supported systems: {systems}")
    check(systems == [WINDOWS_10_AND_11], f"the supported systems are {systems}")
    aware = root.find(f".//{SETTINGS_2005}dpiAware")
    awareness = root.find(f".//{SETTINGS_2016}dpiAwareness")
    aware_text = (aware.text or "").strip().lower() if aware is not None else None
    awareness_text = [part.strip() for part in (awareness.text or "").split(",")] if awareness is not None else None
    print(f"dpiAware {aware_text!r}, dpiAwareness {awareness_text!r}")
    check(aware_text == "true/pm", f"dpiAware is {aware_text!r}")
    check(awareness_text == ["PerMonitorV2", "PerMonitor"], f"dpiAwareness is {awareness_text!r}")


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--file", required=True)
    parser.add_argument("--wrestool", required=True)
    parser.add_argument("--version", required=True, help="the version as written, such as 1.0.3")
    parser.add_argument("--product-name", required=True)
    parser.add_argument("--description", help="the file description; the product name unless given")
    parser.add_argument("program")
    args = parser.parse_args()

    kind = subprocess.run([args.file, "--brief", args.program], check=True, capture_output=True, text=True).stdout
    print(f"file: {kind.strip()}")
    check(kind.startswith("PE32+ executable (GUI) x86-64"), "not a PE32+ GUI program for x86-64")

    check_icon_group(resource(args.wrestool, args.program, 14, 32512))
    check_version(resource(args.wrestool, args.program, 16), args.version, args.product_name,
                  args.description or args.product_name, os.path.basename(args.program))
    check_manifest(resource(args.wrestool, args.program, 24))

    for failure in failures:
        print(f"FAILED: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

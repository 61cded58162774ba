#!/usr/bin/env python3
"""Writes a C++ source that holds one file's bytes: embed.py SYMBOL INPUT OUTPUT."""
import os
import sys


def main() -> int:
    symbol, source, output = sys.argv[1:4]
    data = open(source, "rb").read()
    rows = []
    for start in range(0, len(data), 24):
        rows.append("    " + ", ".join(str(b) for b in data[start:start + 24]) + ",")
    body = "\n".join(rows) if rows else "    0,"
    os.makedirs(os.path.dirname(output), exist_ok=True)
    text = f"""// Generated from {os.path.basename(source)}; do not edit.
#include <cstddef>
#include <cstdint>
#include <span>

namespace tirvon::embedded {{
namespace {{
alignas(16) const std::uint8_t bytes[] = {{
{body}
}};
}}  // namespace

std::span<const std::uint8_t> {symbol}() {{ return {{bytes, {len(data)}}}; }}
}}  // namespace tirvon::embedded
"""
    tmp = output + ".tmp"
    with open(tmp, "w", encoding="utf-8") as handle:
        handle.write(text)
    os.replace(tmp, output)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Decodes a non-interlaced 8-bit RGBA PNG into the icon record layout.

png_to_rgba.py INPUT.png OUTPUT: writes width and height as little-endian
unsigned 32-bit integers, then width * height * 4 bytes of RGBA, rows top to
bottom. Any other PNG form is refused with a message, so a wrongly exported
icon stops the build instead of shipping garbage.
"""
import struct
import sys
import zlib


def fail(message: str) -> None:
    sys.stderr.write(f"png_to_rgba: {message}\n")
    sys.exit(1)


def paeth(a: int, b: int, c: int) -> int:
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode(data: bytes):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("not a PNG file")
    pos, header, idat = 8, None, bytearray()
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if len(chunk) != length:
            fail("truncated chunk")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
        elif kind == b"IEND":
            break
        pos += 12 + length
    if header is None:
        fail("no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        fail("only non-interlaced 8-bit RGBA images are supported")
    raw = zlib.decompress(bytes(idat))
    stride = width * 4
    if len(raw) != height * (stride + 1):
        fail("image data has the wrong length")
    out = bytearray()
    previous = bytearray(stride)
    for y in range(height):
        offset = y * (stride + 1)
        kind = raw[offset]
        line = bytearray(raw[offset + 1:offset + 1 + stride])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            upper_left = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                line[i] = (line[i] + paeth(left, up, upper_left)) & 0xFF
            elif kind != 0:
                fail(f"unknown filter type {kind}")
        out += line
        previous = line
    return width, height, bytes(out)


def main() -> int:
    width, height, pixels = decode(open(sys.argv[1], "rb").read())
    with open(sys.argv[2], "wb") as handle:
        handle.write(struct.pack("<II", width, height) + pixels)
    return 0


if __name__ == "__main__":
    sys.exit(main())
